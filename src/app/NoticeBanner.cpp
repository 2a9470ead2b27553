#include "app/NoticeBanner.h"

#include "look/SharedLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorva {

NoticeBanner::NoticeBanner(std::function<void(const Uuid&)> dismiss, QWidget* parent)
    : QWidget(parent), dismiss_(std::move(dismiss))
{
    setObjectName("notices");
    setFocusPolicy(Qt::NoFocus);
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    hide();
}

void NoticeBanner::setNotices(const std::vector<AppNotice>& notices)
{
    std::vector<Uuid> ids;
    for (const auto& notice : notices)
        ids.push_back(notice.id);
    if (ids == shown_)
        return;
    shown_ = ids;
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const auto& notice : notices) {
        auto* row = new QWidget(this);
        row->setObjectName("notice");
        row->setFocusPolicy(Qt::NoFocus);
        setLookStyleSheet(row, "QWidget#notice{background:@#FDECEA/#3A2422;border-bottom:1px solid @#F3C7C1/#5A3430;}"
                               "QLabel{color:@#8A1C12/#FF6B5E;}");
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(20, 8, 12, 8);
        line->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Titles and messages carry paths and names: shown as written, never as markup.
        auto* title = new QLabel(QString::fromStdString(notice.title), row);
        title->setObjectName("noticeTitle");
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        auto* message = new QLabel(QString::fromStdString(notice.message), row);
        message->setObjectName("noticeMessage");
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        message->setFocusPolicy(Qt::NoFocus);
        texts->addWidget(title);
        texts->addWidget(message);
        line->addLayout(texts, 1);
        auto* close = new QPushButton("Close", row);
        close->setObjectName("noticeClose");
        close->setAccessibleName("Close the notice " + QString::fromStdString(notice.title));
        // Only a click closes it: no focus, so no Return, Space or Esc reaches it.
        close->setFocusPolicy(Qt::NoFocus);
        close->setAutoDefault(false);
        close->setDefault(false);
        const Uuid id = notice.id;
        connect(close, &QPushButton::clicked, this, [this, id] {
            if (dismiss_)
                dismiss_(id);
        });
        line->addWidget(close, 0, Qt::AlignTop);
        rows_->addWidget(row);
    }
    setVisible(!notices.empty());
}

} // namespace quorva
