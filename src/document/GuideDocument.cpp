#include "document/GuideDocument.h"

#include "document/DocumentError.h"
#include "document/GuideMerge.h"
#include "generation/HiddenTyping.h"
#include "model/PrivateFiles.h"
#include "model/WriteFailure.h"
#include "model/AtomicFile.h"
#include "model/Logger.h"
#include "model/SharedJsonCoders.h"
#include "model/StoreError.h"
#include "platform/ImageLoader.h"

#include <QPointer>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quorva {

namespace {

const Logger& guideDocumentLog()
{
    static const Logger logger("GuideDocument");
    return logger;
}

template <class T>
T readRecord(const std::filesystem::path& folder, const std::string& name)
{
    const std::filesystem::path file = folder / name;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        throw StoreError::missing(name);
    try {
        return sharedJSONDecoder().read<T>(file);
    } catch (const std::exception&) {
        throw StoreError::corrupt(name);
    }
}

// One undoable edit: the guide before and after it.
class GuideChangeCommand final : public QUndoCommand {
public:
    GuideChangeCommand(GuideDocument* document, Guide before, Guide after, const QString& name)
        : QUndoCommand(name), document_(document), before_(std::move(before)), after_(std::move(after))
    {
    }
    void undo() override
    {
        if (document_)
            document_->restore(after_, before_);
    }
    void redo() override
    {
        // The edit is already in place when it is registered.
        if (std::exchange(registered_, true) && document_)
            document_->restore(before_, after_);
    }

private:
    QPointer<GuideDocument> document_;
    Guide before_;
    Guide after_;
    bool registered_ = false;
};

std::string lowercaseAscii(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

GuideDocument::GuideDocument(Uuid sessionID, std::filesystem::path directory, std::unique_ptr<SaveTimer> timer,
                             QObject* parent)
    : QObject(parent), sessionID_(sessionID), directory_(std::move(directory)),
      saveTimer_(timer ? std::move(timer) : makeEventLoopSaveTimer())
{
    // Saves cut short earlier (a crash, a power cut) may have left temporary
    // files beside the records.
    removeAtomicWriteLeftovers(directory_);
    manifest_ = readRecord<RecordingManifest>(directory_, "manifest.json");
    guide_ = readRecord<Guide>(directory_, "guide.json");
    // A guide saved before its hidden areas took typed text out of its
    // texts is shown, and exported, as if they had.
    unquoteHiddenTyping(guide_);
    if (!guide_.steps.empty())
        selectedStepID_ = guide_.steps.front().id;
}

GuideDocument::~GuideDocument()
{
    // A pending save is dropped with the document; owners save first.
    if (saveTimer_)
        saveTimer_->cancel();
}

void GuideDocument::setGuide(Guide guide)
{
    // A hidden area over a step's typed text (one just drawn, or one the
    // edit moved there) takes that text out of the step's texts.
    unquoteHiddenTyping(guide);
    if (guide == guide_)
        return;
    guide_ = std::move(guide);
    emit guideChanged();
}

void GuideDocument::setSelectedStepID(std::optional<Uuid> id)
{
    if (id == selectedStepID_)
        return;
    selectedStepID_ = id;
    emit selectedStepIDChanged();
}

std::optional<std::size_t> GuideDocument::stepIndex(const Uuid& id) const
{
    for (std::size_t i = 0; i < guide_.steps.size(); ++i)
        if (guide_.steps[i].id == id)
            return i;
    return std::nullopt;
}

void GuideDocument::markDirty()
{
    isDirty_ = true;
    saveTimer_->cancel();
    QPointer<GuideDocument> self(this);
    saveTimer_->start(kSaveDelay, [self] {
        if (self)
            self->save();
    });
}

bool GuideDocument::save()
{
    if (!isDirty_)
        return true;
    Guide copy = guide_;
    const Date savedAt = now();
    copy.updatedAt = savedAt;
    try {
        sharedJSONEncoder().write(copy, directory_ / "guide.json");
    } catch (const std::exception& error) {
        // Stay dirty: the next save (or the next change) tries again, and the
        // owner hears about it instead of losing the edits silently.
        guideDocumentLog().error("Couldn't save guide.json in {}: {}", directory_.string(), error.what());
        emit saveFailed(QStringLiteral("Your changes to “%1” couldn't be saved. %2")
                            .arg(QString::fromStdString(guide_.title),
                                 QString::fromStdString(describeWriteFailure(error, directory_ / "guide.json"))));
        return false;
    }
    isDirty_ = false;
    lastSavedAt_ = savedAt;
    return true;
}

void GuideDocument::registerUndo(const QString& name, QUndoStack* undoStack, const Guide& previous)
{
    if (!undoStack || guide_ == previous)
        return;
    undoStack->push(new GuideChangeCommand(this, previous, guide_, name));
}

void GuideDocument::restore(const Guide& from, const Guide& to)
{
    setGuide(mergeGuideChange(guide_, from, to));
}

void GuideDocument::changeSteps(const std::function<void(std::vector<Step>&)>& edit)
{
    Guide next = guide_;
    edit(next.steps);
    setGuide(std::move(next));
}

// --- Step edits ----------------------------------------------------------

std::size_t GuideDocument::indexBeforeTrailingResults() const
{
    for (std::size_t i = guide_.steps.size(); i-- > 0;)
        if (guide_.steps[i].kind != StepKind::result)
            return i + 1;
    return guide_.steps.size();
}

void GuideDocument::appendSteps(std::vector<Step> steps, const QString& actionName, QUndoStack* undoStack)
{
    if (steps.empty())
        return;
    const Guide previous = guide_;
    const Uuid first = steps.front().id;
    const std::size_t at = indexBeforeTrailingResults();
    changeSteps([&](std::vector<Step>& all) {
        all.insert(all.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(steps.begin()),
                   std::make_move_iterator(steps.end()));
    });
    registerUndo(actionName, undoStack, previous);
    setSelectedStepID(first);
}

Step GuideDocument::makeFrameStep(const FrameRecord& frame) const
{
    Step step;
    step.id = Uuid::random();
    step.kind = StepKind::screenChange;
    step.title = "Describe this step";
    step.showCallout = true;
    step.time = frame.time;
    step.frameIndex = frame.index;
    step.afterFrameIndex = frame.index;
    step.confidence = 1.0;
    step.source = StepSource::frame(frame.time);
    return step;
}

std::optional<Uuid> GuideDocument::insertFrameSteps(const std::vector<FrameRecord>& frames)
{
    std::optional<Uuid> first;
    for (const FrameRecord& frame : frames) {
        Step step = makeFrameStep(frame);
        if (!first)
            first = step.id;
        std::size_t at = indexBeforeTrailingResults();
        for (std::size_t i = 0; i < guide_.steps.size(); ++i) {
            if (guide_.steps[i].time > frame.time && guide_.steps[i].kind != StepKind::result) {
                at = i;
                break;
            }
        }
        changeSteps([&](std::vector<Step>& all) { all.insert(all.begin() + static_cast<std::ptrdiff_t>(at), step); });
    }
    return first;
}

void GuideDocument::addSteps(const std::vector<std::int64_t>& frameIndices, QUndoStack* undoStack)
{
    std::vector<FrameRecord> records;
    for (const std::int64_t index : frameIndices) {
        const auto it = std::find_if(manifest_.frames.begin(), manifest_.frames.end(),
                                     [&](const FrameRecord& f) { return f.index == index; });
        if (it != manifest_.frames.end())
            records.push_back(*it);
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const FrameRecord& a, const FrameRecord& b) { return a.time < b.time; });
    if (records.empty())
        return;
    const Guide previous = guide_;
    const std::optional<Uuid> first = insertFrameSteps(records);
    registerUndo(records.size() == 1 ? QStringLiteral("Add Step") : QStringLiteral("Add Steps"), undoStack, previous);
    if (first)
        setSelectedStepID(first);
}

void GuideDocument::addImages(const std::vector<std::filesystem::path>& files, QUndoStack* undoStack)
{
    const std::filesystem::path uploads = directory_ / "uploads";
    createPrivateFolders(uploads);
    std::vector<Step> steps;
    std::vector<std::filesystem::path> copied;
    const auto undoCopies = [&copied] {
        for (const auto& file : copied) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    };
    for (const std::filesystem::path& file : files) {
        const std::string pickedName = file.filename().string();
        // Only real pictures of a sane size go into the recording: the
        // header is read and the pixel count checked before anything is
        // copied or decoded.
        const std::optional<QSize> size = readImageSize(file);
        if (!size || static_cast<std::int64_t>(size->width()) * size->height() > kMaxImagePixels) {
            undoCopies();
            throw DocumentError(size ? "The picture “" + pickedName + "” is too large to add."
                                     : "The file “" + pickedName + "” isn't a picture Quorva can open.");
        }
        Step step;
        step.id = Uuid::random();
        std::string extension = file.extension().string();
        extension = extension.empty() ? "png" : lowercaseAscii(extension.substr(1));
        if (extension.empty())
            extension = "png";
        const std::string storedName = step.id.toString() + "." + extension;
        try {
            std::filesystem::copy_file(file, uploads / storedName);
            std::filesystem::permissions(uploads / storedName, std::filesystem::perms(kPrivateFileMode));
        } catch (...) {
            undoCopies();
            throw;
        }
        copied.push_back(uploads / storedName);
        step.kind = StepKind::screenChange;
        step.title = "Describe this step";
        step.time = manifest_.duration;
        step.frameIndex = 0;
        step.confidence = 1.0;
        step.source = StepSource::upload(pickedName);
        step.imageFile = "uploads/" + storedName;
        uploadSizes_[*step.imageFile] = QSizeF(size->width(), size->height());
        steps.push_back(std::move(step));
    }
    appendSteps(std::move(steps), files.size() == 1 ? QStringLiteral("Add Image") : QStringLiteral("Add Images"),
                undoStack);
}

void GuideDocument::addResultStep()
{
    std::optional<std::int64_t> finalFrame = guide_.finalFrameIndex;
    if (!finalFrame && !manifest_.frames.empty())
        finalFrame = manifest_.frames.back().index;
    if (!finalFrame)
        return;
    Step step;
    step.id = Uuid::random();
    step.kind = StepKind::result;
    step.title = "Result";
    step.time = manifest_.duration;
    step.frameIndex = *finalFrame;
    step.afterFrameIndex = *finalFrame;
    step.confidence = 1.0;
    const Uuid id = step.id;
    changeSteps([&](std::vector<Step>& all) { all.push_back(std::move(step)); });
    setSelectedStepID(id);
}

bool GuideDocument::hasResultStep() const
{
    return std::any_of(guide_.steps.begin(), guide_.steps.end(),
                       [](const Step& s) { return s.kind == StepKind::result; });
}

void GuideDocument::deleteSteps(const std::set<Uuid>& ids)
{
    std::vector<Uuid> order;
    for (const Step& s : guide_.steps)
        order.push_back(s.id);
    changeSteps([&](std::vector<Step>& all) { std::erase_if(all, [&](const Step& s) { return ids.contains(s.id); }); });
    if (!selectedStepID_ || !ids.contains(*selectedStepID_))
        return;
    const auto it = std::find(order.begin(), order.end(), *selectedStepID_);
    for (auto next = it; next != order.end(); ++next) {
        if (!ids.contains(*next)) {
            setSelectedStepID(*next);
            return;
        }
    }
    setSelectedStepID(guide_.steps.empty() ? std::nullopt : std::optional(guide_.steps.back().id));
}

void GuideDocument::moveStep(const Uuid& id, const Uuid& target)
{
    if (id == target)
        return;
    const auto from = stepIndex(id);
    const auto to = stepIndex(target);
    if (!from || !to)
        return;
    changeSteps([&](std::vector<Step>& all) {
        Step moved = std::move(all[*from]);
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(*from));
        all.insert(all.begin() + static_cast<std::ptrdiff_t>(*to), std::move(moved));
    });
}

