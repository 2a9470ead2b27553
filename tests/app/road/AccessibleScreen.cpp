#include "AccessibleScreen.h"

#include "platform/AccessibilityThread.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace quorva::test {
namespace {

std::string text(gchar* owned)
{
    std::string out = owned ? owned : "";
    g_free(owned);
    return out;
}

bool hasState(AtspiAccessible* node, AtspiStateType state)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    const bool on = states && atspi_state_set_contains(states, state);
    if (states)
        g_object_unref(states);
    return on;
}

std::optional<ScreenBox> extents(AtspiAccessible* node)
{
    std::optional<ScreenBox> box;
    if (AtspiComponent* component = atspi_accessible_get_component_iface(node)) {
        if (AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
            if (rect->width > 0 && rect->height > 0)
                box = ScreenBox{rect->x, rect->y, rect->width, rect->height};
            g_free(rect);
        }
        g_object_unref(component);
    }
    return box;
}

std::string textOf(AtspiAccessible* node)
{
    std::string out;
    if (AtspiText* iface = atspi_accessible_get_text_iface(node)) {
        out = text(atspi_text_get_text(iface, 0, -1, nullptr));
        g_object_unref(iface);
    }
    return out;
}

// Runs on the accessibility thread (libatspi is used from that one thread only).
std::optional<ShownElement> search(const ElementQuery& query)
{
    std::optional<ShownElement> found;
    int skip = query.nth;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return found;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int a = 0; a < apps && !found; ++a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        if (!app)
            continue;
        if (text(atspi_accessible_get_name(app, nullptr)) != query.app) {
            g_object_unref(app);
            continue;
        }
        std::vector<std::pair<AtspiAccessible*, int>> queue{{app, 0}};
        for (std::size_t i = 0; i < queue.size(); ++i) {
            auto [node, depth] = queue[i];
            if (!found) {
                const std::string role = text(atspi_accessible_get_role_name(node, nullptr));
                const std::string name = text(atspi_accessible_get_name(node, nullptr));
                if (role == query.role && name.rfind(query.namePrefix, 0) == 0
                    && (query.nameAlso.empty() || name.find(query.nameAlso) != std::string::npos)
                    && (hasState(node, ATSPI_STATE_SHOWING) || (query.visibleCounts && hasState(node, ATSPI_STATE_VISIBLE)))
                    && (!query.focused || hasState(node, ATSPI_STATE_FOCUSED))) {
                    const auto box = extents(node);
                    if (box && (!query.inside || query.inside->holds(*box)) && skip-- == 0)
                        found = ShownElement{*box, textOf(node)};
                }
                // What a GTK 4 widget that is not visible holds is not shown
                // either: it is not searched, so that a big window answers in time.
                const bool hidden = query.visibleCounts && depth >= 2 && !hasState(node, ATSPI_STATE_VISIBLE);
                // libadwaita nests a preferences row's switch some 25 levels down.
                const int children = depth < 32 && !hidden ? atspi_accessible_get_child_count(node, nullptr) : 0;
                for (int c = 0; c < std::min(children, 120); ++c)
                    if (AtspiAccessible* child = atspi_accessible_get_child_at_index(node, c, nullptr))
                        queue.emplace_back(child, depth + 1);
            }
            g_object_unref(node);
        }
    }
    g_object_unref(desktop);
    return found;
}

// One search, waited for at most `limit`. A search left running goes on
// on the accessibility thread, and the next one starts only after it.
std::optional<ShownElement> findElementWithin(const ElementQuery& query, std::chrono::milliseconds limit)
{
    auto result = std::make_shared<std::promise<std::optional<ShownElement>>>();
    auto answer = result->get_future();
    AccessibilityThread::shared().post([query, result] {
        atspi_init(); // once per process; later calls only answer
        result->set_value(search(query));
    });
    if (answer.wait_for(limit) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}

// The showing elements of `app`, one line each: its depth, role, name and box.
std::string describe(const std::string& appName)
{
    std::string out;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return out;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int a = 0; a < apps; ++a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        if (!app)
            continue;
        if (text(atspi_accessible_get_name(app, nullptr)) != appName) {
            g_object_unref(app);
            continue;
        }
        std::vector<std::pair<AtspiAccessible*, int>> stack{{app, 0}};
        while (!stack.empty()) {
            auto [node, depth] = stack.back();
            stack.pop_back();
            if (depth == 0 || hasState(node, ATSPI_STATE_SHOWING)) {
                const auto box = extents(node);
                out += std::string(std::size_t(depth) * 2, ' ') + text(atspi_accessible_get_role_name(node, nullptr))
                       + " \"" + text(atspi_accessible_get_name(node, nullptr)) + "\""
                       + (box ? " " + std::to_string(box->x) + "," + std::to_string(box->y) + " "
                                    + std::to_string(box->width) + "x" + std::to_string(box->height)
                              : std::string())
                       + "\n";
                const int children = depth < 32 ? atspi_accessible_get_child_count(node, nullptr) : 0;
                for (int c = std::min(children, 120) - 1; c >= 0; --c)
                    if (AtspiAccessible* child = atspi_accessible_get_child_at_index(node, c, nullptr))
                        stack.emplace_back(child, depth + 1);
            }
            g_object_unref(node);
        }
    }
    g_object_unref(desktop);
    return out;
}

} // namespace

std::string describeShowing(const std::string& app)
{
    auto result = std::make_shared<std::promise<std::string>>();
    auto answer = result->get_future();
    AccessibilityThread::shared().post([app, result] {
        atspi_init();
        result->set_value(describe(app));
    });
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return "(the accessibility bus did not answer)";
    return answer.get();
}

std::optional<ShownElement> findElement(const ElementQuery& query)
{
    return findElementWithin(query, std::chrono::seconds(10));
}

std::optional<ScreenBox> findShowing(const ElementQuery& query)
{
    if (auto element = findElement(query))
        return element->box;
    return std::nullopt;
}

std::optional<ScreenBox> waitForShowing(const ElementQuery& query, int milliseconds)
{
    // Each search may take what is left of the wait: on a loaded machine a
    // big window's tree takes longer to walk than any one search would be
    // given, and searches asked for meanwhile would only queue behind it.
    using namespace std::chrono;
    const auto end = steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::max(duration_cast<std::chrono::milliseconds>(end - steady_clock::now()), 10000ms);
        if (auto element = findElementWithin(query, left))
            return element->box;
        if (steady_clock::now() > end)
            return std::nullopt;
        std::this_thread::sleep_for(150ms);
    }
}

} // namespace quorva::test
