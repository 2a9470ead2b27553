#include "capture/RecordPickerPanel.h"

#include "capture/RecordPickerView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace quorva {
namespace {

// The panel window: frameless, above normal windows, on every desktop;
// Escape runs the cancel action and nothing else.
class PickerPanelWindow : public QWidget {
public:
    std::function<void()> onEscape;
    std::function<void()> onResize;

    explicit PickerPanelWindow(QWidget* parent)
        : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_DeleteOnClose, false);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            if (onEscape)
                onEscape();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (onResize)
            onResize();
    }
};

bool isOwnWindow(std::uint32_t windowID)
{
    return QWidget::find(static_cast<WId>(windowID)) != nullptr;
}

} // namespace

RecordPickerPanel::RecordPickerPanel(SourceFactory sourceFactory, RecordPickerModel::Executor executor, QObject* parent)
    : QObject(parent), sourceFactory_(std::move(sourceFactory)), executor_(std::move(executor))
{
}

RecordPickerPanel::~RecordPickerPanel()
{
    close(false);
}

void RecordPickerPanel::show(bool attach, QWidget* libraryWindow, const std::string& shortcutText,
                             std::function<void(RecordTarget)> onPick, std::function<void()> onCancel)
{
    close(false);
    onCancel_ = std::move(onCancel);
    onPick_ = std::move(onPick);

    source_ = sourceFactory_ ? sourceFactory_() : nullptr;
    previousWindow_.reset();
    if (source_) {
        if (auto active = source_->activeWindow(); active && !isOwnWindow(*active))
            previousWindow_ = active;
    }
    anchor_ = attach && libraryWindow && libraryWindow->isVisible() ? libraryWindow : nullptr;

    // The previous model may still be taking pictures; it finishes unseen.
    if (model_)
        model_->deleteLater();
    model_ = new RecordPickerModel(source_, executor_, this);
    metrics_ = anchor_ ? RecordPickerMetrics::anchored() : RecordPickerMetrics::free();

    QPointer<RecordPickerPanel> self(this);
    auto* window = new PickerPanelWindow(anchor_.data());
    view_ = new RecordPickerView(
        model_, metrics_, shortcutText,
        [self](RecordTarget target) {
            if (self)
                self->pick(target);
        },
        [self] {
            if (self)
                self->cancel();
        },
        window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(view_);
    window->onEscape = [self] {
        if (self)
            self->cancel();
    };
    window->onResize = [self] {
        if (self && self->panel_)
            self->position();
    };
    window->setAccessibleName(QString::fromUtf8(pickerText::heading));
    window->resize(static_cast<int>(metrics_.width), 440);

    panel_ = window;
    window->adjustSize();
    position();
    window->show();
    window->raise();
    window->activateWindow();
    window->setFocus();

    connect(model_, &RecordPickerModel::finished, this, [self] {
        if (self && self->panel_)
            self->position();
    });
    model_->load();
}

void RecordPickerPanel::pick(RecordTarget target)
{
    auto onPick = onPick_;
    close(target.kind == RecordTarget::Kind::display);
    if (onPick)
        onPick(target);
}

void RecordPickerPanel::cancel()
{
    auto action = std::move(onCancel_);
    onCancel_ = nullptr;
    close(true);
    if (action)
        action();
}

void RecordPickerPanel::close(bool reactivatePrevious)
{
    if (panel_) {
        QWidget* window = panel_;
        panel_ = nullptr;
        view_ = nullptr;
        window->hide();
        window->deleteLater();
    }
    anchor_ = nullptr;
    onCancel_ = nullptr;
    onPick_ = nullptr;
    if (reactivatePrevious && previousWindow_ && source_)
        source_->activateWindow(*previousWindow_);
    previousWindow_.reset();
}

void RecordPickerPanel::position()
{
    if (isPositioning_ || !panel_)
        return;
    isPositioning_ = true;
    QSize size = panel_->size();
    const QSize fitting = panel_->sizeHint();
    if (fitting.width() > 0 && fitting.height() > 0)
        size = fitting;
    QScreen* screen = nullptr;
    if (anchor_)
        screen = anchor_->screen();
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        isPositioning_ = false;
        return;
    }
    const QRect v = screen->availableGeometry();
    const PickerRect place = placePicker({double(v.x()), double(v.y()), double(v.width()), double(v.height())},
                                         size.width(), size.height(), anchor_ != nullptr);
    panel_->setGeometry(static_cast<int>(std::lround(place.x)), static_cast<int>(std::lround(place.y)),
                        static_cast<int>(std::lround(place.width)), static_cast<int>(std::lround(place.height)));
    isPositioning_ = false;
}

} // namespace quorva
