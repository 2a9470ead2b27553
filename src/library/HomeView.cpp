#include "library/HomeView.h"

#include "library/EmptyLibraryView.h"
#include "library/GuideTableView.h"
#include "library/GuideThumbnail.h"
#include "library/HomeSidebar.h"
#include "library/LibraryHost.h"
#include "library/LibraryLook.h"
#include "library/RecordButtons.h"
#include "library/ToolbarIconButton.h"
#include "model/FolderStore.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorva {

namespace {

class Fill : public QWidget {
public:
    Fill(std::function<QColor()> color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), color_());
    }

private:
    std::function<QColor()> color_;
};

// The status line: one centred line over a hairline.
class StatusLine : public QLabel {
public:
    explicit StatusLine(QWidget* parent) : QLabel(parent)
    {
        setObjectName("statusLine");
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        setFixedHeight(28);
        QFont f = font();
        f.setPixelSize(11);
        setFont(f);
        setLookColor(this, QPalette::WindowText, Palette::inkSecondary());
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.fillRect(rect(), Palette::surface().current());
        p.fillRect(QRect(0, 0, width(), 1), Palette::track().current());
        p.end();
        QLabel::paintEvent(event);
    }
};

QWidget* plainSettings(QWidget* parent, std::function<void()> back)
{
    auto* page = new QWidget(parent);
    page->setObjectName("settingsPlaceholder");
    auto* column = new QVBoxLayout(page);
    auto* backButton = new QPushButton("Back to Home", page);
    backButton->setToolTip("Back to your guides (Esc)");
    QObject::connect(backButton, &QPushButton::clicked, page, back);
    column->addWidget(backButton, 0, Qt::AlignLeft);
    column->addStretch(1);
    return page;
}

} // namespace

