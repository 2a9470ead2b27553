#include "library/HomeView.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorva {

HomeView::HomeView(Model model, QWidget* parent) : QWidget(parent), model_(std::move(model))
{
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* heading = new QLabel("All guides", this);
    QFont font = heading->font();
    font.setPointSize(font.pointSize() + 4);
    font.setBold(true);
    heading->setFont(font);
    bar->addWidget(heading);
    bar->addStretch(1);
    status_ = new QLabel(this);
    status_->setObjectName("homeStatus");
    bar->addWidget(status_);
    record_ = new QPushButton(this);
    record_->setObjectName("recordButton");
    connect(record_, &QPushButton::clicked, this, [this] {
        if (model_.record)
            model_.record();
    });
    bar->addWidget(record_);
    layout->addLayout(bar);

    list_ = new QListWidget(this);
    list_->setObjectName("guideList");
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
        if (auto id = currentID(); id && model_.open)
            model_.open(*id);
    });
    layout->addWidget(list_, 1);

    auto* actions = new QHBoxLayout;
    auto addAction = [&](const QString& text, std::function<void(Uuid)> action) {
        auto* button = new QPushButton(text, this);
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (auto id = currentID(); id && action)
                action(*id);
        });
        actions->addWidget(button);
    };
    addAction("Open", [this](Uuid id) { model_.open(id); });
    addAction("Rename…", [this](Uuid id) {
        bool ok = false;
        const QString title = QInputDialog::getText(this, "Rename guide", "Title:", QLineEdit::Normal, {}, &ok);
        if (ok && model_.rename)
            model_.rename(id, title.toStdString());
    });
    addAction("Export…", [this](Uuid id) { model_.exportGuide(id); });
    addAction("Delete", [this](Uuid id) {
        if (QMessageBox::question(this, "Delete guide", "Move this recording and its guide to the Trash?") ==
            QMessageBox::Yes)
            model_.remove(id);
    });
    actions->addStretch(1);
    layout->addLayout(actions);
    refresh();
}

std::optional<Uuid> HomeView::currentID() const
{
    const auto* item = list_->currentItem();
    if (!item)
        return std::nullopt;
    return Uuid::fromString(item->data(Qt::UserRole).toString().toStdString());
}

void HomeView::refresh()
{
    const auto keep = currentID();
    list_->clear();
    if (model_.rows) {
        for (const auto& row : model_.rows()) {
            auto* item = new QListWidgetItem(QString::fromStdString(row.title + "\n" + row.detail), list_);
            item->setData(Qt::UserRole, QString::fromStdString(row.id.toString()));
            if (keep && *keep == row.id)
                list_->setCurrentItem(item);
        }
    }
    if (list_->count() == 0)
        new QListWidgetItem("No recordings yet. Press Record to make your first guide.", list_);
    record_->setText(model_.recordButtonText ? QString::fromStdString(model_.recordButtonText()) : "Record");
    status_->setText(model_.statusText ? QString::fromStdString(model_.statusText()) : QString());
}

} // namespace quorva
