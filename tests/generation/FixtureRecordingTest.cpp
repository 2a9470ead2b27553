// One small recording made from scratch (frames drawn, fingerprints made the
// way capture makes them, events written as JSON), taken through loading,
// clean-up and step detection, with the debug log written at the end.

#include "generation/ActionCleanup.h"
#include "generation/ActionCleanupPasses.h"
#include "generation/FramePicture.h"
#include "generation/RecordingData.h"
#include "generation/StepDetection.h"

#include "GenerationFixtures.h"
#include "RecordingBuilder.h"
#include "model/StoreError.h"

#include <gtest/gtest.h>

#include <set>

namespace quorva {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;

UIElementInfo elementAt(const char* role, std::optional<std::string> title, NormalizedRect frame)
{
    UIElementInfo e = test::element(role, title);
    e.frame = frame;
    e.windowTitle = "Editor";
    return e;
}

// The recording's frames: each is the previous picture with a filled rectangle.
class RecordingBuilder : public test::RecordingBuilder {
public:
    explicit RecordingBuilder(std::filesystem::path folder) : test::RecordingBuilder(std::move(folder), kWidth, kHeight)
    {
    }

    void frame(double time, NormalizedRect rect = {}, QColor colour = Qt::black)
    {
        test::RecordingBuilder::frame(time, [&](QPainter& painter) { painter.fillRect(pixels(rect), colour); });
    }
};

class FixtureRecordingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureGuiApplication(); }

    test::TempDir dir;
    std::filesystem::path folder = dir / "0D8C1B7E-0000-4000-8000-000000000001";

    const UIElementInfo open = elementAt("AXButton", "Open", {0.05, 0.05, 0.15, 0.1});
    const UIElementInfo file = elementAt("AXCell", "report.txt", {0.3, 0.3, 0.2, 0.1});
    const UIElementInfo photo = elementAt("AXImage", "photo", {0.15, 0.55, 0.1, 0.1});
    const UIElementInfo list = elementAt("AXScrollArea", std::nullopt, {0, 0.2, 1, 0.6});
    const UIElementInfo name = elementAt("AXTextField", "Name", {0.3, 0.8, 0.4, 0.08});
    const UIElementInfo fileMenu = elementAt("AXMenuBarItem", "File", {0.0, 0.0, 0.08, 0.05});
    const UIElementInfo recent = elementAt("AXMenuItem", "Open Recent", {0.0, 0.05, 0.2, 0.05});
    const UIElementInfo report = elementAt("AXMenuItem", "report", {0.2, 0.05, 0.2, 0.05});
    const UIElementInfo size = [this] {
        UIElementInfo e = elementAt("AXPopUpButton", "Size", {0.7, 0.05, 0.15, 0.08});
        e.opensPopup = true;
        return e;
    }();
    const UIElementInfo large = [this] {
        UIElementInfo e = elementAt("AXMenuItem", "Large", {0.7, 0.2, 0.15, 0.05});
        e.popupKind = "menu";
        e.popupFrame = NormalizedRect{0.7, 0.13, 0.15, 0.2};
        return e;
    }();
    const UIElementInfo next = elementAt("AXButton", "Next", {0.8, 0.85, 0.15, 0.1});

    void makeRecording()
    {
        RecordingBuilder r(folder);
        r.frame(0.0);
        r.click(1.0, open);
        r.frame(1.3, {0.3, 0.2, 0.4, 0.5}, QColor(60, 60, 60)); // a dialog opens
        r.click(3.0, file);
        r.click(3.3, file, 2);
        r.frame(3.6, {0.3, 0.3, 0.2, 0.1}, Qt::white); // the file opens
        r.events.push_back(test::press(5.0, 0.2, 0.6, 1, photo));
        r.events.push_back(test::pointerEvent(TimelineEvent::Kind::drag, 5.3, 0.4, 0.6));
        r.events.push_back(test::release(5.6, 0.6, 0.6));
        r.frame(5.8, {0.55, 0.55, 0.1, 0.1}, Qt::white); // dropped here
        for (int i = 0; i < 4; ++i) {
            TimelineEvent tick = test::scrollTick(7.0 + 0.1 * i, -10, 0.5, 0.5);
            tick.element = list;
            r.events.push_back(tick);
        }
        r.frame(7.4, {0, 0.2, 1, 0.3}, QColor(120, 120, 120)); // the list moved
        r.events.push_back(test::typed(9.0, "h", name));
        r.events.push_back(test::typed(9.1, "e", name));
        r.events.push_back(test::typed(9.2, "l", name));
        r.events.push_back(test::typed(9.3, "l", name));
        r.events.push_back(test::typed(9.4, "p", name));
        r.events.push_back(test::special(9.8, "Delete"));
        r.events.push_back(test::typed(10.0, "o", name));
        r.events.push_back(test::special(10.4, "Enter"));
        r.frame(10.1, {0.31, 0.81, 0.2, 0.06}, Qt::black);        // "hello" in the field
        r.frame(10.6, {0.3, 0.5, 0.4, 0.25}, QColor(0, 160, 0));   // the form was sent
        r.events.push_back(test::keyEvent(12.0, KeyInfo::Kind::shortcut, "⌃S"));
        r.frame(12.3, {0.4, 0.0, 0.2, 0.05}, QColor(250, 200, 0)); // a "Saved" banner
        r.click(14.0, fileMenu);
        r.frame(14.2, {0.0, 0.05, 0.2, 0.3}, Qt::white);           // the menu
        r.click(15.0, recent);
        r.click(16.0, report);
        r.frame(16.3, {0.0, 0.05, 0.6, 0.7}, QColor(200, 220, 255)); // another document
        r.click(18.0, size);
        r.frame(18.2, {0.7, 0.13, 0.15, 0.2}, Qt::white);           // the pop-up menu
        r.click(19.0, large);
        r.frame(19.3, {0.7, 0.13, 0.15, 0.2}, QColor(90, 0, 90));   // closed, the size changed
        r.click(21.0, next);
        r.click(22.0, next);
        r.frame(22.3, {0.1, 0.4, 0.8, 0.4}, QColor(30, 30, 30));    // the next page
        for (int i = 0; i < 3; ++i)
            r.events.push_back(test::scrollTick(24.0 + 0.1 * i, -100));
        r.events.push_back(test::scrollTick(25.0, 100));
        r.events.push_back(test::scrollTick(25.1, 100));
        r.events.push_back(test::scrollTick(25.2, 80));
        r.events.push_back(test::typed(26.0, "w", name));
        r.events.push_back(test::typed(26.1, "rong", name));
        r.events.push_back(test::keyEvent(27.0, KeyInfo::Kind::shortcut, "⌃Z"));
        UIElementInfo indicator;
        indicator.bundleID = "com.apple.controlcenter";
        indicator.title = "Screen Recording";
        r.events.push_back(test::press(29.0, 0.95, 0.01, 1, indicator));
        r.events.push_back(test::release(29.05, 0.95, 0.01));
        std::reverse(r.events.begin(), r.events.end()); // stored order does not matter
        r.write(30.0);
    }
};

