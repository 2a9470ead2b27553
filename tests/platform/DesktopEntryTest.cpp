#include "platform/X11Windows.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorva {
namespace {

// An applications folder of its own, and a desktop file beside it that no
// name given by another program may reach.
class DesktopEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        const std::string root = folder.path().toStdString();
        std::filesystem::create_directories(root + "/data/applications");
        write(root + "/data/applications/org.example.Calc.desktop", "[Desktop Entry]\nName=Calc\nExec=calc\n");
        write(root + "/data/outside.desktop", "[Desktop Entry]\nName=Outside\n");
        saveEnvironment("XDG_DATA_HOME", root + "/data");
        saveEnvironment("XDG_DATA_DIRS", root + "/none");
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    void saveEnvironment(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    QTemporaryDir folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(DesktopEntryTest, ApplicationIdNamesItsInstalledFileOnly)
{
    const struct {
        const char* id;
        std::optional<std::string> name; // none: no entry
    } cases[] = {
        {"org.example.Calc", "Calc"},
        {"org.example.Missing", std::nullopt},
        {"", std::nullopt},
        {"../outside", std::nullopt}, // a file beside the folder, reached through the id
        {"..", std::nullopt},
        {".hidden", std::nullopt},
        {"org.example.Calc/../../outside", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto entry = desktopEntryForApplicationID(c.id);
        ASSERT_EQ(entry.has_value(), c.name.has_value());
        if (entry) {
            EXPECT_EQ(entry->id, c.id);
            EXPECT_EQ(entry->name, c.name);
        }
    }
}

TEST_F(DesktopEntryTest, WindowClassNeverReachesOutsideTheApplicationsFolders)
{
    EXPECT_FALSE(desktopEntryForWindowClass("../outside", "../outside"));
    const auto calc = desktopEntryForWindowClass("calc", "org.example.Calc");
    ASSERT_TRUE(calc);
    EXPECT_EQ(calc->name, "Calc");
}

TEST_F(DesktopEntryTest, TerminalEmulatorsAreKnownByTheirCategories)
{
    const std::string apps = folder.path().toStdString() + "/data/applications/";
    write(apps + "qterminal.desktop", "[Desktop Entry]\nName=QTerminal\nCategories=Qt;System;TerminalEmulator;\n");
    write(apps + "org.example.Editor.desktop",
          "[Desktop Entry]\nName=Editor\nCategories=Utility;TextEditor;\n"
          "[Desktop Action Terminal]\nCategories=TerminalEmulator;\n");
    write(apps + "emulators.desktop", "[Desktop Entry]\nName=Emulators\nCategories=Game;TerminalEmulatorsPack;\n");
    EXPECT_TRUE(desktopEntryIsTerminalEmulator("qterminal"));
    EXPECT_FALSE(desktopEntryIsTerminalEmulator("org.example.Editor")) << "only the entry's own group counts";
    EXPECT_FALSE(desktopEntryIsTerminalEmulator("emulators")) << "a whole category, not part of one";
    EXPECT_FALSE(desktopEntryIsTerminalEmulator("org.example.Calc"));
    EXPECT_FALSE(desktopEntryIsTerminalEmulator("../outside"));
}

} // namespace
} // namespace quorva
