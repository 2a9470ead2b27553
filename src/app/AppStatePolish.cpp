// Polishing: the queue, the request, and applying each result.

#include "app/AppState.h"

#include "app/PolishRules.h"
#include "document/GuideDocument.h"
#include "model/Logger.h"
#include "model/SharedJsonCoders.h"
#include "model/UserDefaults.h"

namespace quorva {

namespace {
const Logger& appStatePolishLog()
{
    static const Logger logger("LanguageModel");
    return logger;
}
} // namespace

void AppState::polishNextQueued()
{
    if (polishingSessionID_ || polishQueue_.empty())
        return;
    const Uuid next = polishQueue_.front();
    polishQueue_.pop_front();
    requestPolish(next);
}

void AppState::requestPolish(const Uuid& sessionID)
{
    ModelServices& models = *deps_.models;
    const auto modelFolder = models.languageEnabled() && models.languageReady() ? models.languageFolder() : std::nullopt;
    if (!modelFolder) {
        // Whatever waits in the queue cannot run either; let it drain.
        polishNextQueued();
        return;
    }
    // A guide being generated is polished once it is built (the generation
    // asks then); polishing the old one now would race the pipeline's write.
    if (generatingSessionID_ == sessionID) {
        std::erase(polishQueue_, sessionID);
        polishNextQueued();
        return;
    }
    if (polishingSessionID_) {
        if (std::find(polishQueue_.begin(), polishQueue_.end(), sessionID) == polishQueue_.end())
            polishQueue_.push_back(sessionID);
        return;
    }
    const auto folder = folderFor(sessionID);
    std::optional<Guide> guide;
    if (document_ && document_->sessionID() == sessionID) {
        guide = document_->guide();
    } else {
        try {
            guide = sharedJSONDecoder().read<Guide>(folder / RecordingFiles::guide);
        } catch (const std::exception&) {
        }
    }
    if (!guide) {
        polishNextQueued();
        return;
    }
    StepPolisher::Request request = makePolishRequest(*guide);
    request.debugDirectory = folder;
    request.hideSignInDetails = defaults_.boolValue("privacy.hideSignInDetails").value_or(true);
    if (request.jobs.empty()) {
        polishNextQueued();
        return;
    }
    if (models.physicalMemory() < kLargeMemory) {
        ModelServices* m = &models;
        runtime_.background([m] { m->unloadSpeechIfIdle(); });
    }
    set(polishingSessionID_, std::optional<Uuid>(sessionID), Field::polishingSessionID);
    std::weak_ptr<bool> alive = alive_;
    deps_.polish->start(
        std::move(request), *modelFolder,
        [this, alive, sessionID](const StepPolisher::Event& event) {
            if (alive.lock())
                applyPolishEvent(event, sessionID);
        },
        [this, alive, sessionID](std::optional<std::string> failure) {
            if (alive.lock())
                finishPolish(sessionID, std::move(failure));
        });
}

void AppState::finishPolish(const Uuid& sessionID, std::optional<std::string> failure)
{
    if (failure)
        appStatePolishLog().error("Polishing failed: {}", *failure);
    set(polishingSessionID_, std::optional<Uuid>(), Field::polishingSessionID);
    if (document_)
        document_->save();
    reloadSessions();
    // The generation that waited for this polish takes its turn.
    if (generationAwaitsPolish_ && generatingSessionID_ == sessionID) {
        generationAwaitsPolish_ = false;
        runGeneration(sessionID, folderFor(sessionID));
    }
    polishNextQueued();
}

void AppState::applyPolishEvent(const StepPolisher::Event& event, const Uuid& sessionID)
{
    // The guide is being generated afresh: the old one's texts are dropped.
    if (generatingSessionID_ == sessionID)
        return;
    if (auto generated = generatedGuides_.find(sessionID); generated != generatedGuides_.end())
        applyPolishOutcome(event, generated->second);
    if (document_ && document_->sessionID() == sessionID) {
        Guide guide = document_->guide();
        if (applyPolishOutcome(event, guide)) {
            document_->setGuide(std::move(guide));
            document_->markDirty();
        }
        return;
    }
    const auto file = folderFor(sessionID) / RecordingFiles::guide;
    Guide guide;
    try {
        guide = sharedJSONDecoder().read<Guide>(file);
    } catch (const std::exception&) {
        return;
    }
    if (!applyPolishOutcome(event, guide))
        return;
    try {
        sharedJSONEncoder().write(guide, file);
    } catch (const std::exception&) {
        return;
    }
    if (std::holds_alternative<StepPolisher::GuideTitleEvent>(event))
        reloadSessions();
}

} // namespace quorva
