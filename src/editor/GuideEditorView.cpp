#include "editor/GuideEditorView.h"

#include "look/SharedLook.h"

#include "document/GuideDocument.h"
#include "editor/EditorToolbarButtons.h"
#include "editor/GuideEditorBody.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorva {

GuideEditorView::State GuideEditorView::stateFor(const std::optional<Uuid>& generating, const Uuid& session,
                                                 bool documentOpen)
{
    if (generating == session)
        return State::generating;
    return documentOpen ? State::open : State::noGuide;
}

GuideEditorView::GuideEditorView(EditorHost host, SessionSummary session, GuideDocument* document, QWidget* parent)
    : QWidget(parent), host_(std::move(host)), session_(std::move(session)), document_(document)
{
    setObjectName("guideEditorView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    build();
}

void GuideEditorView::build()
{
    const auto generating = host_.generatingSessionID ? host_.generatingSessionID() : std::nullopt;
    state_ = stateFor(generating, session_.id, document_ != nullptr);
    // The old content may be what reported the change (a button's click): it
    // goes once the event is over.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    body_ = nullptr;
    progress_ = nullptr;
    message_ = nullptr;
    generate_ = nullptr;
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    if (state_ == State::open) {
        body_ = new GuideEditorBody(host_, session_, document_, content_);
        column->addWidget(body_);
        return;
    }
    // The short toolbar: back and help.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    bar->addWidget(makeBackToGuidesButton(host_, content_));
    bar->addStretch();
    bar->addWidget(makeHelpButton(host_, content_));
    column->addLayout(bar);
    column->addStretch();
    auto* centre = new QVBoxLayout;
    centre->setSpacing(14);
    centre->setAlignment(Qt::AlignCenter);
    if (state_ == State::generating) {
        progress_ = new QProgressBar(content_);
        progress_->setRange(0, 1000);
        progress_->setFixedWidth(280);
        progress_->setTextVisible(false);
        message_ = new QLabel(content_);
        message_->setTextFormat(Qt::PlainText);
        message_->setAlignment(Qt::AlignCenter);
        auto* local = new QLabel("Everything is processed on this computer.", content_);
        local->setAlignment(Qt::AlignCenter);
        setLookStyleSheet(local, "color:@inkTertiary;");
        centre->addWidget(progress_, 0, Qt::AlignCenter);
        centre->addWidget(message_);
        centre->addWidget(local);
    } else {
        auto* label = new QLabel("No guide yet", content_);
        QFont big = label->font();
        big.setBold(true);
        big.setPointSizeF(big.pointSizeF() * 1.4);
        label->setFont(big);
        label->setAlignment(Qt::AlignCenter);
        auto* description = new QLabel("Turn this recording into a step-by-step guide.", content_);
        description->setAlignment(Qt::AlignCenter);
        generate_ = new QPushButton("Generate Guide", content_);
        generate_->setObjectName("generateGuideButton");
        connect(generate_, &QPushButton::clicked, this, [this] {
            if (host_.generateGuide)
                host_.generateGuide(session_.id);
        });
        centre->addWidget(label);
        centre->addWidget(description);
        centre->addWidget(generate_, 0, Qt::AlignCenter);
    }
    column->addLayout(centre);
    column->addStretch();
    window()->setWindowTitle(QString::fromStdString(session_.guideTitle.value_or("Recording")));
    refresh();
}

void GuideEditorView::refresh()
{
    // Generation starting or ending for this recording changes what shows.
    const auto now = host_.generatingSessionID ? host_.generatingSessionID() : std::nullopt;
    if (stateFor(now, session_.id, document_ != nullptr) != state_) {
        build();
        return;
    }
    if (body_) {
        body_->refreshStatus();
        return;
    }
    const auto generating = host_.generatingSessionID ? host_.generatingSessionID() : std::nullopt;
    if (progress_)
        progress_->setValue(int((host_.generationProgress ? host_.generationProgress() : 0) * 1000));
    if (message_)
        message_->setText(QString::fromStdString(host_.generationMessage ? host_.generationMessage() : ""));
    if (generate_)
        generate_->setEnabled(!generating.has_value());
}

} // namespace quorva
