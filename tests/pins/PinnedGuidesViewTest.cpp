#include "PinFixtures.h"
#include "pins/PinStore.h"
#include "pins/PinnedGuidesView.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quorva {
namespace {

void ensurePinnedApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "quorva_pins_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

struct ListRepository : GuidePinRepository {
    std::vector<GuidePin> stored;
    bool readOnly = false;
    std::vector<GuidePin> allPins() override { return stored; }
    void save(const GuidePin& pin) override { stored.push_back(pin); }
    void remove(const Uuid& id) override
    {
        if (readOnly)
            throw PinStorageError::readOnly();
        std::erase_if(stored, [&](const GuidePin& p) { return p.id == id; });
    }
    std::optional<std::string> readOnlyReason() override { return std::nullopt; }
};

TEST(PinnedGuidesModelTest, GroupsByPlainDomainOrderNewestFirst)
{
    GuidePin a = test::samplePagePin(), b = test::samplePagePin(), c = test::samplePagePin(), d = test::samplePagePin();
    b.id = Uuid::random();
    b.createdAt = test::at("2025-04-01T00:00:00Z");
    c.id = Uuid::random();
    c.page.domain = "Zeta.example";
    d.id = Uuid::random();
    d.page.domain = "example.com.au";
    const auto groups = PinnedGuidesModel::groups({a, b, c, d});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].domain, "Zeta.example") << "capitals sort first";
    EXPECT_EQ(groups[1].domain, "example.com");
    EXPECT_EQ(groups[2].domain, "example.com.au") << "a domain comes before longer ones it begins";
    EXPECT_EQ(groups[1].pins[0].id, b.id);
}

struct RowCase {
    const char* name;
    std::function<void(GuidePin&)> change;
    bool guideFound;
    std::optional<std::string> guideTitle;
    std::string title, elementLine, placeTag, placeText, detailStart;
};

void PrintTo(const RowCase& c, std::ostream* out)
{
    *out << c.name;
}

class PinRowTexts : public ::testing::TestWithParam<RowCase> {};

