#include "setup/ReportIssueDialog.h"

#include "look/SharedLook.h"
#include "model/UnicodeText.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <thread>

namespace quorva {

namespace {

QLabel* reportHeading(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(20);
    f.setBold(true);
    l->setFont(f);
    return l;
}

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

ReportIssueDialog::ReportIssueDialog(Model model, QWidget* parent) : QDialog(parent), model_(std::move(model))
{
    setObjectName("reportIssue");
    setWindowTitle("Report an issue");
    auto* outer = new QVBoxLayout(this);
    // 520 wide; as tall as the form with its notes and error line.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);

    // The form.
    auto* formPage = new QWidget(stack_);
    formPage->setFixedWidth(520);
    auto* v = new QVBoxLayout(formPage);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(18);
    auto* header = new QVBoxLayout();
    header->setSpacing(4);
    header->addWidget(reportHeading("Report an issue", formPage));
    header->addWidget(wrapped("Something not working right? Tell us what happened and we’ll get back to you by email.",
                              formPage));
    v->addLayout(header);
    unavailable_ = wrapped(QString::fromStdString("Reports can’t be sent from this build: it has no address and key "
                                                  "for Quorva’s service. Please email " +
                                                  model_.links.supportAddress + " instead."),
                           formPage);
    unavailable_->setObjectName("reportUnavailable");
    unavailable_->setTextFormat(Qt::PlainText);
    setLookStyleSheet(unavailable_, "color: @danger; font-weight: 600;");
    unavailable_->setVisible(!model_.service.canSend());
    v->addWidget(unavailable_);
    auto* fields = new QHBoxLayout();
    fields->setSpacing(12);
    const auto column = [&](const QString& title, QLineEdit*& edit, const char* name, const QString& placeholder) {
        auto* c = new QVBoxLayout();
        c->setSpacing(7);
        auto* l = new QLabel(title, formPage);
        QFont f = l->font();
        f.setWeight(QFont::DemiBold);
        l->setFont(f);
        edit = new QLineEdit(formPage);
        edit->setObjectName(name);
        edit->setPlaceholderText(placeholder);
        c->addWidget(l);
        c->addWidget(edit);
        fields->addLayout(c, 1);
    };
    column("Name", name_, "reportName", "Your name");
    column("Email", email_, "reportEmail", "you@company.com");
    // An address is short: a long paste is cut rather than kept whole.
    email_->setMaxLength(int(kEmailInputLimit));
    v->addLayout(fields);
    auto* detailsBlock = new QVBoxLayout();
    detailsBlock->setSpacing(7);
    auto* detailsRow = new QHBoxLayout();
    auto* detailsLabel = new QLabel("What happened?", formPage);
    {
        QFont f = detailsLabel->font();
        f.setWeight(QFont::DemiBold);
        detailsLabel->setFont(f);
    }
    counter_ = new QLabel(formPage);
    counter_->setObjectName("reportCounter");
    detailsRow->addWidget(detailsLabel);
    detailsRow->addStretch(1);
    detailsRow->addWidget(counter_);
    detailsBlock->addLayout(detailsRow);
    details_ = new QPlainTextEdit(formPage);
    details_->setObjectName("reportDetails");
    details_->setFixedHeight(124);
    details_->setPlaceholderText(
        "Describe the issue — what you were doing, what you expected, and what happened instead.");
    details_->setAccessibleName("What happened?");
    details_->setTabChangesFocus(true);
    detailsBlock->addWidget(details_);
    v->addLayout(detailsBlock);
    versions_ = new QCheckBox("Include app version and system details (no recordings or guides)", formPage);
    versions_->setObjectName("reportVersions");
    versions_->setChecked(true);
    versions_->setToolTip(QString::fromStdString("Quorva " + model_.appVersion + ", " + model_.systemVersion));
    v->addWidget(versions_);
    error_ = wrapped({}, formPage);
    error_->setObjectName("reportError");
    setLookStyleSheet(error_, "color: @danger; font-weight: 600;");
    error_->hide();
    v->addWidget(error_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* cancel = new QPushButton("Cancel", formPage);
    cancel->setObjectName("reportCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    submit_ = new QPushButton("Submit Report", formPage);
    submit_->setObjectName("reportSubmit");
    submit_->setDefault(true);
    connect(submit_, &QPushButton::clicked, this, &ReportIssueDialog::send);
    buttons->addWidget(cancel);
    buttons->addWidget(submit_);
    v->addLayout(buttons);
    auto* sendKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(sendKey, &QShortcut::activated, this, &ReportIssueDialog::send);
    stack_->addWidget(formPage);

    // The thanks.
    auto* thanksPage = new QWidget(stack_);
    thanksPage->setFixedWidth(520);
    auto* t = new QVBoxLayout(thanksPage);
    t->setContentsMargins(24, 24, 24, 24);
    t->setSpacing(18);
    t->addWidget(reportHeading("Thanks, we’ve got your report", thanksPage));
    thanks_ = wrapped({}, thanksPage);
    thanks_->setObjectName("reportThanks");
    t->addWidget(thanks_);
    auto* doneRow = new QHBoxLayout();
    doneRow->addStretch(1);
    auto* done = new QPushButton("Done", thanksPage);
    done->setObjectName("reportDone");
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    doneRow->addWidget(done);
    t->addLayout(doneRow);
    t->addStretch(1);
    stack_->addWidget(thanksPage);

    // The footer.
    auto* footer = new QLabel(this);
    footer->setObjectName("reportFooter");
    footer->setContentsMargins(24, 0, 24, 20);
    if (const auto mailto = model_.links.supportMailto()) {
        footer->setText(QString("Other questions? Email <a href=\"%1\">%2</a>")
                            .arg(QString::fromStdString(*mailto).toHtmlEscaped(),
                                 QString::fromStdString(model_.links.supportAddress).toHtmlEscaped()));
        footer->setTextFormat(Qt::RichText);
        connect(footer, &QLabel::linkActivated, this, [this](const QString& link) {
            if (model_.openAddress)
                model_.openAddress(link.toStdString());
        });
    } else {
        // An address that isn't a plain one is not offered as a link.
        footer->setTextFormat(Qt::PlainText);
        footer->setText(QString::fromStdString(MakerLinks::supportAddressRefused));
    }
    outer->addWidget(footer);

    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        form_.name = text.toStdString();
        refresh();
    });
    connect(email_, &QLineEdit::textChanged, this, [this](const QString& text) {
        form_.email = text.toStdString();
        refresh();
    });
    connect(details_, &QPlainTextEdit::textChanged, this, [this] {
        form_.details = details_->toPlainText().toStdString();
        if (form_.limitDetails()) {
            const QSignalBlocker block(details_);
            details_->setPlainText(QString::fromStdString(form_.details));
            details_->moveCursor(QTextCursor::End);
        }
        refresh();
    });
    connect(versions_, &QCheckBox::toggled, this, [this](bool on) { form_.includeVersions = on; });

    // Filled from the saved account when both fields are empty.
    QWidget* focus = name_;
    if (model_.savedAccount) {
        if (const auto account = model_.savedAccount()) {
            name_->setText(QString::fromStdString(account->first));
            email_->setText(QString::fromStdString(account->second));
            focus = name_->text().isEmpty() ? static_cast<QWidget*>(name_)
                    : email_->text().isEmpty() ? static_cast<QWidget*>(email_)
                                               : static_cast<QWidget*>(details_);
        }
    }
    focus->setFocus();
    refresh();
}

void ReportIssueDialog::refresh()
{
    counter_->setText(QString("%1 / 1000").arg(text::graphemeCount(form_.details)));
    counter_->setAccessibleName(QString("%1 of 1000 characters").arg(text::graphemeCount(form_.details)));
    const bool can = form_.canSend() && model_.service.canSend();
    submit_->setEnabled(can);
    submit_->setText(form_.isSending ? "Sending…" : "Submit Report");
    submit_->setToolTip(QString::fromStdString(form_.sendTooltip()));
    error_->setVisible(errorText_.has_value());
    error_->setText(QString::fromStdString("⚠ " + errorText_.value_or("")));
    stack_->setCurrentIndex(sent_ ? 1 : 0);
    thanks_->setText(QString::fromStdString("We read every report. If we need more details, we’ll email you at " +
                                            text::trimmed(form_.email) + "."));
}

void ReportIssueDialog::send()
{
    if (!form_.canSend() || !model_.service.canSend())
        return;
    errorText_.reset();
    form_.isSending = true;
    refresh();
    const IssueReport report = form_.report(model_.appVersion, model_.systemVersion);
    const SignedRequest request =
        makeSignedRequest(model_.service, "v1/reports", report.encode(), model_.now ? model_.now() : 0);
    const MakerServiceSettings service = model_.service;
    QPointer<ReportIssueDialog> self(this);
    // The transfer runs off the interface thread; its answer comes back to it.
    std::thread([self, request, service] {
        auto answer = sendSignedRequest(request, service);
        QMetaObject::invokeMethod(qApp, [self, answer = std::move(answer)] {
            if (self)
                self->finished(answer);
        });
    }).detach();
}

void ReportIssueDialog::finished(const std::variant<std::string, QuorvaAPIError>& answer)
{
    if (const auto* error = std::get_if<QuorvaAPIError>(&answer))
        errorText_ = error->description();
    else
        sent_ = true;
    form_.isSending = false;
    refresh();
}

} // namespace quorva
