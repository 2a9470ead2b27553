// Exports one guide as a Markdown folder again and again until it is killed:
// the kills of the Markdown export test land in the middle of exports.
// Arguments: the recording folder, its identifier, the folder to export into.

#include "document/GuideDocument.h"
#include "document/PageWriters.h"
#include "model/UserDefaults.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 4)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const auto id = quorva::Uuid::fromString(argv[2]);
    if (!id)
        return 2;
    const quorva::UserDefaults defaults = quorva::UserDefaults::inMemory();
    quorva::GuideDocument document(*id, argv[1]);
    for (;;) {
        const auto result = quorva::exportMarkdownFolder(document, argv[3], defaults);
        std::printf("%s\n", result.path.c_str());
        std::fflush(stdout);
    }
}
