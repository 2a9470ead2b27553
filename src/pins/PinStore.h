#pragma once

// Pins attach a guide to a web page or an application. The pins file and its
// repository are not part of this version yet: the store has no pins, says
// so when asked to load them, and the flow that makes pins refuses.

#include "model/Uuid.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorva {

class PinStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kPinsUnavailable = "Pinned guides aren't available in this version of Quorva yet.";

struct GuidePin {
    Uuid id;
    Uuid sessionID;
    std::string target;
};

// The main-thread pin list.
class PinStore : public QObject {
    Q_OBJECT
public:
    explicit PinStore(QObject* parent = nullptr) : QObject(parent) {}

    bool isLoaded() const { return isLoaded_; }
    // Throws PinStorageError: there is no pins file to read yet.
    void load();
    // The loaded pins of these guides, in list order.
    std::vector<GuidePin> pins(const std::set<Uuid>& sessionIDs) const;
    // Removes every pin of these guides; throws PinStorageError when the pins
    // cannot be read.
    void removePins(const std::set<Uuid>& sessionIDs);

private:
    std::vector<GuidePin> localPins_;
    bool isLoaded_ = false;
};

// Whether an application may be a pin target (not ours, not the desktop's own parts).
bool isPinnableApp(const std::optional<std::string>& bundleID);

// The Pin a Guide flow.
class PinCoordinator {
public:
    enum class Phase { idle, selecting, reading, searching, saving };

    // `showAlert(title, message)` is how the flow tells the user.
    explicit PinCoordinator(std::function<void(std::string, std::string)> showAlert)
        : showAlert_(std::move(showAlert))
    {
    }
    Phase phase() const { return phase_; }
    // Refuses: picking an element to pin to is not available yet.
    void start(const std::optional<std::string>& lastAppBundleID);

private:
    std::function<void(std::string, std::string)> showAlert_;
    Phase phase_ = Phase::idle;
};

// The live display of stored pins; nothing starts it in this application.
class PinHighlighter {
public:
    void stop() { ++stops_; }
    int stopCount() const { return stops_; }

private:
    int stops_ = 0;
};

// The content of the pinned-guides window.
class PinnedGuidesView : public QWidget {
    Q_OBJECT
public:
    explicit PinnedGuidesView(QWidget* parent = nullptr);
};

} // namespace quorva
