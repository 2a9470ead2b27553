#include "setup/ShortcutSheet.h"

#include "look/SharedLook.h"
#include "platform/KeyCodeTable.h"
#include "setup/OnbLook.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quorva {

namespace {

QLabel* shortcutLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    l->setFont(f);
    l->setAlignment(Qt::AlignHCenter);
    l->setWordWrap(true);
    return l;
}

QWidget* keyCap(const QString& text, QWidget* parent)
{
    auto* cap = new QLabel(text, parent);
    QFont f = cap->font();
    f.setPixelSize(17);
    cap->setFont(f);
    cap->setAlignment(Qt::AlignCenter);
    // A single key is a 40 × 40 cap; a longer name gets 8 points either side.
    const int textWidth = QFontMetrics(f).horizontalAdvance(text);
    cap->setFixedSize(text.size() > 1 ? std::max(40, textWidth + 16 + 2) : 40, 40);
    setLookStyleSheet(cap, QString("QLabel { background: palette(base); border: 1px solid %1; border-bottom: 3px solid %1; "
                                   "border-radius: 8px; }")
                               .arg(OnbPalette::border.token()));
    return cap;
}

} // namespace

std::optional<ShortcutKeyEvent> ShortcutSheet::keyEventFrom(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock: return std::nullopt;
    default: break;
    }
    ShortcutKeyEvent out;
    out.type = ShortcutKeyEvent::Type::keyDown;
    const auto stored = keycodes::storedKeyCodeForX(event.nativeScanCode());
    if (!stored)
        return std::nullopt;
    out.keyCode = std::uint32_t(*stored);
    if (event.nativeModifiers() != 0 || event.nativeScanCode() != 0) {
        out.carbonModifiers = keycodes::carbonModifiersFromX(event.nativeModifiers());
    }
    // Without the X state (another platform plugin), from Qt's modifiers.
    if (out.carbonModifiers == 0) {
        const auto m = event.modifiers();
        if (m & Qt::ControlModifier)
            out.carbonModifiers |= Shortcut::control;
        if (m & Qt::AltModifier)
            out.carbonModifiers |= Shortcut::option;
        if (m & Qt::ShiftModifier)
            out.carbonModifiers |= Shortcut::shift;
        if (m & Qt::MetaModifier)
            out.carbonModifiers |= Shortcut::command;
    }
    const QString characters =
        event.key() == Qt::Key_Escape ? QString(QChar(0x1b)) : QKeySequence(event.key()).toString().toLower();
    out.charactersIgnoringModifiers = characters.toStdString();
    return out;
}

