#pragma once

// Sharing a guide as PDF on Linux: there is no share picker, so the PDF is
// written into a private temporary folder (0700), and the share window
// offers what can be done with it (copy it, show it in the file manager,
// open it); nothing is opened that the user did not choose.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorva {

class GuideDocument;
class UserDefaults;

// What the desktop does with a shared file or a stored link.
class DesktopHandoff {
public:
    virtual ~DesktopHandoff() = default;
    virtual bool openFile(const std::filesystem::path& file) = 0;
    // Shows the file selected in the file manager (FileManager1 ShowItems).
    // Never waits for the file manager: true when the request could be sent.
    virtual bool revealFile(const std::filesystem::path& file) = 0;
    // Opens an address in the browser; refuses anything but https.
    virtual bool openWebAddress(const std::string& url) = 0;
};

// The desktop through Qt: QDesktopServices and the session bus.
std::unique_ptr<DesktopHandoff> makeQtDesktopHandoff();

// True for an https address with a host (the only kind stored links are opened as).
bool isOpenableWebAddress(const std::string& url);

// The folder under which each share gets its own private folder.
std::filesystem::path sharedPDFRoot();

// Writes the guide as "<safe title>.pdf" into a new private folder and
// answers the file; throws when the folder or the file can't be written.
std::filesystem::path writeGuidePDFForSharing(GuideDocument& document, const UserDefaults& defaults);

// Removes share folders older than `age` (every share makes a new one).
void removeOldSharedPDFs(std::chrono::seconds age = std::chrono::hours(24));

// Writes the PDF to share (old shares are removed first); throws with the
// message the user reads.
std::filesystem::path shareGuideAsPDF(GuideDocument& document, const UserDefaults& defaults);

// The same without making the interface thread wait: the guide as it is now
// is copied, the PDF is written by `executor` (the work pool when empty),
// and on the interface thread `done` gets the file, or nothing and the
// message the user reads. Steps drawn are reported to `progress` (0...1) on
// the interface thread. Once `cancel` holds, the drawing stops within a
// step, the share's folder is removed and `done` gets nothing and an empty
// message. The PDF appears under its name only when it is complete. Throws
// only when the guide can't be copied.
using ShareDone = std::function<void(std::optional<std::filesystem::path> file, const std::string& error)>;
void shareGuideAsPDFInBackground(GuideDocument& document, const UserDefaults& defaults, ShareDone done,
                                 std::function<void(std::function<void()>)> executor = {},
                                 std::function<void(double)> progress = {},
                                 std::shared_ptr<const std::atomic<bool>> cancel = {});

} // namespace quorva
