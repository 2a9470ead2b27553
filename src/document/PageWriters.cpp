#include "document/PageWriters.h"
#include "model/WorkPool.h"

#include "model/LocalDates.h"

#include "document/Backdrop.h"
#include "document/DocumentError.h"
#include "document/GuideDocument.h"
#include "document/RenderFonts.h"
#include "document/ScreenshotRenderer.h"
#include "model/AtomicFile.h"
#include "model/Logger.h"
#include "model/MarkdownText.h"
#include "model/ProcessLiveness.h"
#include "model/UserDefaults.h"
#include "platform/ImageLoader.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>

namespace quorva {

namespace {

const Logger& pageWritersLog()
{
    static const Logger logger("Export");
    return logger;
}

bool isUtf8Continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Whole-folder names stay well under the usual 255-byte limit, leaving room
// for a " 12" suffix.
constexpr std::size_t kMaxNameBytes = 200;

} // namespace

namespace {

// The pictures of a guide's steps, rendered on Qt's global thread pool a
// bounded number ahead of the reader and handed out in guide order: pages
// are written in order while later steps are still being drawn, and memory
// holds a few pictures, not the whole guide.
class StepPictureStream {
public:
    StepPictureStream(GuideDocument& document, int maxPixelWidth, bool fullResolution, bool background,
                      bool highlights, const UserDefaults& defaults, bool onWhite)
        : state_(std::make_shared<State>())
    {
        renderfonts::ensureLoaded();
        Options options;
        options.maxPixelWidth = maxPixelWidth;
        options.fullResolution = fullResolution;
        options.highlights = highlights;
        options.onWhite = onWhite;
        options.backdrop = background ? currentBackdropSettings(defaults) : std::nullopt;
        options.palette = defaults.string("editor.backgroundPalette").value_or("");
        options_ = std::make_shared<const Options>(std::move(options));
        // Everything the jobs need is read from the document here, on its thread.
        for (const Step& step : document.guide().steps)
            jobs_.push_back(Job{step, document.imageURL(step)});
        state_->pictures.resize(jobs_.size());
        state_->done.assign(jobs_.size(), false);
        runnables_.resize(jobs_.size());
        // One core is left to the reader, which writes the pages (for a PDF
        // the slowest part: every picture is compressed there, in order).
        const int threads = std::max(1, QThread::idealThreadCount());
        window_ = static_cast<std::size_t>(std::max(1, threads - 1));
        while (launched_ < jobs_.size() && launched_ < window_)
            launch(launched_++);
    }

    ~StepPictureStream()
    {
        // Jobs not started yet are taken back; running ones are waited for.
        QThreadPool& pool = workPool();
        for (std::size_t i = 0; i < launched_; ++i) {
            if (pool.tryTake(runnables_[i].get())) {
                const std::lock_guard lock(state_->mutex);
                state_->done[i] = true;
            }
        }
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] {
            return std::all_of(state_->done.begin(), state_->done.begin() + static_cast<std::ptrdiff_t>(launched_),
                               [](bool done) { return done; });
        });
    }
    StepPictureStream(const StepPictureStream&) = delete;
    StepPictureStream& operator=(const StepPictureStream&) = delete;

    std::size_t size() const { return jobs_.size(); }

