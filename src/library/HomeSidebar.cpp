#include "library/HomeSidebar.h"

#include "library/FolderRow.h"
#include "library/HomeModel.h"
#include "library/LibraryHost.h"
#include "library/LibraryLook.h"
#include "library/RecordButtons.h"
#include "library/SidebarDownloadCard.h"
#include "library/ToolbarIconButton.h"
#include "model/FolderStore.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorva {

namespace {

QString sidebarSymbolOf(FolderIcon icon)
{
    const auto name = symbolName(icon);
    return QString::fromUtf8(name.data(), int(name.size()));
}

// The Settings row: a gear, "Settings" and its shortcut.
class SettingsRow : public QAbstractButton {
public:
    explicit SettingsRow(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName("settingsRow");
        setText("Settings");
        setAccessibleName("Settings");
        setToolTip("Settings (Ctrl+,)");
        setFixedHeight(34);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintSidebarRowHighlight(p, QRectF(rect()), false, isDown(), underMouse());
        p.drawPixmap(QPointF(10, (height() - 18) / 2.0),
                     library::symbolPixmap("gearshape", Palette::icon().current(), 18, devicePixelRatioF()));
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(Palette::ink().current());
        p.drawText(QRect(10 + 18 + 11, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, "Settings");
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(Palette::inkSecondary().current());
        p.drawText(QRect(0, 0, width() - 10, height()), Qt::AlignRight | Qt::AlignVCenter, "Ctrl+,");
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

} // namespace

HomeSidebar::HomeSidebar(HomeModel& model, LibraryHost& host, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), model_(model), host_(host), openSettings_(std::move(openSettings))
{
    setObjectName("homeSidebar");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* wordmark = new LogoLockup(28, this);
    wordmark->setObjectName("wordmark");
    column->addSpacing(16);
    auto* wordmarkRow = new QHBoxLayout;
    wordmarkRow->setContentsMargins(20, 0, 20, 0);
    wordmarkRow->addWidget(wordmark);
    column->addLayout(wordmarkRow);
    column->addSpacing(20);

    record_ = new RecordButtonBase(host_, true, this);
    auto* recordRow = new QHBoxLayout;
    recordRow->setContentsMargins(10, 0, 10, 0);
    recordRow->addWidget(record_);
    column->addLayout(recordRow);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("QScrollArea { background: transparent; }");
    scroll->viewport()->setAutoFillBackground(false);
    auto* listBox = new QWidget(scroll);
    listBox->setObjectName("folderList");
    listBox->setStyleSheet("#folderList { background: transparent; }");
    auto* list = new QVBoxLayout(listBox);
    list->setContentsMargins(0, 0, 0, 12);
    list->setSpacing(2);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 18, 14, 6);
    auto* foldersLabel = new QLabel("FOLDERS", listBox);
    QFont small = font();
    small.setPixelSize(11);
    small.setWeight(QFont::DemiBold);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    foldersLabel->setFont(small);
    setLookColor(foldersLabel, QPalette::WindowText, Palette::inkSecondary());
    header->addWidget(foldersLabel);
    header->addStretch(1);
    auto* plus = new ToolbarIconButton("plus", 22, listBox);
    plus->setObjectName("newFolderButton");
    plus->setToolTip("New folder");
    plus->setAccessibleName("New folder");
    connect(plus, &QAbstractButton::clicked, this, [this] { editFolder(FolderEditor{}); });
    header->addWidget(plus);
    list->addLayout(header);

    const auto library = [this] {
        std::set<Uuid> ids;
        for (const auto& s : host_.sessions())
            ids.insert(s.id);
        return ids;
    };
    const auto wrap = [listBox](QWidget* row) {
        auto* box = new QHBoxLayout;
        box->setContentsMargins(10, 0, 10, 0);
        box->addWidget(row);
        return box;
    };
    collections_ = new FolderRow("Collections", "folder", listBox);
    collections_->setObjectName("collectionsRow");
    connect(collections_, &QAbstractButton::clicked, this, [this] {
        model_.setFilter(FolderFilter::all());
        emit changed();
    });
    collections_->acceptGuides(library, [this](std::vector<Uuid> ids) {
        host_.folders().assign(ids, std::nullopt);
        emit changed();
    });
    list->addLayout(wrap(collections_));
    folderList_ = new QVBoxLayout;
    folderList_->setSpacing(2);
    list->addLayout(folderList_);
    newFolder_ = new FolderRow("New folder", "folder.badge.plus", listBox);
    newFolder_->setObjectName("newFolderRow");
    newFolder_->setMuted(true);
    connect(newFolder_, &QAbstractButton::clicked, this, [this] { editFolder(FolderEditor{}); });
    list->addLayout(wrap(newFolder_));
    list->addStretch(1);
    scroll->setWidget(listBox);
    column->addWidget(scroll, 1);

    card_ = new SidebarDownloadCard(host_, this);
    auto* cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(12, 0, 12, 10);
    cardRow->addWidget(card_);
    column->addLayout(cardRow);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    setLookStyleSheet(divider, "background: @hairline;");
    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(12, 0, 12, 0);
    dividerRow->addWidget(divider);
    column->addLayout(dividerRow);

    auto* settings = new SettingsRow(this);
    connect(settings, &QAbstractButton::clicked, this, [this] {
        if (openSettings_)
            openSettings_();
    });
    auto* settingsRow = new QHBoxLayout;
    settingsRow->setContentsMargins(12, 11, 12, 11);
    settingsRow->addWidget(settings);
    column->addLayout(settingsRow);

    refresh();
}

void HomeSidebar::rebuildFolders()
{
    while (auto* item = folderList_->takeAt(0)) {
        if (auto* box = item->layout()) {
            while (auto* inner = box->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item;
    }
    folderRows_.clear();
    shownFolders_ = host_.folders().folders();
    QWidget* owner = collections_->parentWidget();
    for (const auto& folder : shownFolders_) {
        auto* row = new FolderRow(QString::fromStdString(folder.name), sidebarSymbolOf(folder.icon), owner);
        row->setObjectName("folder-" + QString::fromStdString(folder.name));
        const Uuid id = folder.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] {
            model_.setFilter(FolderFilter::folder(id));
            emit changed();
        });
        row->acceptGuides(
            [this] {
                std::set<Uuid> ids;
                for (const auto& s : host_.sessions())
                    ids.insert(s.id);
                return ids;
            },
            [this, id](std::vector<Uuid> ids) {
                host_.folders().assign(ids, id);
                emit changed();
            });
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, id](const QPoint& at) {
            const auto folder = host_.folders().folder(id);
            if (!folder)
                return;
            QMenu menu(this);
            menu.addAction("Rename\u2026", [this, folder] {
                editFolder(FolderEditor{Uuid::random(), folder->id, folder->name, folder->icon});
            });
            menu.addAction("Delete Folder\u2026", [this, folder] { askToDelete(*folder); });
            menu.exec(row->mapToGlobal(at));
        });
        auto* box = new QHBoxLayout;
        box->setContentsMargins(10, 0, 10, 0);
        box->addWidget(row);
        folderList_->addLayout(box);
        folderRows_.push_back(row);
    }
}

