#pragma once

// What the editor asks of the application: its commands go to the
// application state through these calls (set by the application's wiring;
// an unset call does nothing).

#include "model/ModelsState.h"
#include "model/SessionStore.h"
#include "model/Uuid.h"
#include "ondevice/SpeechEngine.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorva {

class Dictation;
class GuideDocument;

struct EditorHost {
    std::function<void()> closeEditor;
    std::function<void(GuideDocument&)> copyForMarkdown;
    std::function<void(GuideDocument&)> copyMarkdownText;
    std::function<void(const Uuid&)> requestExport;
    // Whether the guide has a published copy in the cloud, and taking it
    // down (in the background; `done` hears the message of a failure, on
    // the interface thread).
    std::function<bool(const Uuid&)> isPublished;
    std::function<void(const Uuid&, std::function<void(std::optional<std::string> error)> done)> unpublish;
    std::function<void(const Uuid&)> generateGuide;
    std::function<void(const Uuid&)> captureNewShot;
    std::function<void(const std::string& title, const std::string& message)> showAlert;
    std::function<void()> showHelp;
    // Screen recording allowed, idle and not working.
    std::function<bool()> canCaptureNewShot;
    std::function<std::optional<std::string>()> captureStatus;
    std::function<std::optional<Uuid>()> generatingSessionID;
    std::function<double()> generationProgress;
    std::function<std::string()> generationMessage;
    // Makes the screen's dictation object (none: the screen has none).
    std::function<std::unique_ptr<Dictation>()> makeDictation;
    // Where the speech model lies once it is ready; none while it is missing
    // or still downloading.
    std::function<std::optional<SpeechModelLocation>()> speechModelLocation;
    // Starts loading the speech model when it is ready, without waiting.
    std::function<void()> warmUpSpeechModel;
    // The on-device models' state: the note on a guide made without the
    // speech model tells it as the other surfaces do.
    std::function<ModelsState()> modelsState;
    // The folder that holds one folder per recording.
    std::function<std::filesystem::path()> sessionsRoot;
};

} // namespace quorva
