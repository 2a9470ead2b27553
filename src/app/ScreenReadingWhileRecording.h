#pragma once

#include "capture/ScreenRecorder.h"

#include <functional>
#include <memory>

namespace quorva {

class RecordingScreenText;

// The reading of a recording's screens while it is recorded, as the
// application wires it: the text is read only for hiding sign-in details, so
// only when they are hidden, and what was read goes to the generation of the
// recording's folder (RecordingScreenText::take). The reading runs this
// program again as its reading process: its main hands the process over to
// runScreenReader when given kReadScreensArgument.
class ScreenReadingWhileRecording final : public FrameObserver {
public:
    // `hideSignInDetails` is asked as each recording starts; none asks the
    // user's setting.
    static FrameObserverFactory factory(std::function<bool()> hideSignInDetails = {});

    explicit ScreenReadingWhileRecording(std::shared_ptr<RecordingScreenText> reading);

    void frameWritten(const FrameRecord& frame, const std::vector<std::uint8_t>& fingerprint) override;
    void inputAt(double time) override;
    void recordingStopped() override;
    void recordingAbandoned() override;

private:
    std::shared_ptr<RecordingScreenText> reading_;
};

} // namespace quorva
