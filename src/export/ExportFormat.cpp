#include "export/ExportFormat.h"

namespace quorva {

namespace {

struct FormatInfo {
    const char* raw;
    const char* title;
    const char* summary;
    const char* badge;
    double r, g, b;
    bool available;
    bool isNew;
    ExportFormatGroup group;
};

using G = ExportFormatGroup;

// In catalogue order.
const FormatInfo kFormats[] = {
    {"pdf", "PDF document", "One step-by-step document, ready to print or send.", "PDF", 0.85, 0.23, 0.17, true,
     false, G::main},
    {"images", "Images", "A PNG for every step with its highlights, in one archive.", "PNG", 0.05, 0.49, 0.40, true,
     false, G::main},
    {"gif", "GIF animation", "Steps or the whole recording as a looping GIF. Great for chat and bug reports.", "GIF",
     0.42, 0.31, 0.85, true, true, G::main},
    {"video", "Video walkthrough",
     "Small MP4 of the recording with clicks, circles, step labels and your narration.", "MP4", 0.76, 0.25, 0.05,
     true, true, G::main},
    {"word", "Word document", "Editable .docx with each step\u2019s title, text and image.", "DOC", 0.17, 0.37, 0.69,
     false, false, G::documents},
    {"powerPoint", "PowerPoint", "One slide per step. Easy to edit and present.", "PPT", 0.76, 0.34, 0.10, false,
     false, G::documents},
    {"keynote", "Keynote", "One slide per step, ready to present.", "KEY", 0.12, 0.50, 0.84, false, false,
     G::documents},
    {"handout", "Printable handout", "Compact two-column layout for quick-reference sheets.", "PDF", 0.56, 0.23,
     0.72, false, false, G::documents},
    {"html", "HTML page", "One .html file with every step and screenshot inside. Opens in any browser.", "HTML",
     0.88, 0.42, 0.11, true, true, G::main},
    {"markdown", "Markdown", "A .md file plus an images folder, for docs and READMEs.", "MD", 0.29, 0.29, 0.32,
     false, false, G::web},
    {"json", "JSON", "Structured steps and images to feed your own tools.", "JSON", 0.48, 0.35, 0.66, false, false,
     G::web},
    {"richText", "Copy as rich text", "Paste straight into Notion, Confluence, Docs or email.", "COPY", 0.23, 0.49,
     0.27, false, false, G::web},
    {"scorm", "SCORM package", "Upload to any LMS as a trackable SCORM 1.2 course.", "SCORM", 0.23, 0.28, 0.78,
     false, true, G::training},
    {"tutorial", "Interactive tutorial", "Click-along HTML where viewers do each step themselves.", "HTML", 0.05,
     0.49, 0.54, false, false, G::training},
};

const FormatInfo& info(ExportFormat format)
{
    return kFormats[static_cast<int>(format)];
}

} // namespace

std::string rawValue(ExportFormat format) { return info(format).raw; }

std::optional<ExportFormat> exportFormatFromRawValue(std::string_view text)
{
    for (ExportFormat format : kAllExportFormats)
        if (text == info(format).raw)
            return format;
    return std::nullopt;
}

std::string formatTitle(ExportFormat format) { return info(format).title; }
std::string formatSummary(ExportFormat format) { return info(format).summary; }
std::string formatBadge(ExportFormat format) { return info(format).badge; }

QColor formatColor(ExportFormat format)
{
    const FormatInfo& i = info(format);
    return QColor::fromRgbF(float(i.r), float(i.g), float(i.b), 1.0f);
}

bool formatIsAvailable(ExportFormat format) { return info(format).available; }
bool formatIsNew(ExportFormat format) { return info(format).isNew; }
ExportFormatGroup formatGroup(ExportFormat format) { return info(format).group; }

std::string rawValue(ExportFormatGroup group)
{
    switch (group) {
    case ExportFormatGroup::main: return "Export";
    case ExportFormatGroup::documents: return "Documents";
    case ExportFormatGroup::web: return "Web & code";
    case ExportFormatGroup::training: return "Training";
    }
    return {};
}

std::optional<ExportFormatGroup> exportFormatGroupFromRawValue(std::string_view text)
{
    for (ExportFormatGroup group : kAllExportFormatGroups)
        if (text == rawValue(group))
            return group;
    return std::nullopt;
}

std::vector<ExportFormat> formats(ExportFormatGroup group)
{
    std::vector<ExportFormat> list;
    for (ExportFormat format : kAllExportFormats)
        if (formatGroup(format) == group && formatIsOfferedHere(format))
            list.push_back(format);
    return list;
}

bool formatIsOfferedHere(ExportFormat format)
{
    // Keynote doesn't exist on Linux: its card isn't shown (the stored name
    // still reads back).
    return format != ExportFormat::keynote;
}

} // namespace quorva
