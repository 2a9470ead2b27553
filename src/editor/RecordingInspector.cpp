#include "editor/RecordingInspector.h"
#include "model/WorkPool.h"

#include "look/SharedLook.h"

#include "look/MotionTimer.h"
#include "model/LocalDates.h"

#include "platform/ImageLoader.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <map>
#include <set>

namespace quorva {

namespace {

// The frames as a strip; a thumbnail (256 pixels at most) is decoded off the
// interface thread the first time the view asks for it, that is, only for
// frames that come into view.
class FrameStripModel : public QAbstractListModel {
public:
    FrameStripModel(std::shared_ptr<const LoadedRecording> recording, QObject* parent)
        : QAbstractListModel(parent), recording_(std::move(recording))
    {
    }

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : int(recording_->manifest.frames.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto& frame = recording_->manifest.frames.at(std::size_t(index.row()));
        if (role == Qt::DisplayRole)
            return QString::asprintf("%.1fs", frame.time);
        if (role != Qt::DecorationRole)
            return {};
        if (const auto it = thumbnails_.find(index.row()); it != thumbnails_.end())
            return it->second;
        if (requested_.insert(index.row()).second) {
            QPointer<QObject> self(const_cast<FrameStripModel*>(this));
            const auto file = recording_->directory / frame.file;
            const int row = index.row();
            runOnWorkPool([self, file, row] {
                std::optional<QImage> image = loadThumbnail(file, 256);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, row, image = std::move(image)] {
                        auto* model = static_cast<FrameStripModel*>(self.data());
                        if (!model || !image)
                            return;
                        model->thumbnails_[row] = QPixmap::fromImage(image->scaled(128, 80, Qt::KeepAspectRatio,
                                                                                     Qt::SmoothTransformation));
                        emit model->dataChanged(model->index(row), model->index(row), {Qt::DecorationRole});
                    },
                    Qt::QueuedConnection);
            });
        }
        // Until then (and for a missing frame) a grey rounded tile.
        static const QPixmap placeholder = [] {
            QPixmap tile(128, 80);
            tile.fill(Qt::transparent);
            QPainter painter(&tile);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 20));
            painter.drawRoundedRect(QRectF(0, 0, 128, 80), 4, 4);
            return tile;
        }();
        return placeholder;
    }

private:
    std::shared_ptr<const LoadedRecording> recording_;
    mutable std::map<int, QPixmap> thumbnails_;
    mutable std::set<int> requested_;
};

QWidget* timelineList(const std::vector<TimelineEntry>& entries, QWidget* parent)
{
    if (entries.empty()) {
        auto* empty = new QLabel("No clicks or keys recorded", parent);
        empty->setAlignment(Qt::AlignCenter);
        return empty;
    }
    auto* list = new QListWidget(parent);
    list->setObjectName("timelineList");
    list->setSelectionMode(QAbstractItemView::NoSelection);
    for (const auto& entry : entries) {
        QString text = QString::asprintf("%5.1fs   ", entry.time) + QString::fromStdString(entry.title);
        if (entry.detail)
            text += "\n            " + QString::fromStdString(*entry.detail);
        list->addItem(text);
    }
    return list;
}

} // namespace

RecordingInspector::RecordingInspector(SessionSummary session, std::filesystem::path sessionsRoot,
                                       FolderReveal reveal, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), sessionsRoot_(std::move(sessionsRoot)), reveal_(std::move(reveal))
{
    setObjectName("recordingInspector");
    pages_ = new QStackedLayout(this);
    auto* busy = new QProgressBar(this);
    busy->setObjectName("recordingInspectorBusy");
    makeBusyBar(busy);
    busy->setMaximumWidth(200);
    auto* busyPage = new QWidget(this);
    auto* busyLayout = new QVBoxLayout(busyPage);
    busyLayout->addWidget(busy, 0, Qt::AlignCenter);
    pages_->addWidget(busyPage);

    QPointer<RecordingInspector> self(this);
    const auto directory = session_.directory;
    runOnWorkPool([self, directory] {
        std::shared_ptr<const LoadedRecording> loaded;
        QString error;
        try {
            loaded = std::make_shared<const LoadedRecording>(LoadedRecording::load(directory));
        } catch (const std::exception& failure) {
            error = QString::fromStdString(failure.what());
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, loaded, error] {
                if (!self)
                    return;
                if (loaded) {
                    self->loaded_ = loaded;
                    self->showLoaded();
                } else {
                    self->loadError_ = error;
                    self->showError();
                }
                emit self->loadFinished();
            },
            Qt::QueuedConnection);
    });
}

void RecordingInspector::showLoaded()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* heading = new QHBoxLayout;
    auto* date = new QLabel(QString::fromStdString(localWeekdayTimeText(loaded_->manifest.createdAt)), page);
    QFont title = date->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.3);
    date->setFont(title);
    heading->addWidget(date);
    heading->addStretch();
    auto* show = new QPushButton("Show in Files", page);
    show->setObjectName("showInFileManager");
    connect(show, &QPushButton::clicked, this, [this] {
        reveal_.reveal(sessionsRoot_ / session_.id.toString(), this);
    });
    heading->addWidget(show);
    column->addLayout(heading);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(6);
    const auto cells = loaded_->statsCells();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        auto* cell = new QLabel(page);
        cell->setObjectName(QString("stat-%1").arg(i));
        // The caption in the secondary ink of the appearance now.
        followLook(cell, [cell, caption = cells[i].first.toHtmlEscaped(), value = cells[i].second.toHtmlEscaped()] {
            cell->setText(QString("<span style='color:%1;font-size:small'>%2</span><br>%3")
                              .arg(Palette::inkSecondary().current().name(), caption, value));
        });
        grid->addWidget(cell, int(i / 4), int(i % 4));
    }
    column->addLayout(grid);

    auto* strip = new QListView(page);
    strip->setObjectName("frameStrip");
    strip->setFlow(QListView::LeftToRight);
    strip->setViewMode(QListView::IconMode);
    strip->setWrapping(false);
    strip->setIconSize(QSize(128, 80));
    strip->setSpacing(4);
    strip->setFixedHeight(124);
    strip->setGridSize(QSize(140, 104));
    strip->setUniformItemSizes(true);
    strip->setModel(new FrameStripModel(loaded_, strip));
    column->addWidget(strip);

    auto* outer = new QWidget(this);
    auto* outerColumn = new QVBoxLayout(outer);
    outerColumn->setContentsMargins(0, 0, 0, 0);
    outerColumn->addWidget(page);
    outerColumn->addWidget(timelineList(loaded_->entries, outer), 1);
    pages_->addWidget(outer);
    pages_->setCurrentWidget(outer);
}

void RecordingInspector::showError()
{
    auto* label = new QLabel("Couldn't open this recording\n" + loadError_, this);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName("recordingError");
    label->setAlignment(Qt::AlignCenter);
    pages_->addWidget(label);
    pages_->setCurrentWidget(label);
}

} // namespace quorva