    // The picture of step `index` (0-based), waiting for it; taken in order.
    RenderedStep take(std::size_t index)
    {
        RenderWatch::check();
        std::optional<QImage> picture;
        // A job still queued is done right here: the reader may itself be a
        // job of the pool, which must never wait for a thread of its own pool.
        if (workPool().tryTake(runnables_[index].get()))
            runnables_[index]->run();
        {
            std::unique_lock lock(state_->mutex);
            state_->ready.wait(lock, [&] { return state_->done[index]; });
            picture = std::move(state_->pictures[index]);
            state_->pictures[index].reset();
        }
        if (launched_ < jobs_.size())
            launch(launched_++);
        RenderWatch::stepTaken(index + 1, jobs_.size());
        return RenderedStep{jobs_[index].step, std::move(picture)};
    }

private:
    struct Options {
        int maxPixelWidth = 0;
        bool fullResolution = false;
        bool highlights = true;
        bool onWhite = false;
        std::optional<BackdropSettings> backdrop;
        std::string palette;
    };
    struct Job {
        Step step;
        std::optional<std::filesystem::path> file;
    };
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::vector<std::optional<QImage>> pictures;
        std::vector<bool> done;
    };

    static std::optional<QImage> picture(const Job& job, int number, const Options& options)
    {
        if (!job.file)
            return std::nullopt;
        const std::optional<QImage> source = loadImage(*job.file);
        if (!source)
            return std::nullopt;
        std::optional<QImage> picture =
            ScreenshotRenderer::render(ScreenshotRenderer::exportedStep(job.step, options.highlights), number,
                                       *source, RenderStyle::standard(), options.maxPixelWidth, options.fullResolution);
        if (!picture)
            return std::nullopt;
        if (options.backdrop)
            if (auto composed = applyBackdrop(*picture, options.backdrop->swatch, options.backdrop->padding,
                                              options.palette,
                                              options.onWhite ? BackdropBase::white : BackdropBase::transparent))
                return composed;
        if (options.onWhite) {
            // A PDF stores an opaque picture compactly, where a transparent
            // one needs a lossless copy plus a mask.
            QImage flat(picture->size(), QImage::Format_RGB32);
            flat.setDotsPerMeterX(renderfonts::kDotsPerMeter);
            flat.setDotsPerMeterY(renderfonts::kDotsPerMeter);
            flat.fill(Qt::white);
            QPainter flatten(&flat);
            flatten.drawImage(0, 0, *picture);
            flatten.end();
            return flat;
        }
        return picture;
    }

    void launch(std::size_t index)
    {
        runnables_[index].reset(QRunnable::create([state = state_, options = options_, job = jobs_[index], index] {
            std::optional<QImage> result;
            try {
                result = picture(job, static_cast<int>(index) + 1, *options);
            } catch (const std::exception& error) {
                pageWritersLog().error("Couldn't render step {}: {}", index + 1, error.what());
            }
            {
                const std::lock_guard lock(state->mutex);
                state->pictures[index] = std::move(result);
                state->done[index] = true;
            }
            state->ready.notify_all();
        }));
        runnables_[index]->setAutoDelete(false);
        workPool().start(runnables_[index].get());
    }

    std::shared_ptr<State> state_;
    std::shared_ptr<const Options> options_;
    std::vector<Job> jobs_;
    std::vector<std::unique_ptr<QRunnable>> runnables_;
    std::size_t window_ = 1;
    std::size_t launched_ = 0;
};

} // namespace

namespace {
thread_local RenderWatch* currentWatch = nullptr;
} // namespace

RenderWatch::RenderWatch(Progress progress, const std::atomic<bool>* cancel)
    : progress_(std::move(progress)), cancel_(cancel), outer_(currentWatch)
{
    currentWatch = this;
}

RenderWatch::~RenderWatch()
{
    currentWatch = outer_;
}

void RenderWatch::check()
{
    if (currentWatch && currentWatch->cancel_ && currentWatch->cancel_->load())
        throw RenderCancelled();
}

void RenderWatch::stepTaken(std::size_t done, std::size_t total)
{
    if (currentWatch && currentWatch->progress_)
        currentWatch->progress_(done, total);
}

std::vector<RenderedStep> renderStepImages(GuideDocument& document, int maxPixelWidth, bool fullResolution,
                                           bool background, bool highlights, const UserDefaults& defaults)
{
    StepPictureStream stream(document, maxPixelWidth, fullResolution, background, highlights, defaults, false);
    std::vector<RenderedStep> result;
    result.reserve(stream.size());
    for (std::size_t i = 0; i < stream.size(); ++i)
        result.push_back(stream.take(i));
    return result;
}