void HomeSidebar::refresh()
{
    if (shownFolders_ != host_.folders().folders() || folderRows_.size() != shownFolders_.size())
        rebuildFolders();
    const auto& sessions = host_.sessions();
    const FolderStore& folders = host_.folders();
    collections_->setCount((long long)sessions.size());
    collections_->setCurrent(model_.filter().isAll());
    for (std::size_t i = 0; i < folderRows_.size(); ++i) {
        const Uuid id = shownFolders_[i].id;
        long long count = 0;
        for (const auto& s : sessions)
            if (folders.folderID(s.id) == id)
                ++count;
        folderRows_[i]->setCount(count);
        folderRows_[i]->setCurrent(model_.filter().folderID == id);
    }
    record_->refresh();
    card_->refresh();
}

void HomeSidebar::editFolder(FolderEditor editor)
{
    auto* sheet = new NewFolderSheet(editor, [this, editor](std::string name, FolderIcon icon) {
        saveFolder(editor, name, icon);
    }, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void HomeSidebar::saveFolder(const FolderEditor& editor, const std::string& name, FolderIcon icon)
{
    if (editor.folderID) {
        host_.folders().updateFolder(*editor.folderID, name, icon);
    } else {
        const auto folder = host_.folders().createFolder(name, icon);
        model_.setFilter(FolderFilter::folder(folder.id));
    }
    refresh();
    emit changed();
}

void HomeSidebar::askToDelete(const GuideFolder& folder)
{
    QMessageBox box(QMessageBox::Warning, "Delete Folder",
                    QString("Delete \u201C%1\u201D?").arg(QString::fromStdString(folder.name)), QMessageBox::Cancel,
                    window());
    box.setObjectName("deleteFolderConfirmation");
    box.setInformativeText("Its guides aren\u2019t deleted. They stay in Collections.");
    // Titles and messages carry the user's own names: shown as typed, never as markup.
    for (auto* label : box.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    auto* remove = box.addButton("Delete Folder", QMessageBox::DestructiveRole);
    box.exec();
    if (box.clickedButton() == static_cast<QAbstractButton*>(remove)) {
        host_.folders().deleteFolder(folder.id);
        model_.foldersChanged();
        refresh();
        emit changed();
    }
}

void HomeSidebar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Palette::panel().current());
}

} // namespace quorva
