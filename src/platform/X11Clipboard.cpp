#include "platform/X11Clipboard.h"

#include "model/Logger.h"
#include "platform/X11ClipboardReader.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <pthread.h>
#include <cstring>
#include <xcb/xcb.h>

namespace quorva {
namespace {

std::uint32_t internAtom(xcb_connection_t* connection, const char* name)
{
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const std::uint32_t atom = reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

X11Clipboard::X11Clipboard(double readDeadline) : readDeadline_(readDeadline)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    clipboardAtom_ = internAtom(connection, "CLIPBOARD");
    resourceMask_ = xcb_get_setup(connection)->resource_id_mask;
    const char* ignored[] = {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS"};
    for (int i = 0; i < 4; ++i)
        ignoredTargets_[i] = internAtom(connection, ignored[i]);
    QCoreApplication::instance()->installNativeEventFilter(this);
    watching_ = true;
}

X11Clipboard::~X11Clipboard()
{
    finishReader();
    if (watching_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11Clipboard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
    if (request->selection != clipboardAtom_)
        return false;
    for (std::uint32_t ignored : ignoredTargets_)
        if (request->target == ignored)
            return false;
    ++requestsByClient_[request->requestor & ~resourceMask_];
    return false; // Qt answers the request itself
}

std::uint64_t X11Clipboard::dataRequests(std::uint32_t window)
{
    if (!window)
        return 0;
    const auto it = requestsByClient_.find(window & ~resourceMask_);
    return it == requestsByClient_.end() ? 0 : it->second;
}

// A reader still at work is told to stop; it looks at that flag at least
// every 50 ms, so the wait is short.
void X11Clipboard::finishReader()
{
    if (stopReader_)
        stopReader_->store(true);
    if (reader_.joinable())
        reader_.join();
    stopReader_.reset();
}

void X11Clipboard::read(ReadDone done)
{
    finishReader(); // a read still going is given up: its answer is dropped
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        done(ClipboardContent{}, {}); // no X11: nothing to copy that way
        return;
    }
    // The display Qt connected to: the one DISPLAY names.
    const std::string display = qEnvironmentVariable("DISPLAY").toStdString();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stopReader_ = stop;
    reader_ = std::thread([this, display, stop, done = std::move(done), deadline = readDeadline_]() mutable {
        pthread_setname_np(pthread_self(), "quorva.clipboard");
        std::string problem;
        auto copy = readX11Clipboard(display.empty() ? nullptr : display.c_str(), deadline, *stop, &problem);
        if (stop->load())
            return;
        if (!copy)
            Logger("Paste").notice("the clipboard could not be copied: {}", problem);
        // Delivered on the interface thread; dropped when this object has
        // gone meanwhile (it joins this thread first, and the answer's event
        // goes with its receiver).
        QMetaObject::invokeMethod(
            &answers_,
            [stop, done = std::move(done), copy = std::move(copy), problem = std::move(problem)]() mutable {
                if (!stop->load())
                    done(std::move(copy), std::move(problem));
            },
            Qt::QueuedConnection);
    });
}

void X11Clipboard::write(const ClipboardContent& content)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (content.empty()) {
        clipboard->clear(QClipboard::Clipboard);
        return;
    }
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : content.formats)
        data->setData(QString::fromStdString(format), QByteArray::fromStdString(bytes));
    if (!content.image.isNull())
        data->setImageData(content.image);
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

} // namespace quorva
