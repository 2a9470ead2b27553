#pragma once

// The catalogue of export formats the export sheet offers: fourteen formats
// in four groups, five of which can be exported today.

#include <QColor>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

enum class ExportFormat {
    pdf, images, gif, video, word, powerPoint, keynote, handout, html, markdown, json, richText, scorm, tutorial
};

enum class ExportFormatGroup { main, documents, web, training };

inline constexpr std::array<ExportFormat, 14> kAllExportFormats = {
    ExportFormat::pdf,     ExportFormat::images,   ExportFormat::gif,     ExportFormat::video,
    ExportFormat::word,    ExportFormat::powerPoint, ExportFormat::keynote, ExportFormat::handout,
    ExportFormat::html,    ExportFormat::markdown, ExportFormat::json,    ExportFormat::richText,
    ExportFormat::scorm,   ExportFormat::tutorial};

inline constexpr std::array<ExportFormatGroup, 4> kAllExportFormatGroups = {
    ExportFormatGroup::main, ExportFormatGroup::documents, ExportFormatGroup::web, ExportFormatGroup::training};

// The stored name ("pdf", "powerPoint", ...); also what published-guide records hold.
std::string rawValue(ExportFormat format);
// Exact, case-sensitive match of a stored name; nothing for any other text.
std::optional<ExportFormat> exportFormatFromRawValue(std::string_view text);

std::string formatTitle(ExportFormat format);
std::string formatSummary(ExportFormat format);
std::string formatBadge(ExportFormat format);
QColor formatColor(ExportFormat format);
bool formatIsAvailable(ExportFormat format);
bool formatIsNew(ExportFormat format);
ExportFormatGroup formatGroup(ExportFormat format);

// The section title ("Export", "Documents", "Web & code", "Training").
std::string rawValue(ExportFormatGroup group);
std::optional<ExportFormatGroup> exportFormatGroupFromRawValue(std::string_view text);
// Whether the sheet offers the format on this system (not Keynote).
bool formatIsOfferedHere(ExportFormat format);
// The formats of one group this system offers, in catalogue order.
std::vector<ExportFormat> formats(ExportFormatGroup group);

} // namespace quorva