HomeView::HomeView(LibraryHost& host, SettingsFactory settings, QWidget* parent)
    : QWidget(parent), host_(host), model_(host), settingsFactory_(std::move(settings)),
      thumbnails_(std::make_unique<ThumbnailLoader>())
{
    setObjectName("homeView");
    auto* pagesLayout = new QVBoxLayout(this);
    pagesLayout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    pagesLayout->addWidget(pages_);

    library_ = new QWidget(pages_);
    auto* libraryLayout = new QHBoxLayout(library_);
    libraryLayout->setContentsMargins(0, 0, 0, 0);
    // Two columns; the sidebar between 220 and 320 points wide, 248 at first.
    auto* columns = new QSplitter(Qt::Horizontal, library_);
    columns->setObjectName("homeSplit");
    columns->setChildrenCollapsible(false);
    columns->setHandleWidth(1);
    setLookStyleSheet(columns, "QSplitter::handle { background: @track; }");
    libraryLayout->addWidget(columns);

    // Sidebar column: the search field above the sidebar.
    sidebarColumn_ = new Fill([] { return Palette::panel().current(); }, library_);
    sidebarColumn_->setObjectName("sidebarColumn");
    sidebarColumn_->setMinimumWidth(220);
    sidebarColumn_->setMaximumWidth(320);
    auto* sideLayout = new QVBoxLayout(sidebarColumn_);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    sidebar_ = new HomeSidebar(model_, host_, [this] {
        model_.toggleSettings();
        refresh();
    }, sidebarColumn_);
    search_ = new QLineEdit(sidebarColumn_);
    search_->setObjectName("searchField");
    search_->setPlaceholderText("Search guides");
    search_->setClearButtonEnabled(true);
    search_->setAccessibleName("Search guides");
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.setSearch(text.toStdString());
        refresh();
    });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 10, 12, 0);
    searchRow->addWidget(search_);
    sideLayout->addLayout(searchRow);
    sideLayout->addWidget(sidebar_, 1);
    connect(sidebar_, &HomeSidebar::changed, this, &HomeView::refresh);
    columns->addWidget(sidebarColumn_);

    // Detail: toolbar, table area, status line.
    auto* detail = new Fill([] { return Palette::surface().current(); }, library_);
    detail->setObjectName("libraryDetail");
    auto* detailColumn = new QVBoxLayout(detail);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(18, 12, 18, 0);
    toolbar->setSpacing(8);
    sidebarToggle_ = new QToolButton(detail);
    sidebarToggle_->setObjectName("sidebarToggle");
    sidebarToggle_->setAutoRaise(true);
    sidebarToggle_->setText(QString::fromUtf8("\u2630"));
    sidebarToggle_->setToolTip("Show or hide the sidebar");
    connect(sidebarToggle_, &QToolButton::clicked, this, [this] { setSidebarShown(!host_.showsSidebar()); });
    toolbar->addWidget(sidebarToggle_);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    title_ = new QLabel(detail);
    title_->setTextFormat(Qt::PlainText);
    title_->setObjectName("collectionTitle");
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    subtitle_ = new QLabel(detail);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setObjectName("guideCount");
    setLookColor(subtitle_, QPalette::WindowText, Palette::inkSecondary());
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    toolbar->addLayout(titles);
    toolbar->addStretch(1);
    toolbarRecord_ = new RecordButtonBase(host_, false, detail);
    toolbar->addWidget(toolbarRecord_);
    auto* storage = new ToolbarIconButton("icloud", 32, detail);
    storage->setObjectName("storageButton");
    storage->setToolTip("Cloud storage");
    storage->setAccessibleName("Cloud storage");
    connect(storage, &QAbstractButton::clicked, this, [this] { host_.showHeaderDialog(HeaderDialog::integrations); });
    toolbar->addWidget(storage);
    auto* help = new QToolButton(detail);
    help->setObjectName("helpButton");
    help->setAutoRaise(true);
    help->setText("Help");
    help->setToolTip("Help: report an issue");
    connect(help, &QToolButton::clicked, this, [this] { host_.showHeaderDialog(HeaderDialog::reportIssue); });
    toolbar->addWidget(help);
    detailColumn->addLayout(toolbar);

    tableArea_ = new QStackedWidget(detail);
    tablePage_ = new QWidget(tableArea_);
    auto* tableColumn = new QVBoxLayout(tablePage_);
    tableColumn->setContentsMargins(18, 14, 18, 0);
    tableColumn->setSpacing(0);
    header_ = new HomeTableHeader(tablePage_);
    connect(header_, &HomeTableHeader::sortToggled, this, [this] {
        model_.setNewestFirst(!model_.newestFirst());
        refresh();
    });
    tableColumn->addWidget(header_);
    tableColumn->addSpacing(6);
    table_ = new GuideTableView(model_, host_, *thumbnails_, tablePage_);
    connect(table_, &GuideTableView::acted, this, &HomeView::afterAction);
    tableColumn->addWidget(table_, 1);
    tableArea_->addWidget(tablePage_);
    empty_ = new EmptyLibraryView(host_, [this] { search_->clear(); }, tableArea_);
    tableArea_->addWidget(empty_);
    detailColumn->addWidget(tableArea_, 1);
    status_ = new StatusLine(detail);
    detailColumn->addWidget(status_);
    columns->addWidget(detail);
    columns->setStretchFactor(0, 0);
    columns->setStretchFactor(1, 1);
    columns->setSizes({248, 1000});
    pages_->addWidget(library_);

    // Ctrl+, switches to the settings and back; Ctrl+F shows the search field.
    auto* settingsKey = new QShortcut(QKeySequence("Ctrl+,"), this);
    connect(settingsKey, &QShortcut::activated, this, [this] {
        model_.toggleSettings();
        refresh();
    });
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this, [this] {
        if (!host_.showsSidebar())
            setSidebarShown(true);
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });

    FolderStore& folders = host_.folders();
    connect(&folders, &FolderStore::foldersChanged, this, [this] {
        model_.foldersChanged();
        refresh();
    });
    connect(&folders, &FolderStore::assignmentsChanged, this, &HomeView::refresh);
    refresh();
}

HomeView::~HomeView() = default;

bool HomeView::showsSettings() const
{
    return pages_->currentWidget() == settings_ && settings_;
}

void HomeView::setSidebarShown(bool shown)
{
    host_.setShowsSidebar(shown);
    refresh();
}

void HomeView::startAfresh()
{
    model_.reset();
    search_->clear();
    refresh();
}

void HomeView::afterAction()
{
    refresh();
    // Dialogs open after the click that asked for them has finished.
    if (!presenting_ && (model_.renaming() || !model_.pendingDelete().empty()))
        QTimer::singleShot(0, this, [this] {
            if (model_.renaming())
                presentRename();
            else if (!model_.pendingDelete().empty())
                presentDelete();
        });
}

