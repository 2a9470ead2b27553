#include "library/NewFolderSheet.h"

#include "library/LibraryLook.h"
#include "model/UnicodeText.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorva {

namespace {

QString sheetSymbolOf(FolderIcon icon)
{
    const auto name = symbolName(icon);
    return QString::fromUtf8(name.data(), int(name.size()));
}

} // namespace

class FolderIconPick : public QAbstractButton {
public:
    FolderIconPick(FolderIcon icon, QWidget* parent) : QAbstractButton(parent), icon_(icon)
    {
        const auto text = label(icon);
        setToolTip(QString::fromUtf8(text.data(), int(text.size())));
        setAccessibleName(toolTip());
        setObjectName("icon-" + toolTip());
        setFixedSize(34, 34);
        setCursor(Qt::PointingHandCursor);
    }
    void setOn(bool on)
    {
        on_ = on;
        setAccessibleDescription(on ? "selected" : "");
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        if (on_)
            library::fillRounded(p, box, 8, adaptiveColor(0xE5F1FC, 0x1E2A44).current());
        else if (underMouse())
            library::fillRounded(p, box, 8, QColor(0, 0, 0, 13));
        if (on_)
            library::strokeRounded(p, box, 8, Palette::accent().current(), 1.5);
        const QColor ink = on_ ? Palette::accent().current() : Palette::icon().current();
        p.drawPixmap(QPointF(8, 8), library::symbolPixmap(sheetSymbolOf(icon_), ink, 18, devicePixelRatioF()));
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    FolderIcon icon_;
    bool on_ = false;
};

NewFolderSheet::NewFolderSheet(FolderEditor editor, std::function<void(std::string, FolderIcon)> save, QWidget* parent)
    : QDialog(parent), editor_(std::move(editor)), save_(std::move(save)), icon_(editor_.icon)
{
    setObjectName("folderSheet");
    const bool editing = editor_.folderID.has_value();
    setWindowTitle(editing ? "Edit Folder" : "New Folder");
    setModal(true);
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    auto* title = new QLabel(editing ? "Edit Folder" : "New Folder", this);
    QFont big = font();
    big.setPixelSize(17);
    big.setBold(true);
    title->setFont(big);
    column->addWidget(title);
    column->addSpacing(4);
    auto* subtitle = new QLabel(editing ? "Change the icon or the name." : "Choose an icon, then name it.", this);
    setLookColor(subtitle, QPalette::WindowText, Palette::inkSecondary());
    column->addWidget(subtitle);
    column->addSpacing(16);

    auto* gridBox = new QFrame(this);
    gridBox->setObjectName("iconGrid");
    setLookStyleSheet(gridBox, "#iconGrid { background: @#FAFAFB/#26262A; border: 1px solid @track; border-radius: 10px; }");
    auto* grid = new QGridLayout(gridBox);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setVerticalSpacing(8);
    int index = 0;
    for (const auto& [icon, name] : EnumNames<FolderIcon>::cases) {
        auto* pick = new FolderIconPick(icon, gridBox);
        const FolderIcon chosen = icon;
        connect(pick, &QAbstractButton::clicked, this, [this, chosen] { setIcon(chosen); });
        grid->addWidget(pick, index / 6, index % 6, Qt::AlignCenter);
        picks_.push_back(pick);
        ++index;
    }
    column->addWidget(gridBox);
    column->addSpacing(16);
    auto* nameLabel = new QLabel("Name", this);
    QFont semibold = font();
    semibold.setWeight(QFont::DemiBold);
    nameLabel->setFont(semibold);
    column->addWidget(nameLabel);
    column->addSpacing(6);
    name_ = new QLineEdit(QString::fromStdString(editor_.name), this);
    name_->setObjectName("folderName");
    name_->setPlaceholderText("e.g. Onboarding");
    name_->setAccessibleName("Folder name");
    column->addWidget(name_);
    column->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton("Cancel", this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    saveButton_ = new QPushButton(editing ? "Save" : "Create", this);
    saveButton_->setObjectName("folderSave");
    saveButton_->setDefault(true);
    connect(saveButton_, &QPushButton::clicked, this, &NewFolderSheet::saveAndClose);
    connect(name_, &QLineEdit::returnPressed, this, &NewFolderSheet::saveAndClose);
    const auto updateEnabled = [this] { saveButton_->setEnabled(!text::trimmed(name_->text().toStdString()).empty()); };
    connect(name_, &QLineEdit::textChanged, this, updateEnabled);
    updateEnabled();
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton_);
    column->addLayout(buttons);
    setIcon(icon_);
    name_->setFocus();
}

void NewFolderSheet::setIcon(FolderIcon icon)
{
    icon_ = icon;
    for (std::size_t i = 0; i < picks_.size(); ++i)
        picks_[i]->setOn(EnumNames<FolderIcon>::cases[i].first == icon);
}

void NewFolderSheet::saveAndClose()
{
    const std::string trimmed = text::trimmed(name_->text().toStdString());
    if (trimmed.empty())
        return;
    if (save_)
        save_(trimmed, icon_);
    accept();
}

} // namespace quorva
