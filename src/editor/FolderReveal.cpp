#include "editor/FolderReveal.h"

#include "platform/FileManagerReveal.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace quorva {

FolderReveal FolderReveal::desktop()
{
    FolderReveal reveal;
    reveal.showItems = [](const std::filesystem::path& item, std::function<void()> notRevealed) {
        revealInFileManager(item, std::move(notRevealed));
    };
    return reveal;
}

void FolderReveal::reveal(const std::filesystem::path& item, QWidget* parent) const
{
    QPointer<QWidget> owner(parent);
    auto tell = [owner, item] {
        if (!owner)
            return;
        auto* box = new QMessageBox(QMessageBox::Information, QString::fromStdString(notShownTitle()),
                                    QString::fromStdString(notShownTitle()), QMessageBox::Ok, owner);
        box->setObjectName("notShownMessage");
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setInformativeText(QString::fromStdString(notShownMessage(item)));
        // A path is shown as it is, and can be copied.
        for (auto* label : box->findChildren<QLabel*>()) {
            label->setTextFormat(Qt::PlainText);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        box->open();
    };
    if (showItems)
        showItems(item, tell);
    else
        tell();
}

std::string notShownTitle()
{
    return "No file manager answered";
}

std::string notShownMessage(const std::filesystem::path& item)
{
    return "It couldn’t be shown in a file manager. You’ll find it at " + item.string();
}

} // namespace quorva
