#pragma once

// Running xdotool from a test that owns windows on the same display.
//
// The test's own event loop keeps turning while xdotool works: a window of
// the test may have to answer the X server (a popup's grab, a drag, a
// selection) before the input xdotool sends can be delivered, and timers the
// test set keep firing.
//
// `mousemove --sync X Y` waits until the pointer has left where it was, and
// gives up only after some 15 s, so a move onto the point the pointer already
// rests on (a repeated click, a test run again on the same desktop) would
// stall; such a move is sent without --sync (it has nothing to wait for).
//
// `search --sync` stops with nothing found when a window goes away while it
// looks; it is asked again until it finds a window or the deadline passes.

#include <QPoint>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorva::test {

struct XdotoolOptions {
    // The environment xdotool runs in; the test's own when empty.
    std::optional<QProcessEnvironment> environment;
    // How long xdotool may take before it counts as failed.
    int deadlineMs = 60000;
};

// Runs xdotool with `arguments`, serving the caller's events until it ends.
// True when it ended by itself with status 0; its standard output goes to
// `output` when given.
bool runXdotoolServingEvents(const QStringList& arguments, QString* output = nullptr,
                             const XdotoolOptions& options = {});

// `arguments` with --sync taken off each absolute `mousemove --sync X Y`
// whose target is where the pointer already is: `pointer` at the start, and
// after that the target of the previous absolute move. A move of another
// form leaves the pointer's place unknown, and later moves keep their --sync.
QStringList xdotoolArgumentsWithoutIdleSync(const QStringList& arguments, std::optional<QPoint> pointer);

// Where the pointer is on the display, as xdotool reads it.
std::optional<QPoint> xdotoolPointer(const XdotoolOptions& options = {});

} // namespace quorva::test
