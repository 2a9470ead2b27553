// Copying the user's clipboard at the start of a paste run, on the real X
// display: the copy is made on a worker with an X connection of its own, so
// a clipboard holder that never answers leaves the interface thread free
// and ends in a clear reason within the deadline; a holder that answers
// (here this process itself, through Qt) hands over every format, large
// ones in pieces.

#include "ExportTestApp.h"

#include "platform/X11Clipboard.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace quorva {
namespace {

struct ClipboardAnswer {
    std::optional<ClipboardContent> copy;
    std::string problem;
};

class ClipboardReadDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::hasDisplay())
            GTEST_SKIP() << "needs an X display (run under desktop-run)";
        test::ensureApplication();
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "the application is not on the X display";
    }

    // Reads with `clipboard`, keeping the interface thread's event loop
    // going, as the application's is; counts the ticks of a 10 ms timer
    // meanwhile. Gives up after 60 s.
    std::optional<ClipboardAnswer> readKeepingTheLoop(X11Clipboard& clipboard, int* ticks)
    {
        std::optional<ClipboardAnswer> answer;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [ticks] { ++*ticks; });
        timer.start(10);
        clipboard.read([&](std::optional<ClipboardContent> copy, std::string problem) {
            answer = ClipboardAnswer{std::move(copy), std::move(problem)};
        });
        QElapsedTimer waited;
        waited.start();
        while (!answer && waited.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return answer;
    }
};

// Another client takes the clipboard and never answers a request for it (a
// hung application).
TEST_F(ClipboardReadDesktop, HolderThatNeverAnswersLeavesTheInterfaceFreeAndGivesAReason)
{
    xcb_connection_t* hung = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(hung));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(hung)).data;
    const xcb_window_t window = xcb_generate_id(hung);
    xcb_create_window(hung, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const char name[] = "CLIPBOARD";
    auto* atom = xcb_intern_atom_reply(hung, xcb_intern_atom(hung, 0, std::strlen(name), name), nullptr);
    ASSERT_TRUE(atom);
    xcb_set_selection_owner(hung, window, atom->atom, XCB_CURRENT_TIME);
    auto* owner = xcb_get_selection_owner_reply(hung, xcb_get_selection_owner(hung, atom->atom), nullptr);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->owner, window) << "the hung client did not get the clipboard";
    std::free(owner);
    std::free(atom);

    X11Clipboard clipboard(1.0);
    int ticks = 0;
    const auto answer = readKeepingTheLoop(clipboard, &ticks);
    xcb_disconnect(hung);
    ASSERT_TRUE(answer) << "the read never ended";
    EXPECT_FALSE(answer->copy) << "a copy was made of a clipboard nobody handed over";
    EXPECT_EQ(answer->problem, "the application holding the clipboard did not answer");
    // The interface thread went on with its events while the holder kept
    // silent for the whole second of the deadline.
    EXPECT_GE(ticks, 5) << "the interface thread was held up while the clipboard was read";
}

// This process holds the clipboard (through Qt, on the interface thread):
// the worker's requests are answered by the same event loop it leaves free.
TEST_F(ClipboardReadDesktop, HolderThatAnswersHandsOverEveryFormatLargeOnesInPieces)
{
    std::string large(3 * 1024 * 1024, '\0');
    for (std::size_t n = 0; n < large.size(); ++n)
        large[n] = char('a' + (n * 7919 % 26));
    auto* data = new QMimeData;
    data->setData("text/plain", "the user's own text");
    data->setData("text/html", "<b>the user's own text</b>");
    data->setData("application/x-quorva-test", QByteArray::fromStdString(large));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);

    X11Clipboard clipboard(30.0);
    int ticks = 0;
    const auto answer = readKeepingTheLoop(clipboard, &ticks);
    ASSERT_TRUE(answer) << "the read never ended";
    ASSERT_TRUE(answer->copy) << answer->problem;
    const ClipboardContent& copy = *answer->copy;
    ASSERT_TRUE(copy.data("text/plain"));
    EXPECT_EQ(*copy.data("text/plain"), "the user's own text");
    ASSERT_TRUE(copy.data("text/html"));
    EXPECT_EQ(*copy.data("text/html"), "<b>the user's own text</b>");
    ASSERT_TRUE(copy.data("application/x-quorva-test"));
    EXPECT_EQ(copy.data("application/x-quorva-test")->size(), large.size());
    EXPECT_TRUE(*copy.data("application/x-quorva-test") == large) << "the large format came back changed";
    for (const auto& [format, bytes] : copy.formats)
        EXPECT_FALSE(format.starts_with("application/x-qt-")) << format;
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

// Nobody holds the clipboard: the copy is empty, with no reason to give.
TEST_F(ClipboardReadDesktop, EmptyClipboardGivesAnEmptyCopy)
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    QCoreApplication::processEvents();
    X11Clipboard clipboard(30.0);
    int ticks = 0;
    const auto answer = readKeepingTheLoop(clipboard, &ticks);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->copy) << answer->problem;
    EXPECT_TRUE(answer->copy->empty());
}

} // namespace
} // namespace quorva
