#include "library/IntegrationsDialog.h"

#include "library/LibraryLook.h"
#include "publish/IntegrationStore.h"
#include "publish/IntegrationsList.h"
#include "publish/ShareGuidePDF.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorva {

const char* const kIntegrationsPrivacyLead = "Stays on this computer.";
const char* const kIntegrationsPrivacyText =
    "Sign-in tokens are kept in your desktop\u2019s secret service and only ever go to the storage provider. "
    "Quorva itself only connects to download its models, to read its configuration document and to send the issue "
    "reports you choose to send; it never sees your tokens. On a new computer, you\u2019ll sign in once more.";

std::optional<std::string> integrationsStatus(int connectedCount)
{
    if (connectedCount <= 0)
        return std::nullopt;
    return "\u2713 " + std::to_string(connectedCount) + " connected.";
}

namespace {

// A band filled with a look colour, resolved each time it is painted.
class Panel : public QWidget {
public:
    Panel(AdaptiveColor fill, double radius, QWidget* parent) : QWidget(parent), fill_(std::move(fill)), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = fill_.current();
        if (radius_ > 0)
            library::fillRounded(p, QRectF(rect()), radius_, fill);
        else
            p.fillRect(rect(), fill);
    }

private:
    AdaptiveColor fill_;
    double radius_;
};

} // namespace

IntegrationsDialog::IntegrationsDialog(IntegrationStore& store, std::vector<IntegrationProvider> offered, QWidget* parent)
    : QDialog(parent), store_(store)
{
    setObjectName("integrationsDialog");
    setWindowTitle("Cloud storage");
    setFixedSize(860, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new Panel(Palette::surface(), 0, this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 18, 24, 18);
    headerRow->setSpacing(14);
    auto* tile = new QLabel(header);
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    tile->setObjectName("storageTile");
    followLook(tile, [tile] { tile->setPixmap(library::symbolPixmap("icloud", Palette::selectionInk().current(), 22, 2)); });
    setLookStyleSheet(tile, "background: @selection; border-radius: 12px;");
    headerRow->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* title = new QLabel("Cloud storage", header);
    QFont big = font();
    big.setPixelSize(20);
    big.setBold(true);
    title->setFont(big);
    titleRow->addWidget(title);
    // The pill follows connections made or ended inside the dialog.
    auto* pill = new QLabel(header);
    pill->setObjectName("connectedPill");
    setLookStyleSheet(pill, "color: @success; background: @successWash; border-radius: 9px; padding: 2px 8px;");
    titleRow->addWidget(pill);
    auto showCount = [pill, &store] {
        const auto status = integrationsStatus(store.connectedCount());
        pill->setText(QString::fromStdString(status.value_or("")));
        pill->setVisible(status.has_value());
    };
    showCount();
    observer_ = store.addObserver(showCount);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto* subtitle = new QLabel("Connect your own cloud storage to save your guides there. Choose Publish on any guide to "
                                "save it and get a link to share. Guides you don\u2019t publish stay on this computer.",
                                header);
    subtitle->setWordWrap(true);
    setLookColor(subtitle, QPalette::WindowText, Palette::inkSecondary());
    texts->addWidget(subtitle);
    headerRow->addLayout(texts, 1);
    auto* close = new QToolButton(header);
    close->setObjectName("closeDialog");
    close->setAutoRaise(true);
    followLook(close, [close] { close->setIcon(QIcon(library::symbolPixmap("xmark", Palette::icon().current(), 14, 2))); });
    close->setFixedSize(32, 32);
    close->setAccessibleName("Close");
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(close, 0, Qt::AlignTop);
    column->addWidget(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    setLookStyleSheet(divider, "color: @hairline;");
    column->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new Panel(Palette::panel(), 0, scroll);
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(24, 24, 24, 24);
    content->setSpacing(14);
    auto* note = new QLabel(QString("<b>%1</b> %2").arg(kIntegrationsPrivacyLead, kIntegrationsPrivacyText), body);
    note->setObjectName("privacyNote");
    note->setWordWrap(true);
    setLookStyleSheet(note, "background: @successWash; color: @ink; border-radius: 8px; padding: 10px 14px;");
    content->addWidget(note);
    desktop_ = makeQtDesktopHandoff();
    // The providers' cards and their actions are the publishing list's own;
    // it checks the storage of every connected provider each time it shows.
    auto* list = new IntegrationsList(store, std::move(offered), 2, desktop_.get(), body);
    content->addWidget(list);
    content->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
}

IntegrationsDialog::~IntegrationsDialog()
{
    store_.removeObserver(observer_);
}

} // namespace quorva
