#pragma once

// A Firefox ESR profile for the desktop tests: it asks nothing at its first
// start (no default-browser question, no welcome page, no data-reporting
// notice, no saved-password offer) and updates nothing.

#include <QDir>
#include <QFile>
#include <QString>

namespace quorva::test {

// Writes the profile's settings into `folder` (made if missing); false when it can't.
inline bool writeQuietFirefoxProfile(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile prefs(folder + "/user.js");
    if (!prefs.open(QIODevice::WriteOnly))
        return false;
    prefs.write(R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("app.update.enabled", false);
user_pref("signon.rememberSignons", false);
)");
    return prefs.flush();
}

} // namespace quorva::test
