#pragma once

#include "platform/PasteDesktop.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>

namespace quorva {

// The clipboard through Qt, plus a watch on the X selection it owns: on X11
// a reader pulls the data only when it handles its paste, with a
// SelectionRequest to the owner. The watch counts those requests for the
// CLIPBOARD selection that ask for data (not the format list, the time stamp
// or a clipboard manager's save) by the X client that made the requesting
// window, so a caller can tell that the target application itself really
// took what was put there (a clipboard manager copying every new content
// does not count for it). Other platforms count nothing. Main thread only;
// needs the Qt application to exist.
//
// A read asks the clipboard's holder for each format, which another
// application may answer slowly or never: it runs on a worker of its own
// with an X connection of its own, within `readDeadline` seconds, and its
// answer comes back through the Qt event loop.
class X11Clipboard final : public PasteClipboard, private QAbstractNativeEventFilter {
public:
    explicit X11Clipboard(double readDeadline = 3.0);
    ~X11Clipboard() override;
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    void read(ReadDone done) override;
    void write(const ClipboardContent& content) override;
    std::uint64_t dataRequests(std::uint32_t window) override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    void finishReader();

    const double readDeadline_;
    QObject answers_; // the readers' answers are delivered through it, on this thread
    std::thread reader_;
    std::shared_ptr<std::atomic<bool>> stopReader_;
    bool watching_ = false;
    std::uint32_t clipboardAtom_ = 0;
    std::uint32_t ignoredTargets_[4] = {};
    // Every window id of an X client carries the client's base in the bits
    // outside the server's resource mask: requests counted by that base.
    std::uint32_t resourceMask_ = 0;
    std::map<std::uint32_t, std::uint64_t> requestsByClient_;
};

} // namespace quorva
