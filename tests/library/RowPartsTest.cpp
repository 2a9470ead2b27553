#include "FakeLibraryHost.h"

#include "library/AppIcon.h"
#include "library/DownloadCardModel.h"
#include "library/GuideDragItem.h"
#include "library/GuideRowText.h"
#include "library/RecordButtonModel.h"
#include "support/TempDir.h"

#include <QMimeData>

#include <cmath>
#include <fstream>
#include <limits>
#include <gtest/gtest.h>

using namespace quorva;
using namespace quorva::test;

namespace {

// --- Date text and summary line -------------------------------------------------

Date local(int y, int mo, int d, int h, int mi, const QTimeZone& zone)
{
    const QDateTime t(QDate(y, mo, d), QTime(h, mi), zone);
    return Date{} + std::chrono::milliseconds(t.toMSecsSinceEpoch());
}

struct DateCase {
    const char* name;
    int y, mo, d, h, mi;
    const char* expected;
};

void PrintTo(const DateCase& c, std::ostream* out)
{
    *out << c.name;
}

struct DateText : ::testing::TestWithParam<DateCase> {};

TEST_P(DateText, UsEnglishAtNoonOnTenthOfJune)
{
    const QTimeZone zone("Europe/Berlin");
    const auto& c = GetParam();
    const Date now = local(2025, 6, 10, 12, 0, zone);
    const auto text = guideDateText(local(c.y, c.mo, c.d, c.h, c.mi, zone), now, QLocale(QLocale::English, QLocale::UnitedStates), zone);
    // Qt may put a narrow no-break space before AM/PM.
    QString plain = QString::fromStdString(text);
    plain.replace(QChar(0x202F), ' ');
    EXPECT_EQ(plain.toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DateText,
                         ::testing::Values(DateCase{"Today", 2025, 6, 10, 9, 5, "Today, 9:05 AM"},
                                           DateCase{"Yesterday", 2025, 6, 9, 18, 30, "Yesterday, 6:30 PM"},
                                           DateCase{"SameYear", 2025, 3, 5, 14, 0, "Mar 5, 2:00 PM"},
                                           DateCase{"EarlierYear", 2024, 3, 5, 14, 0, "Mar 5, 2024"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Subtitle, ByStatusWithSingularStep)
{
    auto s = session(1, 0, "Title");
    EXPECT_EQ(guideSubtitle(s, GuideStatus::generating), "1:05 recorded");
    s.stepCount = 1; // mended: one step reads "1 step"
    EXPECT_EQ(guideSubtitle(s, GuideStatus::completed), "1 step \u00B7 1:05");
    s.stepCount = 2;
    EXPECT_EQ(guideSubtitle(s, GuideStatus::completed), "2 steps \u00B7 1:05");
    s.stepCount.reset();
    EXPECT_EQ(guideSubtitle(s, GuideStatus::completed), "0 steps \u00B7 1:05");
    EXPECT_EQ(guideSubtitle(s, GuideStatus::notGenerated), "1:05 recorded \u00B7 no steps yet");
    s.duration = 75 * 60 + 30.9;
    EXPECT_EQ(guideSubtitle(s, GuideStatus::generating), "75:30 recorded");
}

// --- Drag payload -------------------------------------------------------------------

// A length beyond any recording reached a conversion to a whole number
// (undefined for 1e300 and NaN); it reads as the longest that can be shown.
TEST(Subtitle, LengthsBeyondAnyRecordingStillReadAsMinutesAndSeconds)
{
    EXPECT_EQ(minutesSeconds(0), "0:00");
    EXPECT_EQ(minutesSeconds(83.9), "1:23");
    EXPECT_EQ(minutesSeconds(-1), "0:00");
    EXPECT_EQ(minutesSeconds(std::nan("")), "0:00");
    EXPECT_EQ(minutesSeconds(1e300), minutesSeconds(1e15));
    EXPECT_EQ(minutesSeconds(std::numeric_limits<double>::infinity()), minutesSeconds(1e15));
    EXPECT_EQ(minutesSeconds(1e15), "16666666666666:40");
}

TEST(GuideDrag, RoundTripsOneAndSeveralGuides)
{
    const std::set<Uuid> library{guideID(1), guideID(2), guideID(3)};
    QMimeData one;
    one.setData(kGuideDragType, encodeGuideDrag({guideID(2)}));
    EXPECT_EQ(QString(one.data(kGuideDragType)), "{\"id\":\"" + QString::fromStdString(guideID(2).toString()) + "\"}");
    EXPECT_EQ(decodeGuideDrag(one, library), std::vector<Uuid>{guideID(2)});
    QMimeData several;
    several.setData(kGuideDragType, encodeGuideDrag({guideID(3), guideID(1)}));
    EXPECT_EQ(decodeGuideDrag(several, library), (std::vector<Uuid>{guideID(3), guideID(1)}));
}

// Mended: only our own drag type and only guides of the library are taken.
TEST(GuideDrag, RefusesForeignTypesUnknownGuidesAndBadJson)
{
    const std::set<Uuid> library{guideID(1)};
    const QByteArray ours = encodeGuideDrag({guideID(1)});
    QMimeData plain;
    plain.setText(QString(ours));
    plain.setData("application/json", ours);
    EXPECT_TRUE(decodeGuideDrag(plain, library).empty());
    const std::vector<QByteArray> bad{"{", "[]", "{\"id\":\"not an id\"}", "{\"id\":1}",
                                      encodeGuideDrag({guideID(9)}),
                                      "{\"id\":\"" + QByteArray::fromStdString(guideID(1).toString()) + "\",\"x\":1}"};
    for (const auto& bytes : bad) {
        QMimeData data;
        data.setData(kGuideDragType, bytes);
        EXPECT_TRUE(decodeGuideDrag(data, library).empty()) << bytes.toStdString();
    }
}

// --- Record buttons -----------------------------------------------------------------

struct RecordCase {
    const char* name;
    RecordingPhase phase;
    bool working;
    bool busy;
    bool granted;
    RecordButtonState::Label label;
    bool enabled;
    const char* help;
};

void PrintTo(const RecordCase& c, std::ostream* out)
{
    *out << c.name;
}

struct RecordButtons : ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordButtons, LabelEnabledAndHelp)
{
    const auto& c = GetParam();
    const auto state = RecordButtonState::make(c.phase, c.working, c.busy, c.granted, Shortcut::standardRecording(), "1:07");
    EXPECT_EQ(state.label, c.label);
    EXPECT_EQ(state.enabled, c.enabled);
    EXPECT_EQ(state.help, c.help);
}

using L = RecordButtonState::Label;
const char* kStart = "Start or stop recording (Ctrl+Alt+Super+R)";
const char* kWait = "Wait until the last recording's steps are ready";
const char* kAllow = "Allow Screen Recording in setup first";
INSTANTIATE_TEST_SUITE_P(
    Table, RecordButtons,
    ::testing::Values(RecordCase{"IdleReady", RecordingPhase::idle(), false, false, true, L::ready, true, kStart},
                      RecordCase{"IdleWorking", RecordingPhase::idle(), true, false, true, L::working, false, kWait},
                      RecordCase{"Starting", RecordingPhase::starting(), false, true, true, L::ready, false, kStart},
                      RecordCase{"StartingWorking", RecordingPhase::starting(), true, true, true, L::working, false, kWait},
                      RecordCase{"RecordingWhileWorking", RecordingPhase::recording(Date{}), true, false, true,
                                 L::recording, true, kStart},
                      RecordCase{"Stopping", RecordingPhase::stopping(), false, true, true, L::ready, false, kStart},
                      RecordCase{"NoPermission", RecordingPhase::idle(), false, false, false, L::ready, false, kAllow},
                      RecordCase{"NoPermissionRecording", RecordingPhase::recording(Date{}), false, false, false,
                                 L::recording, false, kAllow}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordButtons, ShortcutReadsAsLinuxKeyNames)
{
    const Shortcut s = Shortcut::standardRecording();
    EXPECT_EQ(shortcutKeyNames(s), (std::vector<std::string>{"Ctrl", "Alt", "Super", "R"}));
    EXPECT_EQ(shortcutSpoken(s), "Control Alt Super R");
}

// --- Download card ------------------------------------------------------------------

struct CardCase {
    const char* name;
    ModelDownloadStatus status;
    bool shown;
    const char* title;
    const char* percent;
    bool retry;
};

void PrintTo(const CardCase& c, std::ostream* out)
{
    *out << c.name;
}

struct DownloadCard : ::testing::TestWithParam<CardCase> {};

TEST_P(DownloadCard, StateFromTheStores)
{
    const auto& c = GetParam();
    const auto card = DownloadCardState::make(c.status);
    ASSERT_EQ(card.has_value(), c.shown);
    if (!card)
        return;
    EXPECT_EQ(card->title, c.title);
    EXPECT_EQ(card->percent, c.percent);
    EXPECT_EQ(card->offersRetry, c.retry);
    EXPECT_FALSE(card->note.empty());
}

// `busy`: a download runs (the stores' figures are what it has so far).
ModelDownloadStatus st(bool sr, bool lr, bool le, double sf, double lf, bool sfail = false, bool lfail = false,
                       bool busy = true)
{
    ModelDownloadStatus s;
    s.speechReady = sr, s.languageReady = lr, s.languageEnabled = le, s.speechFraction = sf, s.languageFraction = lf;
    s.speechFailed = sfail, s.languageFailed = lfail;
    s.busy = busy && !sfail && !lfail;
    return s;
}

ModelDownloadStatus offline()
{
    ModelDownloadStatus s = st(false, false, true, 0, 0, false, false, false);
    s.networkAvailable = false;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DownloadCard,
    ::testing::Values(CardCase{"BothReady", st(true, true, true, 1, 1), false, "", "", false},
                      CardCase{"LanguageNotWanted", st(true, false, false, 1, 0), false, "", "", false},
                      CardCase{"LanguageWantedAtZero", st(true, false, true, 1, 0), true, "Getting ready", "41%", false},
                      CardCase{"SpeechHalfway", st(false, false, true, 0.5, 0), true, "Getting ready", "20%", false},
                      CardCase{"BothAtOneNotReady", st(false, false, true, 1, 1), true, "Getting ready", "99%", false},
                      CardCase{"Failed", st(false, false, true, 0.2, 0, true), true, "Download paused", "8%", true},
                      CardCase{"Offline", offline(), true, "Offline", "0%", true},
                      CardCase{"NothingRuns", st(false, false, true, 0, 0, false, false, false), true, "Not downloaded",
                               "0%", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Mended: "Try again" cannot start a second download while one runs.
TEST(DownloadCard, RetryOnlyAfterAFailureAndWhileNothingRuns)
{
    auto s = st(false, false, true, 0.2, 0, true);
    EXPECT_TRUE(mayRetryDownload(s));
    s.busy = true;
    EXPECT_FALSE(mayRetryDownload(s));
    EXPECT_FALSE(mayRetryDownload(st(false, false, true, 0.2, 0)));
    // Offline with nothing running: "Try again" may start the download.
    EXPECT_TRUE(mayRetryDownload(offline()));
}

// --- Application icons ----------------------------------------------------------------

TEST(AppIcons, MatchedByDesktopIdOrNameNeverByPath)
{
    TempDir dir;
    const auto apps = dir.path() / "applications";
    std::filesystem::create_directories(apps / "vendor");
    const auto write = [](const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; };
    write(apps / "org.example.Editor.desktop", "[Desktop Entry]\nName=Text Editor\nIcon=accessories-text-editor\n");
    write(apps / "vendor/browser.desktop", "[Desktop Entry]\nName=Web Browser\nIcon=/opt/browser/icon.png\n");
    write(apps / "hidden.desktop", "[Desktop Entry]\nName=Hidden Tool\nIcon=hidden\nNoDisplay=true\n");
    AppIconLookup lookup({apps});
    EXPECT_EQ(lookup.iconKey("Text Editor"), "accessories-text-editor");
    EXPECT_EQ(lookup.iconKey("org.example.editor"), "accessories-text-editor");
    EXPECT_EQ(lookup.iconKey("vendor-browser"), "/opt/browser/icon.png");
    EXPECT_EQ(lookup.iconKey("Web Browser"), "/opt/browser/icon.png");
    EXPECT_FALSE(lookup.iconKey("Hidden Tool"));
    // A recorded name is a key, never a path: none of these reach a file.
    for (const char* name : {"../applications/org.example.Editor", "/usr/share/applications/x", "vendor/browser", ""})
        EXPECT_FALSE(lookup.iconKey(name)) << name;
    // The absolute Icon= path does not exist here: no icon, the badge shows.
    EXPECT_TRUE(lookup.icon("Web Browser").isNull());
    // Misses are cached: the folders are read once.
    lookup.iconKey("Acme");
    lookup.iconKey("Acme");
    EXPECT_EQ(lookup.scans(), 1);
}

TEST(AppIcons, BadgeColourFromTheNamesCodePoints)
{
    EXPECT_EQ(appBadgeColor("Acme"), QColor(0xD2, 0x3F, 0x7A)); // 374 mod 8 = 6
    EXPECT_EQ(appBadgeColor(""), QColor(0x6E, 0x40, 0xC9));
    EXPECT_EQ(appBadgeColor("\u00E9"), QColor(0x14, 0x7E, 0xFB)); // one code point, 233 mod 8 = 1
}

} // namespace
