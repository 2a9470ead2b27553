// Guide generation, its progress, and regeneration once the speech model is ready.

#include "app/AppState.h"

#include "app/CoalescedProgress.h"
#include "app/PolishRules.h"
#include "document/GuideDocument.h"
#include "model/Logger.h"
#include "model/SharedJsonCoders.h"
#include "model/UnicodeText.h"

#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace quorva {

namespace {

const Logger& generationLog()
{
    static const Logger logger("LanguageModel");
    return logger;
}

// The copies of damaged guides kept in `folder` ("guide.json.corrupt", "-2"...).
std::set<std::filesystem::path> keptGuideCopies(const std::filesystem::path& folder)
{
    const std::string prefix = std::string(RecordingFiles::guide) + ".corrupt";
    std::set<std::filesystem::path> copies;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(prefix))
            copies.insert(it->path());
    return copies;
}

// The title the user gave the guide in `folder`, which a new guide keeps:
// one that differs from the title generation wrote. A guide without that
// record (written by an older version) or one that can't be read gives none.
std::optional<std::string> userGivenTitle(const std::filesystem::path& folder)
{
    try {
        const Guide guide = sharedJSONDecoder().read<Guide>(folder / RecordingFiles::guide);
        if (guide.templateTitle && guide.title != *guide.templateTitle && !text::trimmed(guide.title).empty())
            return guide.title;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Gives the guide just written in `folder` the title the user had given the
// one it replaced. The title generation wrote stays its template, so a
// later polish leaves the user's title alone.
void keepUserGivenTitle(const std::filesystem::path& folder, const std::string& title)
{
    const auto file = folder / RecordingFiles::guide;
    Guide guide = sharedJSONDecoder().read<Guide>(file);
    if (guide.title == title)
        return;
    guide.title = title;
    sharedJSONEncoder().write(guide, file);
}

// Creates or removes the mark of a generation under way; failures are ignored
// (an empty file takes no space; a mark that stays only means one more run).
void markGeneration(const std::filesystem::path& folder, bool underWay)
{
    const auto marker = folder / RecordingFiles::generatingMarker;
    if (!underWay) {
        std::error_code ec;
        std::filesystem::remove(marker, ec);
        return;
    }
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

void AppState::generateGuide(Uuid sessionID)
{
    if (generatingSessionID_)
        return;
    set(generatingSessionID_, std::optional<Uuid>(sessionID), Field::generatingSessionID);
    set(generationProgress_, 0.0, Field::generationProgress);
    set(generationMessage_, std::string("Analyzing the recording…"), Field::generationMessage);
    if (document_ && document_->sessionID() == sessionID)
        setDocument(nullptr);
    const auto folder = folderFor(sessionID);
    // Marked until the generation ends: one cut off is taken up again at the next start.
    markGeneration(folder, true);
    ModelServices& models = *deps_.models;
    if (models.languageEnabled() && models.languageReady() && models.physicalMemory() >= kLargeMemory) {
        if (auto languageFolder = models.languageFolder()) {
            // The warm-up's failure is logged and otherwise ignored; the store
            // then stops calling the folder ready.
            ModelServices* m = &models;
            AppRuntime* runtime = &runtime_;
            std::weak_ptr<bool> alive = alive_;
            runtime_.background([m, runtime, alive, f = *languageFolder] {
                std::string failure;
                try {
                    m->preloadLanguage(f);
                    return;
                } catch (const std::exception& error) {
                    failure = error.what();
                } catch (...) {
                    failure = "unknown failure";
                }
                generationLog().error("Language model warm-up failed: {}", failure);
                runtime->post([m, alive, f, failure] {
                    if (alive.lock())
                        m->languageLoadFailed(f, failure);
                });
            });
        }
    }
    // The guide's polish writes its file on the main thread while the
    // pipeline writes it from a worker: the build starts once the polish of
    // the same guide has finished, so the new guide is never overwritten by
    // the old polished one.
    if (polishingSessionID_ == sessionID) {
        generationAwaitsPolish_ = true;
        return;
    }
    runGeneration(sessionID, folder);
}

void AppState::runGeneration(const Uuid& sessionID, const std::filesystem::path& folder)
{
    const auto speech = deps_.models->speechReady() ? deps_.models->speechLocation() : std::nullopt;
    GenerationDriver* driver = deps_.generation;
    AppRuntime* runtime = &runtime_;
    std::weak_ptr<bool> alive = alive_;
    // The relay: reports reach the state on the main thread, coalesced while
    // one waits there, and are dropped once the state is gone.
    auto reports = CoalescedProgress::make(runtime_, [alive, this](const std::string& message, double fraction) {
        if (alive.lock())
            applyGenerationProgress(message, fraction);
    });
    GenerationProgress relay = [reports](const std::string& message, double fraction) {
        reports->report(message, fraction);
    };
    runtime_.background([=, this] {
        std::optional<std::string> failure;
        // A guide that can't be read is kept under a name of its own before
        // the new one is written: the user is told where it went.
        const auto copiesBefore = keptGuideCopies(folder);
        const auto title = userGivenTitle(folder);
        try {
            driver->build(folder, speech, relay);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (!failure && title) {
            try {
                keepUserGivenTitle(folder, *title);
            } catch (const std::exception& error) {
                generationLog().error("The guide's title couldn't be kept: {}", error.what());
            }
        }
        std::vector<std::filesystem::path> kept;
        for (const auto& copy : keptGuideCopies(folder))
            if (!copiesBefore.contains(copy))
                kept.push_back(copy);
        runtime->post([=, this] {
            if (!alive.lock())
                return;
            finishGeneration(sessionID, folder, speech.has_value(), failure);
            // After: a failure's alert would replace it; this one waits behind.
            for (const auto& copy : kept)
                presentRemoteNotice("Damaged guide kept",
                                    "The guide in " + (folder / RecordingFiles::guide).string()
                                        + " couldn't be read, so before writing the new guide Quorva kept it as "
                                        + copy.string() + ".");
        });
    });
}

void AppState::finishGeneration(const Uuid& sessionID, const std::filesystem::path& folder, bool hadSpeech,
                                std::optional<std::string> failure)
{
    // Ended, well or not (a failure is told): not taken up again.
    markGeneration(folder, false);
    if (failure)
        raise("Couldn't generate the guide", *failure);
    set(generatingSessionID_, std::optional<Uuid>(), Field::generatingSessionID);
    if (!resumeQueue_.empty()) {
        std::weak_ptr<bool> alive = alive_;
        runtime_.post([this, alive] {
            if (alive.lock())
                generateNextResumed();
        });
    }
    reloadSessions();
    if (selection_ && selection_->sessionID == sessionID) {
        try {
            setDocument(std::make_unique<GuideDocument>(sessionID, folder));
        } catch (const std::exception&) {
            setDocument(nullptr);
        }
    }
    if (!failure)
        requestPolish(sessionID);
    if (!hadSpeech) {
        for (const auto& summary : sessions_) {
            if (summary.id != sessionID)
                continue;
            if (summary.hasAudio) {
                if (!failure && !narrationWaiters_.count(sessionID)) {
                    // Remember the guide as generated: the later test of
                    // whether the user changed it.
                    try {
                        generatedGuides_[sessionID] =
                            sharedJSONDecoder().read<Guide>(folder / RecordingFiles::guide);
                    } catch (const std::exception&) {
                    }
                }
                regenerateWhenSpeechModelReady(sessionID);
            }
            break;
        }
    }
}

void AppState::applyGenerationProgress(const std::string& message, double fraction)
{
    if (!generatingSessionID_)
        return;
    set(generationMessage_, message, Field::generationMessage);
    set(generationProgress_, fraction, Field::generationProgress);
}

// ---------------------------------------------------------------------------
// Regeneration once the speech model is ready.

void AppState::regenerateWhenSpeechModelReady(const Uuid& sessionID)
{
    if (narrationWaiters_.count(sessionID))
        return;
    narrationWaiters_.insert(sessionID);
    narrationWait(sessionID, 1);
}

void AppState::narrationWait(const Uuid& sessionID, int check)
{
    ModelServices& models = *deps_.models;
    if (models.speechReady()) {
        narrationWaitForGenerator(sessionID);
        return;
    }
    if (models.speechFailed()) {
        endNarrationWait(sessionID);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    runtime_.after(5, [this, alive, sessionID, check] {
        if (!alive.lock())
            return;
        if (check >= 720) {
            if (deps_.models->speechReady())
                narrationWaitForGenerator(sessionID);
            else
                endNarrationWait(sessionID);
            return;
        }
        narrationWait(sessionID, check + 1);
    });
}

bool AppState::guideUnchangedSinceGeneration(const Uuid& sessionID)
{
    std::optional<Guide> current;
    if (document_ && document_->sessionID() == sessionID) {
        current = document_->guide();
    } else {
        try {
            current = sharedJSONDecoder().read<Guide>(folderFor(sessionID) / RecordingFiles::guide);
        } catch (const std::exception&) {
            return false;
        }
    }
    const auto generated = generatedGuides_.find(sessionID);
    if (generated == generatedGuides_.end()) {
        const auto gap = std::chrono::duration<double>(current->updatedAt - current->createdAt).count();
        return std::abs(gap) < 5;
    }
    // Polishing is not the user's change: the kept copy followed every
    // polished text, so only the user's own edits make a difference.
    Guide a = *current;
    Guide b = generated->second;
    a.updatedAt = b.updatedAt;
    return a == b;
}

void AppState::narrationWaitForGenerator(const Uuid& sessionID)
{
    if (!guideUnchangedSinceGeneration(sessionID)) {
        endNarrationWait(sessionID);
        return;
    }
    if (generatingSessionID_) {
        std::weak_ptr<bool> alive = alive_;
        runtime_.after(2, [this, alive, sessionID] {
            if (alive.lock())
                narrationWaitForGenerator(sessionID);
        });
        return;
    }
    // Checked again right before: the wait may have taken a while.
    if (!deps_.models->speechReady()) {
        endNarrationWait(sessionID);
        return;
    }
    endNarrationWait(sessionID);
    generateGuide(sessionID);
}

void AppState::endNarrationWait(const Uuid& sessionID)
{
    narrationWaiters_.erase(sessionID);
    generatedGuides_.erase(sessionID);
}

} // namespace quorva
