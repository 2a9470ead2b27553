#include "publish/SharePDFWindow.h"

#include "publish/ShareGuidePDF.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quorva {

SharePDFWindow::SharePDFWindow(std::shared_ptr<DesktopHandoff> desktop, QWidget* parent)
    : QWidget(parent, Qt::Window), desktop_(std::move(desktop))
{
    setObjectName("sharePDFWindow");
    setWindowTitle("Share as PDF");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    title_ = new QLabel("Preparing the PDF…", this);
    title_->setObjectName("shareTitle");
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setWeight(QFont::DemiBold);
    title_->setFont(bold);
    layout->addWidget(title_);
    detail_ = new QLabel(this);
    detail_->setObjectName("shareDetail");
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->hide();
    layout->addWidget(detail_);
    path_ = new QLabel(this);
    path_->setObjectName("sharePath");
    path_->setTextFormat(Qt::PlainText);
    path_->setWordWrap(true);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path_->hide();
    layout->addWidget(path_);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setMinimumWidth(280);
    layout->addWidget(bar_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("cancel");
    connect(cancel_, &QPushButton::clicked, this, &SharePDFWindow::cancel);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    // What can be done with the PDF, once it is written.
    actions_ = new QWidget(this);
    auto* row = new QHBoxLayout(actions_);
    row->setContentsMargins(0, 0, 0, 0);
    auto* copy = new QPushButton("Copy PDF", actions_);
    copy->setObjectName("copyPDF");
    copy->setToolTip("Put the PDF on the clipboard, to paste into a message, a chat or a folder");
    auto* show = new QPushButton("Show in Files", actions_);
    show->setObjectName("showPDF");
    show->setToolTip("Show the PDF in the file manager");
    auto* open = new QPushButton("Open", actions_);
    open->setObjectName("openPDF");
    open->setToolTip("Open the PDF in the PDF viewer");
    auto* done = new QPushButton("Done", actions_);
    done->setObjectName("done");
    done->setDefault(true);
    row->addWidget(copy);
    row->addWidget(show);
    row->addWidget(open);
    row->addStretch();
    row->addWidget(done);
    actions_->hide();
    layout->addWidget(actions_);
    note_ = new QLabel(this);
    note_->setObjectName("shareNote");
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->hide();
    layout->addWidget(note_);

    connect(copy, &QPushButton::clicked, this, [this] {
        if (!file_)
            return;
        copyFileToClipboard(*file_);
        note_->setText("The PDF is on the clipboard: paste it where it should go.");
        note_->show();
    });
    connect(show, &QPushButton::clicked, this, [this] {
        if (!file_ || !desktop_)
            return;
        if (!desktop_->revealFile(*file_)) {
            note_->setText("No file manager answered. The PDF is at the path above.");
            note_->show();
        }
    });
    connect(open, &QPushButton::clicked, this, [this] {
        if (!file_ || !desktop_)
            return;
        if (!desktop_->openFile(*file_)) {
            note_->setText("No application opens PDF files here. The PDF is at the path above.");
            note_->show();
        }
    });
    connect(done, &QPushButton::clicked, this, &QWidget::close);
}

SharePDFWindow::~SharePDFWindow()
{
    cancelFlag_->store(true);
}

double SharePDFWindow::fraction() const
{
    return bar_->value() / 1000.0;
}

void SharePDFWindow::cancel()
{
    cancelFlag_->store(true);
    close();
}

void SharePDFWindow::closeEvent(QCloseEvent* event)
{
    // Closed while drawing: the share is cancelled. Closed once written:
    // the PDF stays in its private folder until old shares are removed.
    if (!file_)
        cancelFlag_->store(true);
    event->accept();
}

std::string SharePDFWindow::readyTitle(const std::filesystem::path& file)
{
    return "“" + file.filename().string() + "” is ready to share";
}

std::string SharePDFWindow::readyDetail()
{
    return "Copy it to paste it into a message, a chat or a folder, show it in the file manager, or open it. "
           "Quorva keeps it in a private temporary folder for a day.";
}

void SharePDFWindow::copyFileToClipboard(const std::filesystem::path& file)
{
    const QString path = QString::fromStdString(file.string());
    const QUrl url = QUrl::fromLocalFile(path);
    auto* data = new QMimeData;
    data->setUrls({url});
    // What GNOME's and other file managers paste a copied file from.
    data->setData("x-special/gnome-copied-files", QByteArray("copy\n") + url.toEncoded());
    data->setText(path);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void SharePDFWindow::showReady(const std::filesystem::path& file)
{
    file_ = file;
    title_->setText(QString::fromStdString(readyTitle(file)));
    detail_->setText(QString::fromStdString(readyDetail()));
    detail_->show();
    path_->setText(QString::fromStdString(file.string()));
    path_->show();
    bar_->hide();
    cancel_->hide();
    actions_->show();
    adjustSize();
}

SharePDFWindow* SharePDFWindow::start(GuideDocument& document, const UserDefaults& defaults,
                                      std::shared_ptr<DesktopHandoff> desktop,
                                      std::function<void(const std::string&)> failed,
                                      std::function<void(std::function<void()>)> executor)
{
    auto* window = new SharePDFWindow(std::move(desktop));
    QPointer<SharePDFWindow> guard(window);
    try {
        shareGuideAsPDFInBackground(
            document, defaults,
            [guard, failed = std::move(failed)](std::optional<std::filesystem::path> file, const std::string& error) {
                if (guard) {
                    emit guard->finished();
                    if (file)
                        guard->showReady(*file);
                    else
                        guard->close();
                }
                if (!file && !error.empty() && failed)
                    failed(error);
            },
            std::move(executor),
            [guard](double fraction) {
                if (guard)
                    guard->bar_->setValue(int(fraction * 1000));
            },
            window->cancelFlag_);
    } catch (...) {
        delete window;
        throw;
    }
    window->show();
    return window;
}

} // namespace quorva
