#include "capture/RecordPickerModel.h"
#include "model/WorkPool.h"

#include "platform/FrameSource.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <map>

namespace quorva {

struct RecordPickerModel::Listing {
    bool refused = false;
    std::vector<PickerDisplay> displays; // in picker order
    std::vector<ScreenItem> screenItems;
    std::vector<PickerWindow> windows; // offered ones
    std::vector<WindowItem> windowItems;
    std::vector<PickerApplication> ownApplications;
};

namespace {

// Runs `done` on the main thread unless the model has gone meanwhile.
template <class F>
void onMainThread(QPointer<RecordPickerModel> model, F done)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, done = std::move(done)]() mutable {
            if (model)
                done(*model);
        },
        Qt::QueuedConnection);
}

} // namespace

RecordPickerModel::RecordPickerModel(std::shared_ptr<RecordPickerSource> source, Executor executor, QObject* parent)
    : QObject(parent), source_(std::move(source)), executor_(std::move(executor))
{
    if (!executor_)
        executor_ = [](std::function<void()> work) { runOnWorkPool(std::move(work)); };
}

const std::set<std::string, std::less<>>& RecordPickerModel::systemUIBundleIDs()
{
    static const std::set<std::string, std::less<>> ids{
        "com.apple.dock", "com.apple.controlcenter", "com.apple.notificationcenterui", "com.apple.WindowManager",
        "com.apple.Spotlight", "com.apple.systemuiserver", "com.apple.wallpaper.agent",
        "com.apple.TextInputMenuAgent", "com.apple.accessibility.universalAccessAuthWarn",
        "com.apple.UserNotificationCenter", "com.apple.coreservices.uiagent", "com.apple.SecurityAgent",
        // The same furniture of the common Linux desktops.
        "gnome-shell", "Gnome-shell", "plasmashell", "xfce4-panel", "Xfce4-panel", "xfdesktop", "Xfdesktop",
        "lxpanel", "Lxpanel", "tint2", "Tint2", "polybar", "Polybar", "conky", "Conky",
    };
    return ids;
}

bool RecordPickerModel::shouldList(const PickerWindow& window, const std::optional<std::string>& ownBundleID,
                                   std::int64_t ownProcessID)
{
    if (window.layer != 0 || !window.isOnScreen)
        return false;
    if (window.frame.width < 120 || window.frame.height < 80)
        return false;
    if (!window.owner)
        return false;
    if (ownBundleID && window.owner->bundleID == *ownBundleID)
        return false;
    // The picker and every other window of this process, whatever identity
    // the desktop gives them.
    if (ownProcessID != 0 && window.owner->processID == ownProcessID)
        return false;
    if (systemUIBundleIDs().contains(window.owner->bundleID))
        return false;
    return (window.title && !window.title->empty()) || !window.owner->name.empty();
}

RecordPickerModel::WindowItem RecordPickerModel::windowItem(const PickerWindow& window, std::optional<QImage> icon)
{
    WindowItem item;
    item.id = window.windowID;
    item.app = window.owner ? window.owner->name : std::string();
    item.title = window.title && !window.title->empty() ? *window.title : item.app;
    item.icon = std::move(icon);
    return item;
}

std::vector<PickerDisplay> RecordPickerModel::orderedDisplays(std::vector<PickerDisplay> displays,
                                                              std::optional<std::uint32_t> pointerDisplay)
{
    if (!pointerDisplay)
        return displays;
    const auto it = std::find_if(displays.begin(), displays.end(),
                                 [&](const PickerDisplay& d) { return d.displayID == *pointerDisplay; });
    if (it != displays.end())
        std::rotate(displays.begin(), it, it + 1);
    return displays;
}

std::optional<std::uint32_t> RecordPickerModel::pointerDisplayID(const std::vector<PickerScreen>& screens,
                                                                 std::optional<std::pair<double, double>> pointer)
{
    if (screens.empty())
        return std::nullopt;
    if (pointer) {
        for (const auto& screen : screens) {
            if (screen.frame.contains(pointer->first, pointer->second))
                return screen.displayID;
        }
    }
    return screens.front().displayID;
}

std::optional<QSize> RecordPickerModel::thumbnailPixelSize(double width, double height, double maxWidth)
{
    if (!(width > 0) || !(height > 0))
        return std::nullopt;
    const double scale = std::min(maxWidth / width, 1.0);
    const int pixelWidth = std::max(2, static_cast<int>(std::trunc(width * scale * 2)));
    const int pixelHeight = std::max(2, static_cast<int>(std::trunc(height * scale * 2)));
    return QSize(pixelWidth, pixelHeight);
}