TEST_F(FixtureRecordingTest, FromEventsAndFramesToDetectedSteps)
{
    makeRecording();
    const RecordingData recording = loadRecordingData(folder);
    ASSERT_EQ(recording.fingerprints.frameCount(), 13);
    ASSERT_TRUE(loadFramePicture(recording, 12));

    PipelineDebugLog log;
    auto actions = cleanUpActions(recording.events, ActionCleanupSettings::standard(), &log,
                                  recording.manifest.duration);
    actions = mergeScrolls(actions, 8.0, &log);

    using K = UserAction::Kind;
    std::vector<K> kinds;
    for (const auto& a : actions)
        kinds.push_back(a.kind);
    ASSERT_EQ(kinds, (std::vector<K>{K::click, K::doubleClick, K::drag, K::scroll, K::typing, K::shortcut, K::click,
                                     K::click, K::click, K::click}));
    EXPECT_EQ(actions[3].scrollDY, -40);
    EXPECT_EQ(actions[4].text, "hello");
    EXPECT_EQ(actions[4].submitKey, "Enter");
    EXPECT_EQ(actions[6].element->title, "File › Open Recent › report");
    EXPECT_EQ(actions[6].start, 14.0);
    EXPECT_EQ(actions[8].chosenFrom, "Size");
    EXPECT_EQ(actions[9].repeatCount, 2);

    EXPECT_EQ(log.rules(), (std::vector<std::string>{
                               "dropped typing \"wrong\" (undone with Ctrl+Z)",
                               "merged menu path: File › Open Recent",
                               "merged menu path: File › Open Recent › report",
                               "merged repeated clicks on \"Next\" (×2)",
                               "menu choice: “Large” from the “Size” menu",
                               "dropped 2 scrolls (down, up) that ended about where they started",
                           }));

    const auto detected = detectSteps(actions, recording.events, recording.fingerprints, recording.timeline,
                                      StepDetectionSettings::standard());
    ASSERT_EQ(detected.steps.size(), actions.size());
    std::set<std::size_t> stepPositions;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(detected.steps[i].action, actions[i]) << i;
        stepPositions.insert(i);
    }
    EXPECT_EQ(detected.finalFrame, 12);
    const DetectedStep& typing = detected.steps[4];
    EXPECT_EQ(typing.shotFrame, 5);  // the typed text, before Enter
    EXPECT_EQ(typing.afterFrame, 6); // what Enter did
    // A shortcut shows the screen as it was pressed; its result comes after.
    EXPECT_EQ(detected.steps[5].shotFrame, 6);
    EXPECT_EQ(detected.steps[5].afterFrame, 7);
    // The walk through the File menu shows the menu open at its choice.
    EXPECT_EQ(detected.steps[6].shotFrame, 8);

    log.logActions(actions, stepPositions);
    log.write(folder, 8);
    const Json file = parseJsonText(readFile(folder / "pipeline-debug.json"));
    EXPECT_EQ(file["actions"].size(), 10u);
    EXPECT_EQ(file["actions"][4]["text"], "hello");
    EXPECT_EQ(file["actions"][6]["note"], "Menu clicks were joined into one step.");

    // Nothing but the debug log was added to the recording folder.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"events.json", "fingerprints.bin", "frames", "manifest.json",
                                            "pipeline-debug.json"}));
}

