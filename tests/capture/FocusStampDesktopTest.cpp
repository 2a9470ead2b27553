// A focus change heard while the look-up thread is busy keeps the time it
// reached this process, not the time the thread got to it: the recorder
// tells by that time which field a key went to.

#include "ThirdPartyDesktop.h"

#include "platform/FocusSignalStamps.h"
#include "platform/UptimeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace quorva {
namespace {

using namespace desktoptest;

class FocusStampDesktop : public AccessibleDesktop {};

TEST_F(FocusStampDesktop, FocusHeardWhileTheLookUpThreadIsBusyKeepsItsArrivalTime)
{
    if (!insideSession("FocusStampDesktop.FocusHeardWhileTheLookUpThreadIsBusyKeepsItsArrivalTime"))
        return;
    startSession();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(150, 95) + QStringList{"click", "1"})); // Full name
    pump(500);

    auto windows = std::make_shared<X11Windows>(Desktop::shared().display());
    auto accessibility = std::make_shared<AtspiAccessibility>(windows);
    std::mutex mutex;
    std::optional<double> secretFocused; // when the handler was told the Secret field took the focus
    std::vector<std::string> heardOf;     // every element the handler was told of, for a failure's message
    std::atomic<bool> following{false};
    AccessibilityThread::shared().post([&] {
        accessibility->followFocus([&](const AccessibleElementRef& element, double uptime) {
            if (!element)
                return;
            const std::string title = element->text("AXTitle").value_or("");
            const std::string description = element->text("AXDescription").value_or("");
            std::lock_guard lock(mutex);
            heardOf.push_back(element->text("AXRole").value_or("") + " “" + title + "” “" + description + "”");
            if (!secretFocused && (title == "Secret" || description == "Secret"))
                secretFocused = uptime;
        });
        following = true;
    });
    ASSERT_TRUE(waitFor([&] { return following.load(); }, 60000)) << "the look-up thread never followed the focus";
    pump(500);

    // The look-up thread is busy (a slow read of another application) from
    // before the click until a second after the change reached the process.
    const double beforeClick = hostUptimeSeconds();
    std::atomic<bool> busy{false};
    std::atomic<double> arrived{-1};
    std::atomic<double> free{-1};
    AccessibilityThread::shared().post([&] {
        busy = true;
        const double giveUp = hostUptimeSeconds() + 60;
        while (focusSignalStamps().latest() <= beforeClick && hostUptimeSeconds() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        arrived = focusSignalStamps().latest();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        free = hostUptimeSeconds();
    });
    ASSERT_TRUE(waitFor([&] { return busy.load(); }, 60000));
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(150, 145) + QStringList{"click", "1"})); // Secret
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return secretFocused.has_value();
    }, 60000)) << "the focus change to the Secret field was never heard; heard of: " << [&] {
        std::lock_guard lock(mutex);
        std::string all;
        for (const auto& e : heardOf)
            all += e + "; ";
        return all;
    }();
    ASSERT_GT(arrived.load(), beforeClick) << "no focus signal reached the process while the thread was busy";
    std::optional<double> heard;
    {
        std::lock_guard lock(mutex);
        heard = secretFocused;
    }
    EXPECT_GE(*heard, beforeClick);
    EXPECT_LT(*heard, free.load() - 0.5) << "stamped when the busy thread got to it";

    std::atomic<bool> stopped{false};
    AccessibilityThread::shared().post([&] {
        accessibility->followFocus(nullptr);
        stopped = true;
    });
    ASSERT_TRUE(waitFor([&] { return stopped.load(); }, 60000));
}

} // namespace
} // namespace quorva