void HomeView::refresh()
{
    // Settings in place of the library.
    if (model_.settingsPage()) {
        if (!settings_) {
            const auto back = [this] {
                model_.setSettingsPage(std::nullopt);
                refresh();
            };
            settings_ = settingsFactory_ ? settingsFactory_(pages_, back) : plainSettings(pages_, back);
            pages_->addWidget(settings_);
        }
        pages_->setCurrentWidget(settings_);
        return;
    }
    if (settings_) {
        pages_->removeWidget(settings_);
        settings_->deleteLater();
        settings_ = nullptr;
    }
    pages_->setCurrentWidget(library_);

    const bool sidebarShown = host_.showsSidebar();
    sidebarColumn_->setVisible(sidebarShown);
    toolbarRecord_->setVisible(!sidebarShown);
    toolbarRecord_->refresh();
    sidebar_->refresh();

    auto visible = model_.visibleSessions();
    title_->setText(QString::fromStdString(model_.collectionTitle()));
    subtitle_->setText(QString::fromStdString(model_.guideCountText()));
    status_->setText(QString::fromStdString(model_.selectionText()));
    header_->setNewestFirst(model_.newestFirst());
    if (visible.empty()) {
        empty_->setKind(emptyLibraryKind(model_.trimmedSearch(), model_.filter().isAll(), model_.collectionTitle()));
        tableArea_->setCurrentWidget(empty_);
    } else {
        tableArea_->setCurrentWidget(tablePage_);
    }
    table_->setSessions(std::move(visible));
    if (search_->text().toStdString() != model_.search()) {
        const QSignalBlocker block(search_);
        search_->setText(QString::fromStdString(model_.search()));
    }
}

namespace {

// A dialog's width that leaves its title whole in a title bar: the text in
// the window manager's bold title font, with room for the window buttons.
int dialogWidthFor(const QWidget& dialog, const QString& title)
{
    QFont font = dialog.font();
    font.setBold(true);
    return std::max(360, QFontMetrics(font).horizontalAdvance(title) + 200);
}

} // namespace

void HomeView::presentRename()
{
    if (!model_.renaming() || presenting_)
        return;
    presenting_ = true;
    auto* dialog = new QDialog(window());
    dialog->setObjectName("renameDialog");
    dialog->setWindowTitle("Rename guide");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(dialog);
    auto* title = new QLabel("Rename guide", dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto* field = new QLineEdit(QString::fromStdString(model_.renameText()), dialog);
    field->setObjectName("renameField");
    field->setPlaceholderText("Title");
    field->selectAll();
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    auto* rename = buttons->addButton("Rename", QDialogButtonBox::AcceptRole);
    rename->setObjectName("renameButton");
    rename->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    // Wide enough for its title in the window manager's title bar.
    dialog->setMinimumWidth(dialogWidthFor(*dialog, dialog->windowTitle()));
    connect(dialog, &QDialog::finished, this, [this, field](int result) {
        if (result == QDialog::Accepted) {
            model_.setRenameText(field->text().toStdString());
            model_.commitRename();
        } else {
            model_.cancelRename();
        }
        presenting_ = false;
        refresh();
    });
    dialog->open();
    field->setFocus();
}

void HomeView::presentDelete()
{
    const auto texts = model_.deleteConfirmation();
    if (!texts || presenting_)
        return;
    presenting_ = true;
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(texts->title),
                                QString::fromStdString(texts->title), QMessageBox::Cancel, window());
    box->setObjectName("deleteConfirmation");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(QString::fromStdString(texts->message));
    // Titles and messages carry the user's own names: shown as typed, never as markup.
    for (auto* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    auto* remove = box->addButton(QString::fromStdString(texts->button), QMessageBox::DestructiveRole);
    remove->setObjectName("confirmDelete");
    box->setDefaultButton(QMessageBox::Cancel);
    // A message box sizes itself to its texts: a spanning spacer keeps it wide
    // enough for its title in the window manager's title bar.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(dialogWidthFor(*box, box->windowTitle()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        if (box->clickedButton() == static_cast<QAbstractButton*>(remove))
            model_.confirmDelete();
        else
            model_.cancelDelete();
        presenting_ = false;
        refresh();
    });
    box->open();
}

} // namespace quorva
