#pragma once

// A program run in a real sandbox, made as Flatpak makes one, with
// bubblewrap: a root of its own (the system's /usr and /etc, the test's
// /tmp, the program's folder, /run where there is one), its own process
// numbering and a ".flatpak-info" at its root naming the application id.
// Flatpak runs the proxy of a sandboxed application's bus connections in a
// sandbox of its own that names the same application: so can a test.

#include "support/TempDir.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <string>

namespace quorva::test {

inline bool hasBubblewrap()
{
    return !QStandardPaths::findExecutable("bwrap").isEmpty();
}

// The bwrap command line (program first) that runs `program` with
// `arguments` in a sandbox of application `appID`; its info file is
// written into `folder`.
inline QStringList flatpakStyleSandbox(const std::filesystem::path& folder, const std::string& appID,
                                       const QString& program, const QStringList& arguments = {})
{
    const std::filesystem::path info = folder / "flatpak-info";
    writeText(info, "[Application]\nname=" + appID + "\nruntime=runtime/org.example.Platform/x86_64/1\n\n"
                    "[Instance]\ninstance-id=1\n");
    const QString programFolder = QFileInfo(program).absolutePath();
    QStringList command{"bwrap",
                        "--unshare-pid",
                        "--die-with-parent",
                        "--tmpfs", "/",
                        "--ro-bind", "/usr", "/usr",
                        "--symlink", "usr/lib", "/lib",
                        "--symlink", "usr/lib64", "/lib64",
                        "--symlink", "usr/bin", "/bin",
                        "--symlink", "usr/sbin", "/sbin",
                        "--ro-bind", "/etc", "/etc",
                        "--ro-bind-try", "/var", "/var",
                        "--bind", "/tmp", "/tmp",
                        "--bind-try", "/run", "/run",
                        "--proc", "/proc",
                        "--dev", "/dev",
                        "--ro-bind", programFolder, programFolder,
                        "--ro-bind", QString::fromStdString(info.string()), "/.flatpak-info",
                        "--",
                        program};
    command += arguments;
    return command;
}

} // namespace quorva::test
