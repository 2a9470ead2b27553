#include "app/ScreenReadingWhileRecording.h"

#include "generation/RecordingScreenText.h"
#include "generation/ScreenReaderProcess.h"
#include "model/PrivateField.h"

namespace quorva {

FrameObserverFactory ScreenReadingWhileRecording::factory(std::function<bool()> hide)
{
    return [hide = std::move(hide)](const std::filesystem::path& folder, int fingerprintWidth,
                                    int fingerprintHeight) -> std::shared_ptr<FrameObserver> {
        if (!(hide ? hide() : hideSignInDetails()))
            return nullptr;
        // In a process of its own: see ScreenReaderProcess.h.
        RecordingScreenText::Options options;
        options.readerCommand = thisProgramAsScreenReader();
        auto reading = std::make_shared<RecordingScreenText>(folder, fingerprintWidth, fingerprintHeight, options);
        RecordingScreenText::publish(reading);
        return std::make_shared<ScreenReadingWhileRecording>(std::move(reading));
    };
}

ScreenReadingWhileRecording::ScreenReadingWhileRecording(std::shared_ptr<RecordingScreenText> reading)
    : reading_(std::move(reading))
{
}

void ScreenReadingWhileRecording::frameWritten(const FrameRecord& frame, const std::vector<std::uint8_t>& fingerprint)
{
    reading_->frameWritten(frame, fingerprint);
}

void ScreenReadingWhileRecording::inputAt(double time)
{
    reading_->pressedAt(time);
}

void ScreenReadingWhileRecording::recordingStopped()
{
    reading_->recordingStopped();
}

void ScreenReadingWhileRecording::recordingAbandoned()
{
    reading_->recordingStopped();
    RecordingScreenText::discard(reading_->folder());
}

} // namespace quorva
