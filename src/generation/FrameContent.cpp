#include "generation/FrameContent.h"

#include "generation/SensitiveMasking.h"
#include "model/Logger.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace quorva {

QThreadPool& recognitionPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

struct FrameContent::Entry {
    std::filesystem::path file;
    std::shared_ptr<const QImage> picture;                 // under the cache's lock
    std::list<std::shared_ptr<Entry>>::iterator listed;    // in recentlyUsed_ while `picture` is held
    std::optional<WholeFrameTextFuture> text;              // under the cache's lock
};

namespace {

std::optional<std::string> frameReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

std::size_t bytesOf(const QImage& picture)
{
    return static_cast<std::size_t>(picture.sizeInBytes());
}

} // namespace

FrameContent::FrameContent(const RecordingData& recording, std::size_t pictureBudget)
    : recording_(recording), pictureBudget_(pictureBudget)
{
}

FrameContent::~FrameContent()
{
    std::vector<WholeFrameTextFuture> running;
    {
        const std::lock_guard guard(mutex_);
        running = running_;
    }
    for (auto& task : running)
        task.wait();
}

std::shared_ptr<FrameContent::Entry> FrameContent::entryFor(std::int64_t frameIndex, std::string* bytes)
{
    {
        const std::lock_guard guard(mutex_);
        if (auto found = byIndex_.find(frameIndex); found != byIndex_.end())
            return found->second;
    }
    const auto path = recording_.framePath(frameIndex);
    if (!path)
        return nullptr;
    auto read = frameReadBytes(*path);
    if (!read)
        return nullptr;
    // Frames with the same bytes are one content, whatever their index.
    const std::string key = QCryptographicHash::hash(QByteArrayView(read->data(), static_cast<qsizetype>(read->size())),
                                                     QCryptographicHash::Sha256)
                                .toStdString();
    const std::lock_guard guard(mutex_);
    auto& entry = byContent_[key];
    if (!entry) {
        entry = std::make_shared<Entry>();
        entry->file = *path;
        entry->listed = recentlyUsed_.end();
    }
    byIndex_[frameIndex] = entry;
    if (bytes)
        *bytes = std::move(*read);
    return entry;
}

std::shared_ptr<const QImage> FrameContent::pictureOf(const std::shared_ptr<Entry>& entry, std::string bytes)
{
    {
        const std::lock_guard guard(mutex_);
        if (entry->picture) {
            recentlyUsed_.splice(recentlyUsed_.begin(), recentlyUsed_, entry->listed);
            return entry->picture;
        }
    }
    if (bytes.empty()) {
        auto read = frameReadBytes(entry->file);
        if (!read)
            return nullptr;
        bytes = std::move(*read);
    }
    // Decoded as the frame loader decodes files (orientation applied).
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage decoded = reader.read();
    if (decoded.isNull())
        return nullptr;
    auto picture = std::make_shared<const QImage>(std::move(decoded));

    const std::lock_guard guard(mutex_);
    ++decodes_;
    if (entry->picture) // another thread was quicker
        return entry->picture;
    entry->picture = picture;
    recentlyUsed_.push_front(entry);
    entry->listed = recentlyUsed_.begin();
    pictureBytes_ += bytesOf(*picture);
    // Over the budget, the least recently used pictures go (the newest stays).
    while (pictureBytes_ > pictureBudget_ && recentlyUsed_.size() > 1) {
        const std::shared_ptr<Entry> oldest = recentlyUsed_.back();
        recentlyUsed_.pop_back();
        pictureBytes_ -= bytesOf(*oldest->picture);
        oldest->picture.reset();
        oldest->listed = recentlyUsed_.end();
    }
    return picture;
}

std::shared_ptr<const QImage> FrameContent::picture(std::int64_t frameIndex)
{
    std::string bytes;
    const auto entry = entryFor(frameIndex, &bytes);
    if (!entry)
        return nullptr;
    return pictureOf(entry, std::move(bytes));
}

FrameContent::WholeFrameTextFuture FrameContent::wholeFrameText(std::int64_t frameIndex)
{
    const auto entry = entryFor(frameIndex, nullptr);
    if (!entry) {
        std::promise<std::optional<WholeFrameText>> none;
        none.set_value(std::nullopt);
        return none.get_future().share();
    }
    const std::lock_guard guard(mutex_);
    if (entry->text)
        return *entry->text;
    auto promise = std::make_shared<std::promise<std::optional<WholeFrameText>>>();
    WholeFrameTextFuture future = promise->get_future().share();
    entry->text = future;
    running_.push_back(future);
    ++wholeFrameReads_;
    recognitionPool().start([this, entry, promise, frameIndex] {
        std::optional<WholeFrameText> text;
        try {
            if (auto shown = pictureOf(entry, {})) {
                if (TextRecognizer* recognizer = TextRecognizer::forThisThread())
                    if (auto lines = readWholeFrame(*shown, *recognizer, nullptr, &regions_))
                        text = WholeFrameText{std::move(*lines), shown->width(), shown->height()};
            }
        } catch (const std::exception& error) {
            Logger("Generation").error("Frame {} could not be read: {}", frameIndex, error.what());
        } catch (...) {
            Logger("Generation").error("Frame {} could not be read", frameIndex);
        }
        promise->set_value(std::move(text));
    });
    return future;
}

int FrameContent::decodes() const
{
    const std::lock_guard guard(mutex_);
    return decodes_;
}

int FrameContent::wholeFrameReads() const
{
    const std::lock_guard guard(mutex_);
    return wholeFrameReads_;
}

} // namespace quorva