std::string safeFileName(std::string_view title)
{
    std::string name;
    for (char c : title)
        name += std::string_view("/\\:?%*|\"<>").find(c) != std::string_view::npos ? '-' : c;
    const auto trimmable = [](char c) { return c == ' ' || c == '\t'; };
    const auto trim = [&](std::string& s) {
        while (!s.empty() && trimmable(s.front()))
            s.erase(0, 1);
        while (!s.empty() && trimmable(s.back()))
            s.pop_back();
    };
    trim(name);
    // Control characters (line breaks included) would make names that file
    // managers and shells show or treat strangely.
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = '-';
    }
    // A leading dot hides the folder, and "." or ".." would name the parent.
    // Trimming can bare more dots (". .." is ".." once trimmed), so both go
    // on in turn until neither changes the name.
    const auto stripLeadingDots = [&](std::string& s) {
        for (std::string before; before != s;) {
            before = s;
            while (!s.empty() && s.front() == '.')
                s.erase(0, 1);
            trim(s);
        }
    };
    stripLeadingDots(name);
    if (name.size() > kMaxNameBytes) {
        std::size_t cut = kMaxNameBytes;
        while (cut > 0 && isUtf8Continuation(static_cast<unsigned char>(name[cut])))
            --cut;
        name.resize(cut);
        stripLeadingDots(name);
    }
    if (name.empty() || name == "." || name == "..")
        return "Quorva Guide";
    return name;
}

std::string stepCountText(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " step" : " steps");
}

std::string longDateText(Date date)
{
    return localLongDateText(date);
}

namespace {

// The folder an export is written into before it gets its name, beside its
// place: ".quorva-markdown-" + the writer's process id + "-" + six characters.
constexpr std::string_view kMarkdownWorkPrefix = ".quorva-markdown-";

std::optional<long> markdownWorkOwner(std::string_view name)
{
    if (!name.starts_with(kMarkdownWorkPrefix))
        return std::nullopt;
    const std::string_view rest = name.substr(kMarkdownWorkPrefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 10 || rest.size() != dash + 7)
        return std::nullopt;
    for (char c : rest.substr(0, dash))
        if (c < '0' || c > '9')
            return std::nullopt;
    return std::stol(std::string(rest.substr(0, dash)));
}

// The file modes an export finally gets: those of any new file of the user's
// (it is the user's document, in a folder the user chose).
void giveUsersModes(const std::filesystem::path& folder)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        ::chmod(it->path().c_str(), 0666 & ~mask);
    ::chmod(folder.c_str(), 0777 & ~mask);
}

} // namespace

std::size_t removeMarkdownExportLeftovers(const std::filesystem::path& parent)
{
    return removeFoldersOfEndedWriters(parent, markdownWorkOwner);
}