ShortcutSheet::ShortcutSheet(Model model, QWidget* parent) : QDialog(parent), model_(std::move(model))
{
    setObjectName("shortcutSheet");
    setWindowTitle("Keyboard Shortcuts");
    setFixedWidth(460);
    listening_ = std::make_unique<ShortcutListening>(model_.suspendHotKeys);
    const auto host = [this](ShortcutKind kind) {
        ShortcutRecorderModel::Host h;
        h.current = [this, kind] { return model_.current ? model_.current(kind) : Shortcut{}; };
        h.setShortcut = [this, kind](const Shortcut& s) {
            return model_.setShortcut ? model_.setShortcut(kind, s) : std::nullopt;
        };
        h.trayShown = model_.trayShown;
        return h;
    };
    recording_ = std::make_unique<ShortcutRecorderModel>(ShortcutKind::recording, host(ShortcutKind::recording), *listening_);
    paste_ = std::make_unique<ShortcutRecorderModel>(ShortcutKind::paste, host(ShortcutKind::paste), *listening_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(20);
    auto* heading1 = new QVBoxLayout();
    heading1->setSpacing(6);
    heading1->addWidget(shortcutLabel("Recording shortcut", 18, QFont::Bold, this));
    heading1->addWidget(shortcutLabel("Starts and stops a recording from any app.", 14, QFont::Normal, this));
    layout->addLayout(heading1);
    layout->addWidget(makeRecorder(*recording_));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    auto* heading2 = new QVBoxLayout();
    heading2->setSpacing(6);
    heading2->addWidget(shortcutLabel("Paste guide shortcut", 18, QFont::Bold, this));
    heading2->addWidget(shortcutLabel("After Copy for Markdown, pastes the guide step by step, so every screenshot uploads.", 14,
                              QFont::Normal, this));
    layout->addLayout(heading2);
    layout->addWidget(makeRecorder(*paste_));
    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    auto* done = new QPushButton("Done", this);
    done->setObjectName("shortcutDone");
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(done);
    layout->addLayout(bottom);

    for (ShortcutRecorderModel* r : {recording_.get(), paste_.get()})
        r->onChange = [this] { refresh(); };
    qApp->installEventFilter(this);
    refresh();
}

ShortcutSheet::~ShortcutSheet()
{
    qApp->removeEventFilter(this);
    for (ShortcutRecorderModel* r : {recording_.get(), paste_.get()})
        r->onChange = nullptr;
    recording_.reset();
    paste_.reset();
}

ShortcutRecorderModel& ShortcutSheet::recorder(ShortcutKind kind)
{
    return kind == ShortcutKind::paste ? *paste_ : *recording_;
}

QWidget* ShortcutSheet::makeRecorder(ShortcutRecorderModel& recorder)
{
    const QString prefix = recorder.kind() == ShortcutKind::paste ? "paste" : "recording";
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    auto* area = new QPushButton(box);
    area->setObjectName(prefix + "KeyArea");
    area->setFlat(true);
    area->setCursor(Qt::PointingHandCursor);
    area->setMinimumSize(202, 52);
    auto* caps = new QHBoxLayout(area);
    caps->setContentsMargins(6, 6, 6, 6);
    caps->setSpacing(6);
    connect(area, &QPushButton::clicked, this, [&recorder] { recorder.toggle(); });
    v->addWidget(area, 0, Qt::AlignHCenter);
    auto* message = shortcutLabel({}, 13, QFont::Medium, box);
    message->setObjectName(prefix + "Message");
    message->setMinimumHeight(18);
    v->addWidget(message);
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addStretch(1);
    auto* toggle = new QPushButton(box);
    toggle->setObjectName(prefix + "Toggle");
    connect(toggle, &QPushButton::clicked, this, [&recorder] { recorder.toggle(); });
    auto* reset = new QPushButton(box);
    reset->setObjectName(prefix + "Reset");
    reset->setFlat(true);
    connect(reset, &QPushButton::clicked, this, [&recorder] { recorder.reset(); });
    row->addWidget(toggle);
    row->addWidget(reset);
    row->addStretch(1);
    v->addLayout(row);

    refreshers_.push_back([&recorder, area, caps, message, toggle, reset] {
        while (QLayoutItem* item = caps->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        caps->addStretch(1);
        if (recorder.isRecording()) {
            auto* prompt = shortcutLabel("Press your shortcut…", 18, QFont::Medium, area);
            prompt->setWordWrap(false);
            prompt->setMinimumSize(190, 40);
            prompt->setAlignment(Qt::AlignCenter);
            prompt->setStyleSheet("color: palette(highlight);");
            caps->addWidget(prompt);
            prompt->show();
            area->setStyleSheet("QPushButton { background: rgba(0,117,222,0.08); border: 1.5px solid palette(highlight); "
                                "border-radius: 12px; }");
        } else {
            for (const auto& key : recorder.keyCaps()) {
                auto* cap = keyCap(QString::fromStdString(key), area);
                caps->addWidget(cap);
                // Shown now, not later from the event loop: the layout leaves
                // hidden widgets out of the size measured below.
                cap->show();
            }
            area->setStyleSheet("QPushButton { background: transparent; border: none; border-radius: 12px; }");
        }
        caps->addStretch(1);
        // The area grows with its caps ("Ctrl Alt Super R" is wider than the
        // least size), so no cap is drawn over its neighbour.
        caps->invalidate();
        area->setMinimumSize(std::max(202, caps->minimumSize().width()), 52);
        area->setAccessibleName(QString::fromStdString(recorder.accessibleLabel()));
        QString text = QString::fromStdString(recorder.message());
        QString color = OnbPalette::secondaryText.token();
        if (recorder.messageIsSaved()) {
            text = "✔ " + text;
            color = OnbPalette::green.token();
        } else if (recorder.messageIsProblem()) {
            text = "⚠ " + text;
            color = "@danger";
        }
        message->setText(text);
        setLookStyleSheet(message, QString("color: %1;").arg(color));
        toggle->setText(QString::fromStdString(recorder.toggleTitle()));
        reset->setText(QString::fromStdString(recorder.resetTitle()));
        reset->setVisible(recorder.showsReset());
    });
    return box;
}

void ShortcutSheet::refresh()
{
    for (const auto& refresher : refreshers_)
        refresher();
    adjustSize();
    // A message that wraps may get fewer lines' height than its text takes
    // at the sheet's fixed width (its size hint is measured wider): the
    // sheet grows until every message shows whole.
    for (int round = 0; round < 3; ++round) {
        layout()->activate();
        int missing = 0;
        for (auto* message : findChildren<QLabel*>()) {
            if (!message->objectName().endsWith("Message") || !message->isVisible())
                continue;
            missing = std::max(missing, message->heightForWidth(message->width()) - message->height());
        }
        if (missing <= 0)
            break;
        resize(width(), height() + missing);
    }
}

bool ShortcutSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && listening_->active()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Every key press meant for this sheet is taken while a recorder
        // listens: it reaches no button, and Return never presses Done.
        if (widget && widget->window() == this) {
            if (const auto shortcutEvent = keyEventFrom(*static_cast<QKeyEvent*>(event)))
                listening_->active()->handleKeyDown(*shortcutEvent);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShortcutSheet::done(int result)
{
    recording_->stopRecording();
    paste_->stopRecording();
    QDialog::done(result);
}

} // namespace quorva
