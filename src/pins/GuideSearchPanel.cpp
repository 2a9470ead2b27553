#include "pins/GuideSearchPanel.h"

#include "pins/PageAddress.h"
#include "pins/ScreenPixels.h"

#include <QComboBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorva {

namespace {

QLabel* plain(QWidget* parent, const QString& text = {})
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString q(const std::string& text) { return QString::fromStdString(text); }

} // namespace

GuideSearchPanel::GuideSearchPanel(GuideSearchModel& model)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint),
      model_(model)
{
    setObjectName("guideSearchPanel");
    setWindowTitle("Pin a Guide");
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 12, 14, 10);
    auto* texts = new QVBoxLayout;
    const auto& captured = model_.captured();
    title_ = plain(header, q("Pin a guide to " + captured.summary));
    title_->setObjectName("pinPanelTitle");
    QFont bold = title_->font();
    bold.setWeight(QFont::DemiBold);
    title_->setFont(bold);
    texts->addWidget(title_);
    if (captured.app) {
        std::string line = "In " + captured.app->appName;
        if (captured.app->root == PinRootKind::menuBar)
            line += " · menu bar";
        else if (!captured.app->anchors.empty())
            line += " · on the “" + captured.app->anchors.front().name + "” tab";
        place_ = plain(header, q(line));
        texts->addWidget(place_);
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        scope_ = new QComboBox(header);
        scope_->setObjectName("pinScope");
        scope_->addItem("This page");
        scope_->addItem("Pages like this");
        scope_->addItem("Whole site");
        scope_->setCurrentIndex(static_cast<int>(model_.scope()));
        connect(scope_, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (!refreshing_ && index >= 0)
                model_.setScope(static_cast<URLMatchScope>(index));
        });
        row->addWidget(scope_);
        pattern_ = plain(header);
        pattern_->setObjectName("pinPattern");
        row->addWidget(pattern_, 1);
        texts->addLayout(row);
    }
    if (captured.strength == PinStrength::weak) {
        weak_ = plain(header, "This element has little to identify it, so the pin may not be found again reliably.");
        weak_->setWordWrap(true);
        weak_->setStyleSheet("color: #c25e00;");
        texts->addWidget(weak_);
    }
    headerLayout->addLayout(texts, 1);
    auto* close = new QToolButton(header);
    close->setText("✕");
    close->setToolTip("Cancel (Esc)");
    close->setAccessibleName("Close");
    connect(close, &QToolButton::clicked, this, [this] {
        if (model_.onCancel)
            model_.onCancel();
    });
    headerLayout->addWidget(close, 0, Qt::AlignTop);
    layout->addWidget(header);

    search_ = new QLineEdit(this);
    search_->setObjectName("guideSearchField");
    search_->setPlaceholderText("Search guides…");
    search_->setClearButtonEnabled(false);
    search_->setContentsMargins(14, 6, 14, 6);
    QFont big = search_->font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    search_->setFont(big);
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setQuery(text.toStdString()); });
    search_->installEventFilter(this);
    layout->addWidget(search_);

    list_ = new QListWidget(this);
    list_->setObjectName("guideResults");
    list_->setFocusPolicy(Qt::NoFocus);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = list_->row(item);
        // Picking may rebuild the list: not from inside its own click.
        QMetaObject::invokeMethod(
            this,
            [this, row] {
                model_.moveSelection(row - model_.selectedIndex());
                model_.pick();
            },
            Qt::QueuedConnection);
    });
    layout->addWidget(list_, 1);
    empty_ = plain(this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(30, 30, 30, 30);
    empty_->setWordWrap(true);
    layout->addWidget(empty_, 1);

    errorRow_ = new QWidget(this);
    errorRow_->setStyleSheet("background: rgba(215,0,21,20);");
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(10, 10, 10, 10);
    error_ = plain(errorRow_);
    error_->setObjectName("pinSaveError");
    error_->setWordWrap(true);
    errorLayout->addWidget(error_, 1);
    auto* retry = new QPushButton("Retry", errorRow_);
    connect(retry, &QPushButton::clicked, this, [this] { model_.pick(); });
    errorLayout->addWidget(retry);
    layout->addWidget(errorRow_);

    model_.onChange = [this] { refresh(); };
    refresh();
}

void GuideSearchPanel::refresh()
{
    refreshing_ = true;
    const auto& captured = model_.captured();
    if (pattern_) {
        const std::string& address = captured.page.normalizedURL;
        const std::string pattern = model_.scope() == URLMatchScope::page           ? address
                                    : model_.scope() == URLMatchScope::similarPages ? similarPagesPattern(address)
                                                                                    : siteOfNormalizedURL(address);
        pattern_->setText(pattern_->fontMetrics().elidedText(q(pattern), Qt::ElideMiddle, kWidth - 200));
        scope_->setCurrentIndex(static_cast<int>(model_.scope()));
    }
    if (search_->text().toStdString() != model_.query())
        search_->setText(q(model_.query()));
    const auto results = model_.results();
    list_->clear();
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto& entry = results[i];
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(entry.createdAt.time_since_epoch()).count();
        const QString date = QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds).date(), QLocale::ShortFormat);
        auto* item = new QListWidgetItem(q(entry.title) + "\n" + QString::number(entry.stepCount) + " steps · " + date);
        list_->addItem(item);
    }
    if (!results.empty())
        list_->setCurrentRow(model_.selectedIndex());
    const bool showEmpty = model_.isLoading() || results.empty();
    list_->setVisible(!showEmpty);
    empty_->setVisible(showEmpty);
    if (model_.isLoading())
        empty_->setText("Loading guides…");
    else if (model_.query().empty())
        empty_->setText("No guides yet. Record one first.");
    else
        empty_->setText(q("No guides match “" + model_.query() + "”."));
    errorRow_->setVisible(model_.errorMessage().has_value());
    error_->setText(q(model_.errorMessage().value_or("")));
    search_->setEnabled(true);
    refreshing_ = false;
}

bool GuideSearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down: model_.moveSelection(1); return true;
        case Qt::Key_Up: model_.moveSelection(-1); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: model_.pick(); return true;
        case Qt::Key_Escape:
            if (model_.onCancel)
                model_.onCancel();
            return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GuideSearchPanel::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (!closingByOwner_ && model_.onCancel)
        model_.onCancel();
}

GuideSearchPanelController::~GuideSearchPanelController() { close(); }

QPoint GuideSearchPanelController::placement(QRect element, QSize size, QRect screen)
{
    int x = element.isEmpty() ? screen.center().x() - size.width() / 2 : element.right() + 12;
    if (x + size.width() > screen.right())
        x = element.left() - 12 - size.width();
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() - size.width()));
    int y = element.isEmpty() ? screen.center().y() - size.height() / 2 : element.top();
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() - size.height()));
    return {x, y};
}

void GuideSearchPanelController::show(GuideSearchModel& model, QRect nextTo)
{
    close();
    if (!nextTo.isEmpty())
        nextTo = logicalFromNative(nextTo);
    panel_ = new GuideSearchPanel(model);
    QScreen* screen = QGuiApplication::screenAt(nextTo.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    panel_->move(placement(nextTo, panel_->size(), area));
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    panel_->search_->setFocus();
}

void GuideSearchPanelController::close()
{
    if (!panel_)
        return;
    panel_->closingByOwner_ = true;
    panel_->model_.onChange = nullptr;
    panel_->hide();
    panel_->deleteLater();
    panel_ = nullptr;
}

} // namespace quorva
