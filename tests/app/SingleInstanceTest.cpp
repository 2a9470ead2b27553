// One running copy per session and display: a second launch reaches the
// first through its local socket and asks it to show its window.

#include "app/AppFakes.h"
#include "app/SingleInstance.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace quorva::test {
namespace {

bool waitFor(const std::function<bool()>& check, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!check() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return check();
}

TEST(SingleInstance, ASecondLaunchAsksTheRunningOneToOpenItsWindow)
{
    ensureQtApplication();
    TempDir dir;
    const QString name = QString::fromStdString((dir / "quorva.socket").string());
    SingleInstance first(name);
    EXPECT_FALSE(first.askRunningInstance(300)); // nothing runs yet
    int opens = 0;
    ASSERT_TRUE(first.listen([&] { ++opens; }));

    SingleInstance second(name);
    EXPECT_TRUE(second.askRunningInstance());
    EXPECT_TRUE(waitFor([&] { return opens == 1; })) << "the running copy was not asked";
    SingleInstance third(name);
    EXPECT_TRUE(third.askRunningInstance());
    EXPECT_TRUE(waitFor([&] { return opens == 2; }));
}

TEST(SingleInstance, ASocketLeftByAnEndedRunIsTakenOver)
{
    ensureQtApplication();
    TempDir dir;
    const QString name = QString::fromStdString((dir / "quorva.socket").string());
    {
        QFile left(name); // what a crashed run leaves: a file nobody answers on
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    }
    SingleInstance starting(name);
    EXPECT_FALSE(starting.askRunningInstance(300));
    int opens = 0;
    ASSERT_TRUE(starting.listen([&] { ++opens; }));
    EXPECT_TRUE(SingleInstance(name).askRunningInstance());
    EXPECT_TRUE(waitFor([&] { return opens == 1; }));
}

TEST(SingleInstance, TheNameBelongsToTheDisplay)
{
    ensureQtApplication();
    const QByteArray before = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":7.0");
    const QString seven = SingleInstance::defaultName();
    qputenv("DISPLAY", ":8");
    const QString eight = SingleInstance::defaultName();
    if (before.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", before);
    EXPECT_NE(seven, eight);
    EXPECT_TRUE(seven.endsWith("/quorva-_7_0.socket")) << seven.toStdString();
}

} // namespace
} // namespace quorva::test
