#include "setup/SetupFlowView.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quorva {

SetupFlowView::SetupFlowView(Model model, QWidget* parent) : QWidget(parent), model_(std::move(model))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    auto* title = new QLabel("Welcome to Quorva", this);
    QFont font = title->font();
    font.setPointSize(font.pointSize() + 8);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    auto* note = new QLabel("The guided setup isn't part of this version yet. Here is what Quorva can use right now.",
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    permissions_ = new QLabel(this);
    permissions_->setObjectName("setupPermissions");
    layout->addWidget(permissions_);
    downloads_ = new QLabel(this);
    downloads_->setObjectName("setupDownloads");
    layout->addWidget(downloads_);
    layout->addStretch(1);
    auto* go = new QPushButton("Continue to the library", this);
    go->setObjectName("setupFinish");
    connect(go, &QPushButton::clicked, this, [this] {
        if (model_.finish)
            model_.finish();
    });
    layout->addWidget(go);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &SetupFlowView::refresh);
    timer->start(1000);
    refresh();
}

void SetupFlowView::refresh()
{
    QString text;
    if (model_.permissionLines)
        for (const auto& [name, state] : model_.permissionLines())
            text += QString::fromStdString(name) + ": " + QString::fromStdString(state) + "\n";
    permissions_->setText(text.trimmed());
    if (model_.downloadPercent)
        downloads_->setText(QString("Models downloaded: %1%").arg(model_.downloadPercent()));
}

} // namespace quorva
