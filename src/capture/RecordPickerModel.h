#pragma once

#include "platform/RecordPickerSource.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorva {

// The displays and windows the record picker offers, filled by one load:
// the lists first, then a picture of each, one after another. Main thread.
class RecordPickerModel : public QObject {
    Q_OBJECT

public:
    struct ScreenItem {
        std::uint32_t id = 0;
        std::string name;
        std::optional<QImage> thumbnail;
        // Its picture could not be taken: the card shows what stands in for it.
        bool pictureUnavailable = false;
    };
    struct WindowItem {
        std::uint32_t id = 0;
        std::string app;
        std::string title;
        std::optional<QImage> icon;
        std::optional<QImage> thumbnail;
        // Its picture could not be taken (a window covered by others, with
        // no compositor to keep its contents): the card shows its icon and title.
        bool pictureUnavailable = false;
    };

    static constexpr double displayThumbnailWidth = 320;
    static constexpr double windowThumbnailWidth = 400;
    static inline const std::string listingError =
        "Quorva couldn't list your screens and windows. Check that you are logged in to an X11 session and that "
        "Quorva can reach its display.";

    // Runs a piece of work off the main thread (or inline, in tests).
    using Executor = std::function<void(std::function<void()>)>;

    explicit RecordPickerModel(std::shared_ptr<RecordPickerSource> source, Executor executor = {},
                               QObject* parent = nullptr);

    const std::vector<ScreenItem>& screens() const { return screens_; }
    const std::vector<WindowItem>& windows() const { return windows_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<std::string>& loadError() const { return loadError_; }
    bool isFinished() const { return finished_; }

    // Lists, then takes the pictures. Runs once; later calls do nothing.
    void load();

    // Whether a window is offered, given this application's identity.
    static bool shouldList(const PickerWindow& window, const std::optional<std::string>& ownBundleID,
                           std::int64_t ownProcessID = 0);
    static WindowItem windowItem(const PickerWindow& window, std::optional<QImage> icon);
    // Displays in order, the pointer's display first.
    static std::vector<PickerDisplay> orderedDisplays(std::vector<PickerDisplay> displays,
                                                      std::optional<std::uint32_t> pointerDisplay);
    static std::optional<std::uint32_t> pointerDisplayID(const std::vector<PickerScreen>& screens,
                                                          std::optional<std::pair<double, double>> pointer);
    // The pixel size of a picture of content `width` x `height` points at
    // most `maxWidth` points wide, at double density; none without a size.
    static std::optional<QSize> thumbnailPixelSize(double width, double height, double maxWidth);
    static const std::set<std::string, std::less<>>& systemUIBundleIDs();

signals:
    void screensChanged();
    void windowsChanged();
    void loadingChanged();
    void loadErrorChanged();
    void finished(); // after the last picture

private:
    struct Listing;
    void setLoading(bool loading);
    void setLoadError(std::optional<std::string> error);
    void apply(std::shared_ptr<Listing> listing);
    void captureNext(std::shared_ptr<Listing> listing, std::size_t index);
    void finish();

    std::shared_ptr<RecordPickerSource> source_;
    Executor executor_;
    std::vector<ScreenItem> screens_;
    std::vector<WindowItem> windows_;
    bool isLoading_ = true;
    std::optional<std::string> loadError_;
    bool started_ = false;
    bool finished_ = false;
};

} // namespace quorva
