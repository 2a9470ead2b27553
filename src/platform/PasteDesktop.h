#pragma once

// What pasting into another application needs of the desktop: the window in
// front, the keyboard (held modifiers, a synthesised paste keystroke) and the
// clipboard with a watch on who asks for what we put there. Main thread only.

#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorva {

// The active top-level window and the process that owns it (none when the
// window does not say).
struct FrontWindow {
    std::uint32_t window = 0;
    std::optional<std::int64_t> processID;
    friend bool operator==(const FrontWindow&, const FrontWindow&) = default;
};

class PasteDesktop {
public:
    virtual ~PasteDesktop() = default;
    // Whether keystrokes can be synthesised here at all.
    virtual bool canPostKeys() = 0;
    // Whether any of Shift, Ctrl, Alt or Super is held down now.
    virtual bool modifiersHeld() = 0;
    virtual std::optional<FrontWindow> frontWindow() = 0;
    // One press and release of Ctrl+V, as the application in front receives it.
    virtual void postPasteKeystroke() = 0;
};

// Clipboard contents as plain data: MIME formats with their bytes, in order,
// plus an optional decoded picture that is offered in every picture format
// the reader asks for (used only when no raw format of that name is present).
struct ClipboardContent {
    std::vector<std::pair<std::string, std::string>> formats;
    QImage image;

    bool empty() const { return formats.empty() && image.isNull(); }
    const std::string* data(const std::string& format) const
    {
        for (const auto& [name, bytes] : formats)
            if (name == format)
                return &bytes;
        return nullptr;
    }
};

class PasteClipboard {
public:
    virtual ~PasteClipboard() = default;
    // What `read` answers: a copy of what the clipboard holds (empty when
    // nothing), or none with the reason when its holder did not hand it over.
    using ReadDone = std::function<void(std::optional<ClipboardContent> copy, std::string problem)>;
    // Copies what the clipboard holds now. The holder may be another
    // application that answers slowly or never: the copy is made away from
    // this thread, within a deadline, and `done` hears of it on this thread
    // (inline when no other application is asked).
    virtual void read(ReadDone done) = 0;
    // Takes the clipboard with `content`; empty content clears it.
    virtual void write(const ClipboardContent& content) = 0;
    // How many times the application that owns `window` (the same X
    // client) asked for the data of what this application wrote; requests
    // for the format list alone, and those of other applications such as a
    // clipboard manager, are not counted.
    virtual std::uint64_t dataRequests(std::uint32_t window) = 0;
};

} // namespace quorva