TEST_F(FixtureRecordingTest, AFrameThatCannotBeReadIsPassedOver)
{
    makeRecording();
    test::writeText(folder / "frames/000003.jpg", "truncated");
    std::filesystem::remove(folder / "frames/000004.jpg");
    const RecordingData recording = loadRecordingData(folder);
    EXPECT_FALSE(loadFramePicture(recording, 3));
    EXPECT_FALSE(loadFramePicture(recording, 4));
    EXPECT_TRUE(loadFramePicture(recording, 5));
    // Detection works on fingerprints and is not affected.
    const auto actions = cleanUpActions(recording.events, ActionCleanupSettings::standard(), nullptr, 30);
    EXPECT_EQ(detectSteps(actions, recording.events, recording.fingerprints, recording.timeline,
                          StepDetectionSettings::standard())
                  .steps.size(),
              10u);
}

TEST_F(FixtureRecordingTest, ATruncatedFingerprintFileFailsTheLoad)
{
    makeRecording();
    const std::string bytes = readFile(folder / "fingerprints.bin");
    test::writeText(folder / "fingerprints.bin", std::string_view(bytes).substr(0, bytes.size() - 7));
    try {
        loadRecordingData(folder);
        FAIL() << "loaded a truncated fingerprint file";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.description(), "The recording's fingerprints.bin could not be read.");
    }
}

} // namespace
} // namespace quorva
