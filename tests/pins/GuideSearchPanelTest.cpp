// The guide picker as a window: row pictures read in the background, and the
// presses of the whole session that close it (fed by a fake source).

#include "PinFixtures.h"
#include "pins/GuideSearchPanel.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace quorva {
namespace {

void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "quorva_pins_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

CapturedElement pageElement()
{
    CapturedElement captured;
    captured.page.domain = "example.com";
    captured.page.normalizedURL = "example.com/users/12345/profile";
    captured.page.match = {URLMatchScope::similarPages, "example.com/users/*/profile"};
    captured.summary = "button “Save”";
    captured.strength = PinStrength::strong;
    captured.screenFrame = QRect(100, 100, 80, 30);
    return captured;
}

GuideSearchEntry panelEntry(const char* title, std::optional<std::filesystem::path> picture)
{
    GuideSearchEntry e;
    e.id = Uuid::random();
    e.title = title;
    e.createdAt = test::at("2025-03-01T00:00:00Z");
    e.stepCount = 3;
    e.thumbnailURL = std::move(picture);
    return e;
}

QColor middleOf(const QIcon& icon)
{
    const QImage image = icon.pixmap(QSize(GuideSearchPanel::kThumbWidth, GuideSearchPanel::kThumbHeight), 2.0)
                             .toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(GuideSearchPanelTest, RowsShowTheirPictureOrTheGreyBox)
{
    ensureApplication();
    test::TempDir dir;
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    ASSERT_TRUE(red.save(QString::fromStdString((dir / "red.png").string())));
    test::writeText(dir / "broken.png", "not a picture");

    GuideSearchModel model(pageElement());
    GuideSearchPanel panel(model);
    model.setEntries({panelEntry("With a picture", dir / "red.png"), panelEntry("Broken picture", dir / "broken.png"),
                      panelEntry("No picture", std::nullopt)});
    model.setLoading(false);
    QListWidget* list = panel.list();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->iconSize(), QSize(44, 30));
    const QColor grey = middleOf(QIcon(GuideSearchPanel::rowPicture(std::nullopt)));
    ASSERT_TRUE(waitFor([&] { return middleOf(list->item(0)->icon()) == QColor(220, 20, 20); }))
        << "the picture did not arrive";
    EXPECT_EQ(middleOf(list->item(1)->icon()), grey) << "an unreadable picture keeps the grey box";
    EXPECT_EQ(middleOf(list->item(2)->icon()), grey);

    // Typing rebuilds the rows: the picture is read once and kept.
    model.setQuery("picture");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(middleOf(list->item(0)->icon()), QColor(220, 20, 20));
}

TEST(GuideSearchPanelTest, RowPictureFillsTheBoxKeepingProportions)
{
    ensureApplication();
    // A wide picture, left half blue and right half green: cropped at the sides, never squeezed.
    QImage wide(120, 30, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    for (int x = 60; x < 120; ++x)
        for (int y = 0; y < 30; ++y)
            wide.setPixelColor(x, y, Qt::green);
    const QImage tile = GuideSearchPanel::rowPicture(wide).toImage();
    EXPECT_EQ(tile.size(), QSize(88, 60));
    EXPECT_EQ(tile.pixelColor(40, 30), QColor(Qt::blue));
    EXPECT_EQ(tile.pixelColor(48, 30), QColor(Qt::green));
    EXPECT_EQ(tile.pixelColor(0, 0).alpha(), 0) << "rounded corners";
}

// Presses fed by the test, as the session's input would report them.
struct FakeClicks : InputSource {
    struct Log {
        std::mutex lock;
        Sink sink;
        int starts = 0, stops = 0;
    };
    explicit FakeClicks(std::shared_ptr<Log> log) : log(std::move(log)) {}
    bool start(Sink sink) override
    {
        std::lock_guard guard(log->lock);
        ++log->starts;
        log->sink = std::move(sink);
        return true;
    }
    void stop() override
    {
        std::lock_guard guard(log->lock);
        ++log->stops;
        log->sink = nullptr;
    }
    bool capturesKeyboard() const override { return false; }
    std::shared_ptr<Log> log;
};

class OutsideClicks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        model.onCancel = [this] { ++cancels; };
        picker.show(model, QRect(100, 100, 80, 30));
        ASSERT_TRUE(picker.panel());
        ASSERT_EQ(clicks->starts, 1) << "the monitors start with the picker";
    }

