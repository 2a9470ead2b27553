#pragma once

#include "model/Step.h"

#include <QImage>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

class GuideDocument;
class UserDefaults;

// One rendered step of an export: the guide's own step and its picture
// (none when its source picture is missing or unreadable).
struct RenderedStep {
    Step step;
    std::optional<QImage> image;
};

// A long export stopped by its Cancel.
class RenderCancelled : public std::runtime_error {
public:
    RenderCancelled() : std::runtime_error("The export was cancelled.") {}
};

// Watches the step pictures the writers below take, on the thread it is made
// on, while it lives: each picture taken reports (steps done, steps in all)
// to `progress`, and once `cancel` holds the next picture throws
// RenderCancelled instead. The innermost watch of a thread counts.
class RenderWatch {
public:
    using Progress = std::function<void(std::size_t done, std::size_t total)>;
    RenderWatch(Progress progress, const std::atomic<bool>* cancel);
    ~RenderWatch();
    RenderWatch(const RenderWatch&) = delete;
    RenderWatch& operator=(const RenderWatch&) = delete;

    // Throws RenderCancelled when the thread's watch was cancelled.
    static void check();
    // Reports a picture taken to the thread's watch.
    static void stepTaken(std::size_t done, std::size_t total);

private:
    Progress progress_;
    const std::atomic<bool>* cancel_;
    RenderWatch* outer_;
};

// One picture per step, in guide order, numbered from 1. Hidden areas are
// always covered (ScreenshotRenderer::exportedStep); without highlights they
// are all that is drawn. With `background`, pictures go on the backdrop of
// the stored editor settings when it is on. Called on the document's thread;
// the pictures are read and drawn in parallel on Qt's global thread pool.
std::vector<RenderedStep> renderStepImages(GuideDocument& document, int maxPixelWidth, bool fullResolution,
                                           bool background, bool highlights, const UserDefaults& defaults);

// A file or folder name made from a guide title: the characters / \ : ? % * |
// " < > and control characters become "-", spaces and tabs are trimmed,
// leading dots are dropped (no hidden names, no "." or ".."), overlong names
// are shortened; an empty result is "Quorva Guide".
std::string safeFileName(std::string_view title);

// What an export wrote.
struct ExportResult {
    std::filesystem::path path;              // the folder or file written
    std::vector<int> stepsWithoutPictures;   // 1-based numbers of steps whose picture was missing
};

// Writes a new folder named after the guide in `parent` (never reusing an
// existing one: "Title", "Title 2", ...) with "guide.md" and "step-NN.png"
// pictures, the texts escaped so that Markdown shows them as written. The
// folder is made complete under a hidden work name beside its place and then
// renamed into place, so no folder without its guide.md ever shows; work
// folders of exports cut off are removed first. Throws DocumentError when the
// folder, a picture or "guide.md" cannot be written (naming the file meant
// and its disk); a failed or cancelled export leaves nothing.
ExportResult exportMarkdownFolder(GuideDocument& document, const std::filesystem::path& parent,
                                  const UserDefaults& defaults);

// Removes from `parent` the work folders of Markdown exports whose writer has
// ended (cut off by a crash or a kill). Returns how many went; never throws.
std::size_t removeMarkdownExportLeftovers(const std::filesystem::path& parent);

// Writes the guide as a US Letter PDF (points), replacing `file` atomically.
// A step without a picture gets a placeholder box. Texts are laid out on the
// PDF writer's own device (72 dots per inch). The steps' pictures are drawn
// in parallel a few ahead while the pages are written in order. Throws
// DocumentError when the PDF cannot be made or written.
ExportResult writeGuidePDF(GuideDocument& document, const std::filesystem::path& file, const UserDefaults& defaults);

// "1 step", "2 steps".
std::string stepCountText(std::size_t count);
// "December 16, 2026" in local time.
std::string longDateText(Date date);

} // namespace quorva
