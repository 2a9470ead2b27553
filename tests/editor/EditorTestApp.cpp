// One widget application for every editor test, made before any test runs:
// on the X display when there is one (the desktop test drives real windows
// there), else off screen.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class EditorApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (QCoreApplication::instance())
            return;
        const char* display = std::getenv("DISPLAY");
        qputenv("QT_QPA_PLATFORM", display && *display ? "xcb" : "offscreen");
        static int argc = 1;
        static char name[] = "quorva_editor_tests";
        static char* argv[] = {name, nullptr};
        // Never destroyed: tearing it down from the exit handlers crashes.
        new QApplication(argc, argv);
    }
};

[[maybe_unused]] const auto* const application = ::testing::AddGlobalTestEnvironment(new EditorApplication);

} // namespace
