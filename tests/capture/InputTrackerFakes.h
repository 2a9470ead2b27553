#pragma once

// A scripted accessibility tree, window list and clock for the input
// tracker and element inspector, so their rules run without X or AT-SPI.

#include "platform/AccessibilityService.h"
#include "platform/AccessibilityThread.h"
#include "platform/InputEvents.h"
#include "platform/UptimeClock.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <chrono>
#include <thread>
#include <tuple>
#include <vector>

namespace quorva::inputtest {

class ManualClock final : public UptimeClock {
public:
    double now() const override { return value.load(); }
    std::atomic<double> value{0};
};

// One element; attributes by their stored names. `reads` counts every call.
class FakeElement final : public AccessibleElement, public std::enable_shared_from_this<FakeElement> {
public:
    std::map<std::string, std::string, std::less<>> texts;
    std::map<std::string, bool, std::less<>> booleans;
    std::optional<ScreenRect> rect;
    std::optional<std::int64_t> pid = 42;
    std::weak_ptr<FakeElement> parent;
    std::vector<std::shared_ptr<FakeElement>> kids;
    std::shared_ptr<FakeElement> titleElement;
    mutable std::atomic<int> reads{0};
    std::function<void()> onRead; // e.g. advance a clock: a slow application
    std::optional<std::string> id; // what identity() answers

    std::optional<std::string> text(std::string_view attribute) const override
    {
        touch();
        auto it = texts.find(attribute);
        if (it == texts.end())
            return std::nullopt;
        return it->second;
    }
    AccessibleElementRef element(std::string_view attribute) const override
    {
        touch();
        if (attribute == "AXParent")
            return parent.lock();
        if (attribute == "AXTitleUIElement")
            return titleElement;
        if (attribute == "AXWindow") {
            for (auto p = parent.lock(); p; p = p->parent.lock()) {
                if (p->texts.count("AXRole") && p->texts.at("AXRole") == "AXWindow")
                    return p;
            }
        }
        return nullptr;
    }
    std::optional<bool> boolean(std::string_view attribute) const override
    {
        touch();
        auto it = booleans.find(attribute);
        if (it == booleans.end())
            return std::nullopt;
        return it->second;
    }
    bool hasAttribute(std::string_view attribute) const override
    {
        touch();
        return booleans.find(attribute) != booleans.end() || texts.find(attribute) != texts.end();
    }
    std::vector<AccessibleElementRef> children(std::size_t limit) const override
    {
        touch();
        std::vector<AccessibleElementRef> out;
        for (std::size_t i = 0; i < kids.size() && i < limit; ++i)
            out.push_back(kids[i]);
        return out;
    }
    std::optional<ScreenRect> frame() const override
    {
        touch();
        return rect;
    }
    std::optional<std::int64_t> processID() const override { return pid; }
    bool isSameElement(const AccessibleElement& other) const override { return &other.underlying() == this; }
    std::optional<std::string> identity() const override { return id; }

    std::shared_ptr<FakeElement> add(std::shared_ptr<FakeElement> child)
    {
        child->parent = shared_from_this();
        kids.push_back(child);
        return child;
    }

private:
    void touch() const
    {
        ++reads;
        if (onRead)
            onRead();
    }
};

inline std::shared_ptr<FakeElement> makeElement(const std::string& role, std::optional<ScreenRect> rect = std::nullopt,
                                                std::map<std::string, std::string, std::less<>> texts = {})
{
    auto element = std::make_shared<FakeElement>();
    element->texts = std::move(texts);
    element->texts["AXRole"] = role;
    element->rect = rect;
    return element;
}

// Answers the element registered for the point's rectangle (front first).
class FakeAccessibility final : public AccessibilityService {
public:
    bool trusted = true;
    std::vector<std::pair<ScreenRect, std::shared_ptr<FakeElement>>> hits;
    std::shared_ptr<FakeElement> focused;
    std::map<std::int64_t, ApplicationInfo> applications;
    std::atomic<int> hitTests{0};
    // When set, every look-up waits here until released (an application that hangs).
    std::shared_ptr<std::atomic<bool>> hang;

    // While set, point look-ups pass over the application as one that timed
    // out before (and say so), until the time-outs are forgotten.
    std::atomic<bool> leftAlone{false};
    std::atomic<int> timeoutsForgotten{0};
    // While set, point look-ups find an element whose every read timed out
    // (it answers nothing, not even its role), until the time-outs are
    // forgotten.
    std::atomic<bool> readsTimeOut{false};
    // Set: what such a look-up finds instead, the reads that answered (a
    // button's text, without its name or parent).
    std::shared_ptr<FakeElement> partlyRead;
    std::atomic<int> patientLookUps{0};
    bool patient = false;
    // What focusToldUntil answers (since, now); unset: the service cannot tell.
    std::function<std::optional<double>(double, double)> toldUntil;