ExportResult exportMarkdownFolder(GuideDocument& document, const std::filesystem::path& parent,
                                  const UserDefaults& defaults)
{
    namespace fs = std::filesystem;
    const Guide guide = document.guide();
    const std::string base = safeFileName(guide.title);
    {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec)
            throw DocumentError(fs::filesystem_error("cannot create the folder", parent, ec), parent);
    }
    // What exports cut off (a crash, a kill) left here goes first.
    removeMarkdownExportLeftovers(parent);

    // Everything is written into a work folder beside the export's place, and
    // the folder gets its name only once it is complete: a reader never sees
    // a folder without its guide.md.
    std::string pattern = (parent / (std::string(kMarkdownWorkPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw DocumentError(std::system_error(errno, std::generic_category(), "mkdtemp"), parent / base);
    const fs::path work = pattern;
    struct Leftover {
        fs::path folder;
        ~Leftover()
        {
            if (!folder.empty()) {
                std::error_code ignored;
                fs::remove_all(folder, ignored);
            }
        }
    } leftover{work};

    ExportResult result;
    StepPictureStream pictures(document, 0, true, false, true, defaults, false);
    std::string text = "# " + markdown::inlineText(guide.title, true) + "\n\n";
    int n = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const RenderedStep entry = pictures.take(i);
        ++n;
        text += "## " + std::to_string(n) + ". " + markdown::inlineText(entry.step.title, true) + "\n\n";
        if (const std::string detail = markdown::blockText(entry.step.detail); !detail.empty())
            text += detail + "\n\n";
        if (!entry.image) {
            result.stepsWithoutPictures.push_back(n);
            text += "*(The picture of this step is missing.)*\n\n";
            continue;
        }
        char name[32];
        std::snprintf(name, sizeof name, "step-%02d.png", n);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!entry.image->save(&buffer, "PNG"))
            throw DocumentError(std::string("Couldn't encode the picture of step ") + std::to_string(n) + ".");
        try {
            writeFileAtomically(work / name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        } catch (const std::exception& error) {
            throw DocumentError(error, parent / base / name);
        }
        text += "![Step " + std::to_string(n) + "](" + name + ")\n\n";
    }
    try {
        writeFileAtomically(work / "guide.md", text);
    } catch (const std::exception& error) {
        throw DocumentError(error, parent / base / "guide.md");
    }
    giveUsersModes(work);

    // A fresh name every time, so an earlier export is never overwritten
    // (the rename never replaces what is there, even what appeared meanwhile).
    for (int number = 1; number < 10000; ++number) {
        const std::string name = number == 1 ? base : base + " " + std::to_string(number);
        // The name must be one plain entry of the parent ("/exports/" and
        // "/exports" are the same parent).
        const fs::path entry(name);
        if (name == "." || name == ".." || entry.has_parent_path() || entry.filename() != entry)
            throw DocumentError("The guide's title doesn't make a usable folder name.");
        const fs::path candidate = parent / entry;
        if (::renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
            leftover.folder.clear();
            result.path = candidate;
            if (!result.stepsWithoutPictures.empty())
                pageWritersLog().notice("Markdown export of {} lacks pictures for {} steps", guide.title,
                                        result.stepsWithoutPictures.size());
            return result;
        }
        if (errno != EEXIST && errno != ENOTEMPTY)
            throw DocumentError(std::system_error(errno, std::generic_category(), "rename"), candidate);
    }
    throw DocumentError("Couldn't find a free folder name for the export in " + parent.string() + ".");
}

namespace {

// A paragraph laid out at a width with 2 points between lines, measured on
// the device it is drawn on (the PDF writer's 72 dots per inch, so a font of
// 14 points is 14 points high whatever the screen's resolution).
class Paragraph {
public:
    Paragraph(const QString& text, const QFont& font, double width, const QPaintDevice* device)
        : layout_(text, font, device)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_.setTextOption(option);
        layout_.setCacheEnabled(true);
        layout_.beginLayout();
        double y = 0;
        for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height() + 2;
            height_ = line.y() + line.height();
        }
        layout_.endLayout();
    }
    double height() const { return height_; }
    void draw(QPainter& painter, QPointF at, const QColor& color) const
    {
        painter.save();
        painter.setPen(color);
        layout_.draw(&painter, at);
        painter.restore();
    }

private:
    QTextLayout layout_;
    double height_ = 0;
};

QColor white(double level)
{
    return QColor::fromRgbF(static_cast<float>(level), static_cast<float>(level), static_cast<float>(level));
}

} // namespace