TEST_P(PinRowTexts, Read)
{
    const auto& c = GetParam();
    GuidePin pin = test::samplePagePin();
    c.change(pin);
    const auto row = PinnedGuidesModel::row(
        pin,
        [&](const Uuid&) -> std::optional<std::optional<std::string>> {
            if (!c.guideFound)
                return std::nullopt;
            return c.guideTitle;
        },
        [](Date) { return std::string("9 Mar 2025 14:05"); });
    EXPECT_EQ(row.title, c.title);
    EXPECT_EQ(row.guideMissing, !c.guideFound);
    EXPECT_EQ(row.elementLine, c.elementLine);
    EXPECT_EQ(row.placeTag, c.placeTag);
    EXPECT_EQ(row.placeText, c.placeText);
    EXPECT_EQ(row.detailLine.rfind(c.detailStart, 0), 0u) << row.detailLine;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PinRowTexts,
    ::testing::Values(
        RowCase{"PageFound", [](GuidePin&) {}, true, std::string("Expenses"), "Expenses", "On button “Submit”",
                "Pages like this", "example.com/expenses/new", "Strong match · Chromium · 9 Mar 2025"},
        RowCase{"GuideMissing", [](GuidePin&) {}, false, std::nullopt, "Submit an expense", "On button “Submit”",
                "Pages like this", "example.com/expenses/new", "Strong match"},
        RowCase{"UntitledNoBrowserNoLabel",
                [](GuidePin& p) {
                    p.page.browserName.reset();
                    p.element = {};
                    p.strength = PinStrength::weak;
                    p.page.match.scope = URLMatchScope::site;
                },
                true, std::nullopt, "Untitled recording", "On element", "Whole site", "example.com/expenses/new",
                "Weak match · Browser · "},
        RowCase{"AppAnchor",
                [](GuidePin& p) {
                    p.app = AppContext{"org.x", "X", {}, {}, AppTechnology::native, PinRootKind::menuBar, {}, {},
                                       {{"AXTab", "Drafts"}}};
                },
                true, std::string("T"), "T", "On button “Submit”", "App", "on the “Drafts” tab", "Strong match"},
        RowCase{"AppMenuBar",
                [](GuidePin& p) {
                    p.app = AppContext{"org.x", "X", {}, {}, AppTechnology::native, PinRootKind::menuBar, {}, {}, {}};
                },
                true, std::string("T"), "T", "On button “Submit”", "App", "menu bar", "Strong match"},
        RowCase{"AppWindow",
                [](GuidePin& p) {
                    p.app = AppContext{"org.x", "X", {}, {}, AppTechnology::native, PinRootKind::window, {}, {}, {}};
                },
                true, std::string("T"), "T", "On button “Submit”", "App", "anywhere in the app", "Strong match"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PinnedGuidesViewTest, ListsDeletesAndShowsTheReadOnlyError)
{
    ensurePinnedApplication();
    auto repository = std::make_shared<ListRepository>();
    GuidePin kept = test::samplePagePin(), other = test::sampleAppPin();
    other.page.pageTitle = "<b>bold?</b>";
    repository->stored = {kept, other};
    PinStore store(repository);
    int pinning = 0;
    bool idle = true;
    PinnedGuidesHost host;
    host.guideTitle = [](const Uuid&) -> std::optional<std::optional<std::string>> { return std::nullopt; };
    host.canStartPinning = [&] { return idle; };
    host.startPinning = [&] { ++pinning; };
    PinnedGuidesView view(store, host);
    view.resize(720, 480);
    view.show();
    EXPECT_EQ(view.findChildren<QWidget*>("pinRow").size(), 2);
    EXPECT_EQ(view.findChildren<QLabel*>("guideMissing").size(), 2);
    EXPECT_TRUE(view.findChildren<QPushButton*>("openGuide").empty()) << "no Open Guide for a missing guide";
    // Texts of the pins (from other applications) are shown as plain text.
    int elementLines = 0;
    for (auto* label : view.findChildren<QLabel*>())
        if (label->text().startsWith("On ")) {
            ++elementLines;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    EXPECT_EQ(elementLines, 2);
    QCoreApplication::processEvents();
    if (const char* shots = std::getenv("QUORVA_SCREENSHOTS"))
        view.grab().save(QString(shots) + "/pins-window.png");

    auto* pinButton = view.findChild<QPushButton*>("pinGuideButton");
    pinButton->click();
    EXPECT_EQ(pinning, 1);
    idle = false;
    view.refresh();
    EXPECT_FALSE(pinButton->isEnabled());

    repository->readOnly = true;
    view.deletePin(kept.id);
    EXPECT_EQ(view.errorMessage().toStdString(), PinStorageError::readOnly().what());
    EXPECT_EQ(store.localPins().size(), 2u);
    repository->readOnly = false;
    view.deletePin(kept.id);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.errorMessage().isEmpty()) << "a later success clears the error";
    EXPECT_EQ(view.findChildren<QWidget*>("pinRow").size(), 1);

    view.deletePin(other.id);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.findChild<QLabel*>("pinsEmptyTitle")->isVisible());
}

} // namespace
} // namespace quorva

namespace quorva {
namespace {

// The empty window points to its own "Pin a Guide…" button: the tray menu
// has no such item, and it is the only way in besides the button.
TEST(PinnedGuidesViewTest, EmptyWindowPointsToItsOwnPinButton)
{
    ensurePinnedApplication();
    auto repository = std::make_shared<ListRepository>();
    PinStore store(repository);
    PinnedGuidesHost host;
    host.guideTitle = [](const Uuid&) -> std::optional<std::optional<std::string>> { return std::nullopt; };
    host.canStartPinning = [] { return true; };
    host.startPinning = [] {};
    PinnedGuidesView view(store, host);
    view.resize(560, 360);
    view.show();
    QCoreApplication::processEvents();
    auto* text = view.findChild<QLabel*>("pinsEmptyText");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isVisible());
    EXPECT_FALSE(text->text().contains("tray")) << text->text().toStdString();
    auto* button = view.findChild<QPushButton*>("pinGuideButton");
    ASSERT_TRUE(button);
    EXPECT_TRUE(text->text().contains(QString::fromUtf8("\u201C") + button->text() + QString::fromUtf8("\u201D")))
        << text->text().toStdString();
    if (const char* shots = std::getenv("QUORVA_SCREENSHOTS"))
        view.grab().save(QString(shots) + "/pins-window-empty.png");
}

} // namespace
} // namespace quorva
