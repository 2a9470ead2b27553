// Exports one guide once, or saves it, and tells what came of it on its
// standard output: "written <file>" or "failed <the message a person reads>".
// The full-disk test runs it where the disk is full.
// Arguments: pdf | images | html | gif | video | markdown | save, the
// recording folder, its identifier, the folder to export into.

#include "document/GuideDocument.h"
#include "document/PageWriters.h"
#include "export/ExportJobs.h"
#include "model/UserDefaults.h"

#include <QGuiApplication>

#include <cstdio>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 5)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const std::string what = argv[1];
    const auto id = quorva::Uuid::fromString(argv[3]);
    if (!id)
        return 2;
    const std::filesystem::path folder = argv[4];
    quorva::UserDefaults defaults = quorva::UserDefaults::inMemory();
    quorva::GuideDocument document(*id, argv[2]);
    std::string answer;
    try {
        std::filesystem::path file;
        if (what == "pdf" || what == "images") {
            file = quorva::writePDFOrImages({&document}, what == "images", "Guide", folder, defaults);
        } else if (what == "html") {
            file = quorva::writeHTML(document, "Guide", folder, defaults);
        } else if (what == "gif") {
            file = quorva::writeGIF(quorva::prepareGIF(document, quorva::MotionSettings::read(defaults), defaults),
                                    "Guide", folder, {}, nullptr);
        } else if (what == "video") {
            file = quorva::writeVideo(
                quorva::prepareVideo(document, quorva::MotionSettings::read(defaults), false), "Guide", folder, {},
                nullptr);
        } else if (what == "markdown") {
            file = quorva::exportMarkdownFolder(document, folder, defaults).path;
        } else if (what == "save") {
            QObject::connect(&document, &quorva::GuideDocument::saveFailed,
                             [&answer](const QString& text) { answer = "failed " + text.toStdString(); });
            quorva::Guide guide = document.guide();
            guide.title += " (changed)";
            document.setGuide(guide);
            document.markDirty(); // as the editor does after a change
            if (document.save())
                answer = "written guide.json";
        } else {
            return 2;
        }
        if (answer.empty())
            answer = "written " + file.string();
    } catch (const std::exception& error) {
        answer = "failed " + quorva::describeExportFailure(error);
    }
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    return 0;
}
