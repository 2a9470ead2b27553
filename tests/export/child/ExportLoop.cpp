// Exports one guide again and again, as pictures (a zip of guide.md and its
// pictures), as a PDF and as an HTML page in turn, until it is killed: the
// kills of the export test land in the middle of exports.
// Arguments: the recording folder, its identifier, the folder to export into.

#include "document/GuideDocument.h"
#include "export/ExportJobs.h"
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
    for (int n = 0;; ++n) {
        std::filesystem::path file;
        switch (n % 3) {
        case 0: file = quorva::writePDFOrImages({&document}, true, "Guide", argv[3], defaults); break;
        case 1: file = quorva::writePDFOrImages({&document}, false, "Guide", argv[3], defaults); break;
        default: file = quorva::writeHTML(document, "Guide", argv[3], defaults); break;
        }
        std::printf("%s\n", file.c_str());
        std::fflush(stdout);
    }
}