std::vector<std::int64_t> GuideDocument::framesAround(const Uuid& stepID) const
{
    const auto index = stepIndex(stepID);
    if (!index || manifest_.frames.empty())
        return {};
    const Step& step = guide_.steps[*index];
    std::optional<double> earlier, later;
    for (const Step& s : guide_.steps) {
        if (s.time < step.time)
            earlier = std::max(earlier.value_or(s.time), s.time);
        if (s.time > step.time)
            later = std::min(later.value_or(s.time), s.time);
    }
    const double low = earlier.value_or(0) - 0.5;
    const double high = later.value_or(manifest_.duration) + 0.5;
    std::vector<std::int64_t> result;
    for (const FrameRecord& f : manifest_.frames)
        if (f.time >= low && f.time <= high)
            result.push_back(f.index);
    for (const std::optional<std::int64_t>& extra :
         {step.beforeFrameIndex, step.afterFrameIndex, std::optional<std::int64_t>(step.frameIndex)})
        if (extra && std::find(result.begin(), result.end(), *extra) == result.end())
            result.push_back(*extra);
    std::sort(result.begin(), result.end());
    if (result.size() <= 150)
        return result;
    std::vector<std::int64_t> sampled;
    const double count = static_cast<double>(result.size());
    for (int j = 0; j < 150; ++j)
        sampled.push_back(result[static_cast<std::size_t>(j * count / 150.0)]);
    return sampled;
}

