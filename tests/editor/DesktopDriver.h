#pragma once

// Driving real windows on the X display with xdotool (pointer and keys
// through XTest). Tests that use it skip without a display or xdotool.

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/Xdotool.h"

#include <cstdlib>

namespace quorva::test {

// The test's windows go on answering while xdotool works.
inline bool xdotool(const QStringList& arguments)
{
    return runXdotoolServingEvents(arguments);
}

template <typename Condition>
bool waitFor(Condition condition, int milliseconds = 60000)
{
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (condition())
            return true;
        QTest::qWait(20);
    }
    return condition();
}

inline QString num(int value)
{
    return QString::number(value);
}

class DesktopDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "no X display (run under desktop-run)";
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
    }

    // Moves the pointer onto a widget point and clicks.
    void click(QWidget* widget, QPoint at)
    {
        ASSERT_TRUE(widget);
        const QPoint g = widget->mapToGlobal(at);
        ASSERT_TRUE(xdotool({"mousemove", "--sync", num(g.x()), num(g.y()), "click", "1"}));
        QTest::qWait(150);
    }
    void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        click(widget, widget->rect().center());
    }

    // Presses at `from`, moves in steps to `to` and releases, all on `widget`.
    void drag(QWidget* widget, QPointF from, QPointF to, int steps = 6)
    {
        ASSERT_TRUE(widget);
        const QPoint a = widget->mapToGlobal(from.toPoint());
        const QPoint b = widget->mapToGlobal(to.toPoint());
        ASSERT_TRUE(xdotool({"mousemove", "--sync", num(a.x()), num(a.y())}));
        QTest::qWait(60);
        ASSERT_TRUE(xdotool({"mousedown", "1"}));
        QTest::qWait(60);
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = a + (b - a) * i / steps;
            ASSERT_TRUE(xdotool({"mousemove", "--sync", num(p.x()), num(p.y())}));
            QTest::qWait(30);
        }
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        QTest::qWait(150);
    }

    void keys(const QStringList& combos)
    {
        for (const auto& combo : combos) {
            ASSERT_TRUE(xdotool({"key", "--clearmodifiers", combo}));
            QTest::qWait(120);
        }
    }
};

} // namespace quorva::test
