#pragma once

// How the desktop tests start Chromium on a page of their own.

#include <QString>
#include <QStringList>

namespace quorva::test {

// Chromium's arguments for the page at `address`: its pages described over
// the accessibility bus, a profile of its own in `profile`, no sandbox (the
// tests may run as root), no GPU, none of the background connections a
// closed network refuses, its window at the screen's corner.
inline QStringList chromiumPageArguments(const QString& profile, const QString& address)
{
    return {"--force-renderer-accessibility", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--disable-dev-shm-usage", "--password-store=basic", "--user-data-dir=" + profile,
            "--window-position=0,0", "--window-size=1000,700", address};
}

} // namespace quorva::test