    bool isTrusted() override { return trusted; }
    bool lastCallTimedOut() const override { return leftAlone.load() || readsTimeOut.load(); }
    void forgetTimeouts() override
    {
        ++timeoutsForgotten;
        leftAlone = false;
        readsTimeOut = false;
    }
    void setPatient(bool p) override { patient = p; }
    std::optional<double> focusToldUntil(double since, double now) const override
    {
        return toldUntil ? toldUntil(since, now) : std::nullopt;
    }
    // The controls their applications told changed, by identity, and when (host uptime).
    std::vector<std::pair<std::string, double>> controlChanges;
    bool controlChanged(const std::string& identity, double from, double to) const override
    {
        return std::any_of(controlChanges.begin(), controlChanges.end(), [&](const auto& change) {
            return change.first == identity && change.second >= from && change.second <= to;
        });
    }
    // What the controls were told turned to (on or off), by identity, and when (host uptime).
    std::vector<std::tuple<std::string, double, bool>> controlTurns;
    std::optional<bool> controlTurned(const std::string& identity, double from, double to) const override
    {
        std::optional<bool> last;
        for (const auto& [object, time, on] : controlTurns)
            if (object == identity && time >= from && time <= to)
                last = on;
        return last;
    }
    // The objects whose text their applications told changed, by identity, and when (host uptime).
    std::vector<std::pair<std::string, double>> textChanges;
    bool textChanged(const std::string& identity, double from, double to) const override
    {
        return std::any_of(textChanges.begin(), textChanges.end(), [&](const auto& change) {
            return change.first == identity && change.second >= from && change.second <= to;
        });
    }
    // The options their applications told became selected, by identity, and when (host uptime).
    std::vector<std::pair<std::string, double>> optionSelections;
    bool optionSelectedSince(const std::string& identity, double since) const override
    {
        return std::any_of(optionSelections.begin(), optionSelections.end(), [&](const auto& selection) {
            return selection.first == identity && selection.second >= since;
        });
    }
    // The names their applications told objects took, by identity, oldest first.
    std::map<std::string, std::vector<ToldName>> toldNames;
    std::map<std::string, std::vector<ToldName>> namesToldSince(double since) const override
    {
        std::map<std::string, std::vector<ToldName>> recent;
        for (const auto& [object, names] : toldNames)
            if (!names.empty() && names.back().time >= since)
                recent.emplace(object, names);
        return recent;
    }
    AccessibleElementRef elementAt(double x, double y) override
    {
        ++hitTests;
        waitIfHung();
        if (leftAlone)
            return nullptr;
        if (patient)
            ++patientLookUps;
        if (readsTimeOut)
            return partlyRead ? partlyRead : std::make_shared<FakeElement>();
        for (const auto& [rect, element] : hits) {
            if (x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height)
                return element;
        }
        return nullptr;
    }
    AccessibleElementRef focusedElement() override
    {
        waitIfHung();
        if (onFocusRead)
            onFocusRead(++focusReads);
        return focused;
    }
    // Told each read of the focus, by its number: the focused application
    // may change between two reads.
    std::function<void(int)> onFocusRead;
    int focusReads = 0;
    // Set: only a patient read finds the focus (a busy application's tree
    // takes longer to search than a quick read may).
    std::shared_ptr<FakeElement> foundOnlyPatiently;
    AccessibleElementRef focusedElementPatiently() override
    {
        waitIfHung();
        return foundOnlyPatiently ? foundOnlyPatiently : focused;
    }
    void enableManualAccessibility(std::int64_t processID) override { enabled.push_back(processID); }
    ApplicationInfo application(std::int64_t processID) override
    {
        auto it = applications.find(processID);
        return it == applications.end() ? ApplicationInfo{} : it->second;
    }
    void followFocus(FocusHandler handler) override { focusHandler = std::move(handler); }
    // The focus moves to `element`, heard of at `uptime`: told on the look-up
    // thread in its turn with the look-ups, as libatspi tells its signals.
    void moveFocus(std::shared_ptr<FakeElement> element, double uptime)
    {
        AccessibilityThread::shared().postBehindSignals([this, element, uptime] {
            focused = element;
            if (focusHandler)
                focusHandler(element, uptime);
        });
    }
    std::vector<std::int64_t> enabled;
    FocusHandler focusHandler; // on the look-up thread only

private:
    void waitIfHung()
    {
        while (hang && hang->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

class FakeWindowList final : public WindowList {
public:
    std::vector<WindowListEntry> windows;
    std::vector<WindowListEntry> onScreenWindows() override { return windows; }
};

// Input that the test pushes by hand, as if read on the source's thread.
class ScriptedInput final : public InputSource {
public:
    bool start(Sink s) override
    {
        sink = std::move(s);
        return startResult;
    }
    void stop() override { stopped = true; }
    bool capturesKeyboard() const override { return keyboard; }
    void push(const RawInputEvent& event) { sink(event); }

    Sink sink;
    bool startResult = true;
    bool keyboard = true;
    bool stopped = false;
};

} // namespace quorva::inputtest
