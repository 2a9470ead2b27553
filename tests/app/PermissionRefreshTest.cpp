// The permission checks of the setup window's watch and the tray menu run
// off the interface thread, one at a time, and land on the interface thread.

#include "AppFakes.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorva::test {
namespace {

// Counts the checks it is asked for.
class CountingPermissions final : public PermissionService {
public:
    PermissionStatus status(PermissionKind kind) override
    {
        ++reads;
        return kind == PermissionKind::accessibility ? accessibility : PermissionStatus::granted;
    }
    void request(PermissionKind, std::function<void(bool)> done) override { done(false); }
    void openSettings(PermissionKind) override {}
    int reads = 0;
    PermissionStatus accessibility = PermissionStatus::notGranted;
};

TEST(PermissionRefresh, InTheBackgroundOneCheckAtATimeAnsweredOnTheInterfaceThread)
{
    TempDir dir;
    AppHarness h{dir.path()};
    CountingPermissions permissions;
    h.permissionsOverride = &permissions;
    auto app = h.make();
    const int atStart = permissions.reads;
    EXPECT_EQ(app->permissions().at(PermissionKind::accessibility), PermissionStatus::notGranted);

    permissions.accessibility = PermissionStatus::granted;
    app->refreshPermissionsInBackground();
    EXPECT_EQ(permissions.reads, atStart) << "nothing is read on the interface thread";
    ASSERT_EQ(h.runtime.backgroundWork.size(), 1u);
    // The watch ticks again while the first check is still out: no second one.
    app->refreshPermissionsInBackground();
    app->refreshPermissionsInBackground();
    EXPECT_EQ(h.runtime.backgroundWork.size(), 1u);

    h.runtime.runBackground = false;
    auto work = std::move(h.runtime.backgroundWork.front());
    h.runtime.backgroundWork.pop_front();
    work();
    EXPECT_EQ(permissions.reads, atStart + 4);
    EXPECT_EQ(app->permissions().at(PermissionKind::accessibility), PermissionStatus::notGranted)
        << "the answer waits for the interface thread";
    ASSERT_EQ(h.runtime.mainWork.size(), 1u);
    h.runtime.drain();
    EXPECT_EQ(app->permissions().at(PermissionKind::accessibility), PermissionStatus::granted);
    // The requests made meanwhile become one more check, after the first.
    EXPECT_EQ(h.runtime.backgroundWork.size(), 1u);
    h.runtime.runBackground = true;
    h.runtime.drain();
    EXPECT_EQ(permissions.reads, atStart + 8);
    EXPECT_TRUE(h.runtime.backgroundWork.empty());
}

// A check queued when the application goes never reads the service.
TEST(PermissionRefresh, ACheckNotBegunWhenTheApplicationGoesNeverRuns)
{
    TempDir dir;
    AppHarness h{dir.path()};
    CountingPermissions permissions;
    h.permissionsOverride = &permissions;
    auto app = h.make();
    const int atStart = permissions.reads;
    app->refreshPermissionsInBackground();
    ASSERT_EQ(h.runtime.backgroundWork.size(), 1u);
    app.reset();
    h.runtime.drain();
    EXPECT_EQ(permissions.reads, atStart);
}

} // namespace
} // namespace quorva::test