ExportResult writeGuidePDF(GuideDocument& document, const std::filesystem::path& file, const UserDefaults& defaults)
{
    using renderfonts::Weight;
    const Guide guide = document.guide();
    const QColor accent = RenderStyle::standard().accent;
    const QString title = QString::fromStdString(guide.title);

    QByteArray bytes;
    // Room for the usual size (a compressed picture of a few hundred
    // kilobytes a step), so the growing file is not copied over and over.
    bytes.reserve(static_cast<qsizetype>(std::min<std::size_t>(guide.steps.size(), 200) * 400 * 1024 + 64 * 1024));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Quorva"));

    QPainter p(&writer);
    if (!p.isActive())
        throw DocumentError("Couldn't create the PDF " + file.filename().string() + ".");
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);

    int page = 1;
    const auto footer = [&] {
        p.save();
        p.setFont(renderfonts::font(8));
        p.setPen(white(0.55));
        const QFontMetricsF fm(p.font(), &writer);
        p.drawText(QPointF(54, 759 + fm.ascent()), title + QStringLiteral(" · ") + QString::number(page));
        p.restore();
    };

    // Header.
    const Paragraph heading(title, renderfonts::font(24, Weight::bold), 504, &writer);
    heading.draw(p, QPointF(54, 54), white(0.08));
    double y = std::ceil(heading.height()) + 58;
    {
        const QFont font = renderfonts::font(11);
        p.setFont(font);
        p.setPen(white(0.45));
        const QFontMetricsF fm(font, &writer);
        const std::string subtitle = stepCountText(guide.steps.size()) + " · " + longDateText(document.lastSaveDate());
        p.drawText(QPointF(54, y + fm.ascent()), QString::fromStdString(subtitle));
    }

    ExportResult result;
    result.path = file;
    StepPictureStream pictures(document, 1800, false, true, true, defaults, true);
    y += 32;
    int n = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const RenderedStep entry = pictures.take(i);
        ++n;
        const Paragraph stepTitle(QString::fromStdString(entry.step.title), renderfonts::font(14, Weight::semibold), 472,
                                  &writer);
        const bool hasDetail = !entry.step.detail.empty();
        const Paragraph detail(QString::fromStdString(entry.step.detail), renderfonts::font(11), 472, &writer);
        const double titleH = std::max(std::ceil(stepTitle.height()), 22.0);
        const double detailH = hasDetail ? std::ceil(detail.height()) + 4 : 0;

        // A missing picture gets a placeholder of a typical screenshot shape,
        // so the reader sees that something is absent.
        QSizeF pictureSize;
        if (entry.image) {
            const double ratio = static_cast<double>(entry.image->height()) / entry.image->width();
            pictureSize = QSizeF(504, 504 * ratio);
            if (pictureSize.height() > 330)
                pictureSize = QSizeF(330 / ratio, 330);
        } else {
            result.stepsWithoutPictures.push_back(n);
            pictureSize = QSizeF(504, 120);
        }
        if (y > 55 && y + titleH + detailH + pictureSize.height() + 10 > 738) {
            footer();
            writer.newPage();
            ++page;
            y = 54;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(QRectF(54, y, 22, 22));
        renderfonts::drawCenteredLine(p, QString::number(n), renderfonts::font(11, Weight::bold), Qt::white,
                                      QRectF(54, y, 22, 22), 1000);
        stepTitle.draw(p, QPointF(86, y + 2), white(0.1));
        if (hasDetail)
            detail.draw(p, QPointF(86, y + titleH), white(0.3));
        const QRectF box(54 + (504 - pictureSize.width()) / 2, y + titleH + detailH + 10, pictureSize.width(),
                         pictureSize.height());
        if (entry.image) {
            // Already on white (see StepPictureStream).
            p.drawImage(box, *entry.image);
        } else {
            p.setPen(QPen(white(0.75), 1, Qt::DashLine));
            p.setBrush(white(0.96));
            p.drawRoundedRect(box, 8, 8);
            renderfonts::drawCenteredLine(p, QStringLiteral("Picture unavailable"), renderfonts::font(11),
                                          white(0.45), box, box.width());
        }
        y = box.bottom() + 15;
    }
    footer();
    if (!p.end())
        throw DocumentError("Couldn't create the PDF " + file.filename().string() + ".");
    buffer.close();
    try {
        writeFileAtomically(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception& error) {
        throw DocumentError(error, file);
    }
    return result;
}

} // namespace quorva