void RecordPickerModel::setLoading(bool loading)
{
    if (isLoading_ == loading)
        return;
    isLoading_ = loading;
    emit loadingChanged();
}

void RecordPickerModel::setLoadError(std::optional<std::string> error)
{
    if (loadError_ == error)
        return;
    loadError_ = std::move(error);
    emit loadErrorChanged();
}

void RecordPickerModel::load()
{
    if (started_)
        return;
    started_ = true;
    setLoading(true);
    setLoadError(std::nullopt);
    QPointer<RecordPickerModel> self(this);
    auto source = source_;
    executor_([self, source] {
        auto listing = std::make_shared<Listing>();
        PickerContent content;
        try {
            content = source->shareableContent();
        } catch (const CaptureError&) {
            listing->refused = true;
        } catch (const std::exception&) {
            listing->refused = true;
        }
        if (!listing->refused) {
            const auto own = source->ownBundleID();
            const auto ownProcess = source->ownProcessID();
            const auto screens = source->screens();
            std::map<std::uint32_t, std::string> names;
            for (const auto& screen : screens) {
                if (screen.displayID)
                    names.emplace(*screen.displayID, screen.name); // the first name of a number wins
            }
            const auto pointer = pointerDisplayID(screens, source->pointerLocation());
            listing->displays = orderedDisplays(content.displays, pointer);
            for (const auto& display : listing->displays) {
                const auto name = names.find(display.displayID);
                listing->screenItems.push_back(
                    {display.displayID, name != names.end() ? name->second : std::string("Display"), std::nullopt});
            }
            for (const auto& window : content.windows) {
                if (!shouldList(window, own, ownProcess))
                    continue;
                listing->windows.push_back(window);
                listing->windowItems.push_back(windowItem(
                    window, window.owner ? source->applicationIcon(window.owner->processID) : std::nullopt));
            }
            for (const auto& application : content.applications) {
                if ((own && application.bundleID == *own)
                    || (ownProcess != 0 && application.processID == ownProcess))
                    listing->ownApplications.push_back(application);
            }
        }
        onMainThread(self, [listing](RecordPickerModel& model) { model.apply(listing); });
    });
}

void RecordPickerModel::apply(std::shared_ptr<Listing> listing)
{
    if (listing->refused) {
        setLoadError(listingError);
        setLoading(false);
        finish();
        return;
    }
    screens_ = listing->screenItems;
    emit screensChanged();
    windows_ = listing->windowItems;
    emit windowsChanged();
    setLoading(false);
    captureNext(std::move(listing), 0);
}

void RecordPickerModel::captureNext(std::shared_ptr<Listing> listing, std::size_t index)
{
    const std::size_t displayCount = listing->displays.size();
    if (index >= displayCount + listing->windows.size()) {
        finish();
        return;
    }
    QPointer<RecordPickerModel> self(this);
    auto source = source_;
    executor_([self, source, listing, index, displayCount] {
        std::optional<QImage> image;
        std::uint32_t id = 0;
        bool isDisplay = index < displayCount;
        try {
            if (isDisplay) {
                const auto& display = listing->displays[index];
                id = display.displayID;
                if (auto size = thumbnailPixelSize(display.frame.width, display.frame.height, displayThumbnailWidth))
                    image = source->captureDisplay(display, listing->ownApplications, size->width(), size->height());
            } else {
                const auto& window = listing->windows[index - displayCount];
                id = window.windowID;
                if (auto size = thumbnailPixelSize(window.frame.width, window.frame.height, windowThumbnailWidth))
                    image = source->captureWindow(window, size->width(), size->height());
            }
        } catch (const std::exception&) {
            image.reset(); // one missing picture never stops the others
        }
        onMainThread(self, [listing, index, id, isDisplay, image = std::move(image)](RecordPickerModel& model) {
            if (isDisplay) {
                auto it = std::find_if(model.screens_.begin(), model.screens_.end(),
                                       [&](const ScreenItem& s) { return s.id == id; });
                if (it != model.screens_.end()) {
                    it->thumbnail = image;
                    it->pictureUnavailable = !image || image->isNull();
                    emit model.screensChanged();
                }
            } else {
                auto it = std::find_if(model.windows_.begin(), model.windows_.end(),
                                       [&](const WindowItem& w) { return w.id == id; });
                if (it != model.windows_.end()) {
                    it->thumbnail = image;
                    it->pictureUnavailable = !image || image->isNull();
                    emit model.windowsChanged();
                }
            }
            model.captureNext(listing, index + 1);
        });
    });
}

void RecordPickerModel::finish()
{
    finished_ = true;
    emit finished();
}

} // namespace quorva
