// Installs the application's icon in the freedesktop icon theme sizes and
// its .desktop file for the current user, so the desktop shows Quorva with
// its mark. Usage: quorva-desktop-entry --program <path of the quorva
// executable> [--data-home <folder>] (default $XDG_DATA_HOME, else
// ~/.local/share).

#include "setup/QuorvaMark.h"

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    std::filesystem::path program;
    std::filesystem::path dataHome;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--program")
            program = argv[i + 1];
        else if (option == "--data-home")
            dataHome = argv[i + 1];
    }
    if (program.empty() || !program.is_absolute()) {
        std::cerr << "quorva-desktop-entry: --program needs the absolute path of the quorva executable\n";
        return 2;
    }
    if (dataHome.empty()) {
        if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
            dataHome = xdg;
        else if (const char* home = std::getenv("HOME"); home && *home)
            dataHome = std::filesystem::path(home) / ".local/share";
        else {
            std::cerr << "quorva-desktop-entry: no data folder (set XDG_DATA_HOME or HOME)\n";
            return 2;
        }
    }
    // Drawing needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    try {
        quorva::installDesktopEntry(dataHome, program);
    } catch (const std::exception& error) {
        std::cerr << "quorva-desktop-entry: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
