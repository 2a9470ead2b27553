#include "editor/GuidePreview.h"

#include "look/SharedLook.h"

#include "document/GuideDocument.h"
#include "document/Backdrop.h"
#include "editor/NumberBadge.h"
#include "editor/StepPictureView.h"
#include "model/UserDefaults.h"

#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace quorva {

namespace {

// A step's block: clicking anywhere in it selects the step.
class StepBlock : public QWidget {
public:
    StepBlock(GuideDocument* document, const Uuid& id, QWidget* parent) : QWidget(parent), document_(document), id_(id) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && document_)
            document_->setSelectedStepID(id_);
    }

private:
    QPointer<GuideDocument> document_;
    Uuid id_;
};

// The picture on the chosen backdrop: a rounded gradient card around it.
class BackdropFrame : public QWidget {
public:
    BackdropFrame(std::vector<Rgb24> stops, double padding, QWidget* parent) : QWidget(parent), stops_(std::move(stops))
    {
        auto* layout = new QVBoxLayout(this);
        const int p = int(padding);
        layout->setContentsMargins(p, p, p, p);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        for (std::size_t i = 0; i < stops_.size(); ++i)
            gradient.setColorAt(stops_.size() > 1 ? double(i) / double(stops_.size() - 1) : 0, QColor::fromRgb(stops_[i]));
        painter.setBrush(gradient);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(rect(), 22, 22);
    }

private:
    std::vector<Rgb24> stops_;
};

void addShadow(QWidget* widget, bool onBackdrop)
{
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setColor(QColor(0, 0, 0, onBackdrop ? 56 : 36));
    shadow->setBlurRadius(onBackdrop ? 36 : 20);
    shadow->setOffset(0, onBackdrop ? 12 : 6);
    widget->setGraphicsEffect(shadow);
}

} // namespace

GuidePreview::GuidePreview(GuideDocument* document, const UserDefaults& defaults, QWidget* parent)
    : QScrollArea(parent), document_(document), defaults_(defaults)
{
    setObjectName("guidePreview");
    setWidgetResizable(true);
    viewport()->installEventFilter(this);
    rebuild();
    if (document) {
        // The guide changed while the preview is open: it is laid out anew,
        // at the same place.
        connect(document, &GuideDocument::guideChanged, this, [this] {
            if (rebuildScheduled_)
                return;
            rebuildScheduled_ = true;
            QTimer::singleShot(0, this, [this] {
                rebuildScheduled_ = false;
                const int at = verticalScrollBar()->value();
                rebuild();
                // Back to the same place once the new content is laid out.
                QTimer::singleShot(0, this, [this, at] {
                    verticalScrollBar()->setValue(at);
                    scheduleShowing();
                });
            });
        });
    }
}

void GuidePreview::rebuild()
{
    for (const auto& picture : pictures_)
        if (picture)
            picture->releasePicture();
    pictures_.clear();
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(36, 32, 36, 32);
    column->setSpacing(0);
    GuideDocument* document = document_.data();
    if (!document) {
        setWidget(content);
        return;
    }
    const UserDefaults& defaults = defaults_;
    const Guide& guide = document->guide();
    const auto backdrop = currentBackdropSettings(defaults);
    std::vector<Rgb24> stops;
    if (backdrop) {
        stops = backdropGradient(backdrop->swatch, defaults);
        if (stops.empty())
            stops = backdropGradient("lavender", defaults);
    }
    auto* title = new QLabel(QString::fromStdString(guide.title), content);
    title->setTextFormat(Qt::PlainText);
    QFont large = title->font();
    large.setPointSizeF(large.pointSizeF() * 2);
    large.setBold(true);
    title->setFont(large);
    column->addWidget(title);
    column->addSpacing(40);
    for (std::size_t i = 0; i < guide.steps.size(); ++i) {
        const Step& step = guide.steps[i];
        auto* block = new StepBlock(document, step.id, content);
        auto* blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        blockColumn->setSpacing(12);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(10);
        heading->addWidget(new NumberBadge(int(i) + 1, 24, block));
        auto* stepTitle = new QLabel(QString::fromStdString(step.title), block);
        stepTitle->setTextFormat(Qt::PlainText);
        QFont semibold = stepTitle->font();
        semibold.setBold(true);
        semibold.setPointSizeF(semibold.pointSizeF() * 1.25);
        stepTitle->setFont(semibold);
        stepTitle->setWordWrap(true);
        heading->addWidget(stepTitle, 1);
        blockColumn->addLayout(heading);
        if (!step.detail.empty()) {
            auto* detail = new QLabel(QString::fromStdString(step.detail), block);
            detail->setTextFormat(Qt::PlainText);
            detail->setWordWrap(true);
            setLookStyleSheet(detail, "color:@inkSecondary;");
            blockColumn->addWidget(detail);
        }
        auto* picture = new StepPictureView(document, step, int(i) + 1, 2000, 10, block, false);
        pictures_.emplace_back(picture);
        picture->setObjectName(QString("previewPicture-%1").arg(i + 1));
        picture->setFitWidth(true);
        picture->setMinimumHeight(240);
        if (backdrop) {
            auto* frame = new BackdropFrame(stops, backdrop->padding, block);
            frame->setObjectName("previewBackdrop");
            frame->layout()->addWidget(picture);
            addShadow(picture, true);
            blockColumn->addSpacing(8);
            blockColumn->addWidget(frame);
        } else {
            addShadow(picture, false);
            blockColumn->addSpacing(8);
            blockColumn->addWidget(picture);
        }
        column->addWidget(block);
        if (i + 1 < guide.steps.size())
            column->addSpacing(211);
    }
    column->addStretch();
    setWidget(content);
}

bool GuidePreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport()) {
        if (event->type() == QEvent::Hide) {
            // Closed or hidden: every picture goes, renders not begun never begin.
            for (const auto& picture : pictures_)
                if (picture)
                    picture->releasePicture();
        } else if (event->type() == QEvent::Show || event->type() == QEvent::Resize) {
            scheduleShowing();
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void GuidePreview::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    scheduleShowing();
}

void GuidePreview::scheduleShowing()
{
    if (showingScheduled_)
        return;
    showingScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        showingScheduled_ = false;
        showVisiblePictures();
    });
}

int GuidePreview::distanceFromView(const QWidget* widget) const
{
    const QRect box(widget->mapTo(viewport(), QPoint()), widget->size());
    const QRect view = viewport()->rect();
    if (box.bottom() < view.top())
        return view.top() - box.bottom();
    if (box.top() > view.bottom())
        return box.top() - view.bottom();
    return 0;
}

void GuidePreview::showVisiblePictures()
{
    if (!viewport()->isVisible())
        return;
    // Nearest first: in view, then within half a screenful.
    const int reach = viewport()->height() / 2;
    std::vector<std::pair<int, StepPictureView*>> byDistance;
    for (const auto& picture : pictures_)
        if (picture)
            byDistance.emplace_back(distanceFromView(picture), picture.data());
    std::stable_sort(byDistance.begin(), byDistance.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    int kept = 0;
    for (const auto& [distance, picture] : byDistance) {
        if (distance <= reach && kept < kMaxPictures) {
            picture->loadPicture();
            ++kept;
        } else {
            picture->releasePicture();
        }
    }
}

} // namespace quorva