    // A press of `button` at a global point, from the source's own thread.
    void press(QPoint point, RawInputEvent::Type type = RawInputEvent::Type::mouseDown)
    {
        std::thread([&] {
            std::lock_guard guard(clicks->lock);
            if (!clicks->sink)
                return;
            RawInputEvent event;
            event.type = type;
            event.x = point.x();
            event.y = point.y();
            clicks->sink(event);
        }).join();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::shared_ptr<FakeClicks::Log> clicks = std::make_shared<FakeClicks::Log>();
    GuideSearchModel model{pageElement()};
    GuideSearchPanelController picker{[this] { return std::make_unique<FakeClicks>(clicks); }};
    int cancels = 0;
};

TEST_F(OutsideClicks, InsideThePickerAndItsMenusNothingOutsideCancels)
{
    const QRect frame = picker.panel()->frameGeometry();
    press(frame.center());
    press(frame.topLeft() + QPoint(2, 2));
    EXPECT_EQ(cancels, 0) << "presses in the picker are its own";

    // The scope menu's list is a window of its own: still the picker.
    auto* scope = picker.panel()->findChild<QComboBox*>("pinScope");
    ASSERT_TRUE(scope);
    scope->showPopup();
    QWidget* popup = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup)
                popup = w;
        return popup != nullptr;
    }));
    // Where the list opens depends on the screen; put it beside the picker.
    popup->move(frame.right() + 20, frame.top());
    const QPoint inMenu = popup->frameGeometry().center();
    ASSERT_FALSE(frame.contains(inMenu));
    press(inMenu);
    EXPECT_EQ(cancels, 0) << "a press in the scope menu";
    scope->hidePopup();

    press(frame.bottomRight() + QPoint(40, 40), RawInputEvent::Type::mouseUp);
    press(frame.bottomRight() + QPoint(40, 40), RawInputEvent::Type::scrollWheel);
    EXPECT_EQ(cancels, 0) << "only a button going down counts";

    press(frame.bottomRight() + QPoint(40, 40));
    EXPECT_EQ(cancels, 1) << "a press outside cancels";
}

TEST_F(OutsideClicks, WhileSavingOutsidePressesAreIgnored)
{
    model.setSaving(true);
    press(QPoint(5, 5) + picker.panel()->frameGeometry().bottomRight());
    EXPECT_EQ(cancels, 0);
    model.setSaving(false);
    press(QPoint(5, 5) + picker.panel()->frameGeometry().bottomRight());
    EXPECT_EQ(cancels, 1);
}

TEST_F(OutsideClicks, ClosingStopsListening)
{
    const QPoint outside = picker.panel()->frameGeometry().bottomRight() + QPoint(40, 40);
    picker.close();
    EXPECT_EQ(clicks->stops, 1);
    press(outside);
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(picker.panel(), nullptr);
}

// Where the picker opens: a 460×420 panel next to the picked element.
struct PlacementCase {
    const char* name;
    QRect element;
    QPoint expected;
};

void PrintTo(const PlacementCase& c, std::ostream* out)
{
    *out << c.name;
}

class PickerPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PickerPlacement, OpensNextToTheElementInsideItsScreen)
{
    // Two screens side by side; the first keeps a 30 px panel at its top.
    const std::vector<GuideSearchPanelController::ScreenArea> screens{
        {QRect(0, 0, 1280, 800), QRect(0, 30, 1280, 770)},
        {QRect(1280, 0, 1024, 768), QRect(1280, 0, 1024, 768)},
    };
    EXPECT_EQ(GuideSearchPanelController::placement(GetParam().element, QSize(460, 420), screens), GetParam().expected);
}

const PlacementCase kPlacements[] = {
    {"BelowTheElement", QRect(100, 100, 80, 20), QPoint(100, 128)},
    {"AboveWhenNoRoomBelow", QRect(100, 600, 80, 20), QPoint(100, 172)},
    {"KeptOffTheLeftEdge", QRect(0, 100, 80, 20), QPoint(8, 128)},
    {"KeptOffTheRightEdge", QRect(1200, 100, 60, 20), QPoint(812, 128)},
    {"UnderThePanelWhenNoRoomAbove", QRect(100, 300, 80, 200), QPoint(100, 30)},
    {"KeptEightPixelsAboveTheScreenBottom", QRect(100, 346, 80, 20), QPoint(100, 372)},
    {"OnTheScreenTheElementIsOn", QRect(1300, 700, 80, 20), QPoint(1300, 272)},
    {"CentredNearTheTopWithoutAnElement", QRect(), QPoint(410, 110)},
};

INSTANTIATE_TEST_SUITE_P(Cases, PickerPlacement, ::testing::ValuesIn(kPlacements),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });


} // namespace
} // namespace quorva
