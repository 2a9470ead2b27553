#include "publish/SharePDFWindow.h"

#include "publish/ShareGuidePDF.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorva {

SharePDFWindow::SharePDFWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("sharePDFWindow");
    setWindowTitle("Share as PDF");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel("Preparing the PDF…", this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setMinimumWidth(280);
    layout->addWidget(bar_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancelButton = new QPushButton("Cancel", this);
    cancelButton->setObjectName("cancel");
    connect(cancelButton, &QPushButton::clicked, this, &SharePDFWindow::cancel);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
}

SharePDFWindow::~SharePDFWindow()
{
    cancel_->store(true);
}

double SharePDFWindow::fraction() const
{
    return bar_->value() / 1000.0;
}

void SharePDFWindow::cancel()
{
    cancel_->store(true);
    close();
}

void SharePDFWindow::closeEvent(QCloseEvent* event)
{
    cancel_->store(true);
    event->accept();
}

SharePDFWindow* SharePDFWindow::start(GuideDocument& document, const UserDefaults& defaults,
                                      std::shared_ptr<DesktopHandoff> desktop,
                                      std::function<void(const std::string&)> failed,
                                      std::function<void(std::function<void()>)> executor)
{
    auto* window = new SharePDFWindow;
    QPointer<SharePDFWindow> guard(window);
    try {
        shareGuideAsPDFInBackground(
            document, defaults, std::move(desktop),
            [guard, failed = std::move(failed)](std::optional<std::filesystem::path> file, const std::string& error) {
                if (guard) {
                    guard->done_ = true;
                    emit guard->finished();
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
            window->cancel_);
    } catch (...) {
        delete window;
        throw;
    }
    window->show();
    return window;
}

} // namespace quorva