// --- Pictures ------------------------------------------------------------

const FrameRecord* GuideDocument::frameRecord(std::int64_t index) const
{
    if (index < 0 || index >= static_cast<std::int64_t>(manifest_.frames.size()))
        return nullptr;
    return &manifest_.frames[static_cast<std::size_t>(index)];
}

std::optional<std::filesystem::path> GuideDocument::framePath(std::int64_t index) const
{
    const FrameRecord* record = frameRecord(index);
    if (!record)
        return std::nullopt;
    return record->resolvedIn(directory_);
}

std::optional<QImage> GuideDocument::frameImage(std::int64_t index)
{
    const auto path = framePath(index);
    if (!path)
        return std::nullopt;
    if (const auto it = sources_.find(index); it != sources_.end())
        return it->second;
    ++frameLoads_;
    std::optional<QImage> image = loadImage(*path);
    if (!image)
        return std::nullopt;
    sources_[index] = *image;
    sourceOrder_.push_back(index);
    if (sourceOrder_.size() > 2) {
        sources_.erase(sourceOrder_.front());
        sourceOrder_.pop_front();
    }
    return image;
}

std::optional<QImage> GuideDocument::frameThumbnail(std::int64_t index)
{
    const auto path = framePath(index);
    if (!path)
        return std::nullopt;
    if (const auto it = thumbnails_.find(index); it != thumbnails_.end())
        return it->second;
    std::optional<QImage> thumb = loadThumbnail(*path, kThumbnailSide);
    if (thumb)
        thumbnails_[index] = *thumb;
    return thumb;
}

std::optional<std::filesystem::path> GuideDocument::imageURL(const Step& step) const
{
    if (step.imageFile)
        return resolveInside(directory_, *step.imageFile);
    return framePath(step.frameIndex);
}

QSizeF GuideDocument::imagePixelSize(const Step& step)
{
    const QSizeF display(static_cast<double>(manifest_.display.pixelWidth),
                         static_cast<double>(manifest_.display.pixelHeight));
    if (!step.imageFile)
        return display;
    if (const auto it = uploadSizes_.find(*step.imageFile); it != uploadSizes_.end())
        return it->second;
    QSizeF size = display;
    if (const auto path = resolveInside(directory_, *step.imageFile))
        if (const auto measured = readImageSize(*path))
            size = QSizeF(measured->width(), measured->height());
    uploadSizes_[*step.imageFile] = size;
    return size;
}

void GuideDocument::resetImageCaches()
{
    sources_.clear();
    sourceOrder_.clear();
    thumbnails_.clear();
}

} // namespace quorva
