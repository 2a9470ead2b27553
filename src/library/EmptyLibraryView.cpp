#include "library/EmptyLibraryView.h"

#include "library/EmptyGuidesIllustration.h"
#include "library/LibraryHost.h"
#include "library/LibraryLook.h"
#include "library/RecordButtonModel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace quorva {

EmptyLibraryKind emptyLibraryKind(const std::string& trimmedSearch, bool allCollection, const std::string& collectionTitle)
{
    if (!trimmedSearch.empty())
        return {EmptyLibraryKind::Case::search, trimmedSearch};
    if (allCollection)
        return {EmptyLibraryKind::Case::firstRun, {}};
    return {EmptyLibraryKind::Case::folder, collectionTitle};
}

namespace {

QLabel* emptyText(const QString& value, double px, QFont::Weight weight, const AdaptiveColor& color, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(int(px));
    f.setWeight(weight);
    label->setFont(f);
    setLookColor(label, QPalette::WindowText, color);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A round-cornered tile with a symbol.
class SymbolTile : public QWidget {
public:
    // Ink and fill are look colours, resolved each time the tile is painted.
    SymbolTile(QString symbol, int side, int glyph, AdaptiveColor ink, AdaptiveColor fill, double radius, bool circle,
               QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), glyph_(glyph), ink_(std::move(ink)), fill_(std::move(fill)),
          radius_(radius), circle_(circle)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (circle_) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill_.current());
            p.drawEllipse(rect());
        } else {
            library::fillRounded(p, QRectF(rect()), radius_, fill_.current());
        }
        p.drawPixmap(QPointF((width() - glyph_) / 2.0, (height() - glyph_) / 2.0),
                     library::symbolPixmap(symbol_, ink_.current(), glyph_, devicePixelRatioF()));
    }

private:
    QString symbol_;
    int glyph_;
    AdaptiveColor ink_, fill_;
    double radius_;
    bool circle_;
};

// One key of the shortcut hint.
class KeyCap : public QLabel {
public:
    KeyCap(const QString& key, QWidget* parent) : QLabel(key, parent)
    {
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        setAlignment(Qt::AlignCenter);
        setFixedHeight(24);
        setMinimumWidth(24);
        setContentsMargins(6, 0, 6, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0, 0, 0, -1);
        library::fillRounded(p, box.translated(0, 1), 6, Palette::hairline().current());
        library::fillRounded(p, box, 6, Palette::surface().current());
        library::strokeRounded(p, box, 6, Palette::hairline().current(), 1);
        p.setFont(font());
        p.setPen(Palette::icon().current());
        p.drawText(box, Qt::AlignCenter, text());
    }
};

} // namespace

EmptyLibraryView::EmptyLibraryView(LibraryHost& host, std::function<void()> onClearSearch, QWidget* parent)
    : QWidget(parent), host_(host), onClearSearch_(std::move(onClearSearch))
{
    setObjectName("emptyLibrary");
    pages_ = new QStackedLayout(this);

    // First run.
    firstRun_ = new QWidget(this);
    auto* first = new QVBoxLayout(firstRun_);
    first->setContentsMargins(24, 24, 24, 24);
    first->setSpacing(0);
    first->addStretch(1);
    illustration_ = new EmptyGuidesIllustration(library::kEmptyBlue, firstRun_);
    first->addWidget(illustration_, 0, Qt::AlignHCenter);
    first->addSpacing(26);
    auto* title = emptyText("Record your first guide", 22, QFont::Bold, Palette::ink(), firstRun_);
    first->addWidget(title);
    first->addSpacing(8);
    auto* sentence = emptyText("Do the task once in any app. Quorva captures every click and writes the step-by-step guide for you.",
                          14, QFont::Normal, Palette::inkSecondary(), firstRun_);
    sentence->setWordWrap(true);
    sentence->setFixedWidth(420);
    sentence->setMinimumHeight(sentence->heightForWidth(420));
    first->addWidget(sentence, 0, Qt::AlignHCenter);
    first->addSpacing(22);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(14);
    actions->addStretch(1);
    record_ = new QPushButton(QString::fromUtf8("\u25CF  New recording"), firstRun_);
    record_->setObjectName("emptyRecordButton");
    record_->setFixedHeight(38);
    record_->setCursor(Qt::PointingHandCursor);
    record_->setStyleSheet(QString("QPushButton { color: white; font-weight: 600; font-size: 14px; padding: 0 18px;"
                                   " border: none; border-radius: 9px; background: %1; }"
                                   "QPushButton:hover { background: %2; }"
                                   "QPushButton:pressed { background: %2; }"
                                   "QPushButton:disabled { background: rgba(0,117,222,102); }")
                               .arg(library::kEmptyBlue.name(), library::kEmptyBlueHover.name()));
    connect(record_, &QPushButton::clicked, this, [this] { host_.toggleRecording(); });
    actions->addWidget(record_);
    auto* hint = new QHBoxLayout;
    hint->setSpacing(6);
    hint->addWidget(emptyText("or press", 13, QFont::Normal, Palette::inkSecondary(), firstRun_));
    keyCaps_ = new QWidget(firstRun_);
    keyCaps_->setObjectName("keyCaps");
    auto* caps = new QHBoxLayout(keyCaps_);
    caps->setContentsMargins(0, 0, 0, 0);
    caps->setSpacing(4);
    hint->addWidget(keyCaps_);
    actions->addLayout(hint);
    actions->addStretch(1);
    first->addLayout(actions);
    first->addSpacing(34);
    auto* strip = new QHBoxLayout;
    strip->setSpacing(0);
    strip->addStretch(1);
    const std::pair<const char*, const char*> steps[3] = {
        {"record.circle", "Start recording"}, {"cursorarrow.click.2", "Do the task once"}, {"list.number", "Get your guide"}};
    for (int i = 0; i < 3; ++i) {
        if (i) {
            auto* chevron = new QLabel(firstRun_);
            followLook(chevron, [chevron] {
                chevron->setPixmap(library::symbolPixmap("chevron.right", Palette::inkTertiary().current(), 10, 2));
            });
            chevron->setContentsMargins(14, 0, 14, 0);
            strip->addWidget(chevron);
        }
        auto* step = new QWidget(firstRun_);
        auto* row = new QHBoxLayout(step);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new SymbolTile(steps[i].first, 28, 16, AdaptiveColor::fixed(library::kEmptyBlue), Palette::selection(), 8, false, step));
        row->addWidget(emptyText(steps[i].second, 12.5, QFont::Medium, Palette::icon(), step));
        step->setAccessibleName(QString("Step %1: %2").arg(i + 1).arg(steps[i].second));
        strip->addWidget(step);
    }
    strip->addStretch(1);
    first->addLayout(strip);
    first->addStretch(1);
    pages_->addWidget(firstRun_);

    // Empty folder.
    folder_ = new QWidget(this);
    auto* folderColumn = new QVBoxLayout(folder_);
    folderColumn->addStretch(1);
    folderColumn->addWidget(new SymbolTile("folder", 96, 40, AdaptiveColor::fixed(library::kEmptyBlue), Palette::surface(), 24, false, folder_),
                            0, Qt::AlignHCenter);
    folderColumn->addSpacing(10);
    folderTitle_ = emptyText("", 18, QFont::Bold, Palette::ink(), folder_);
    folderColumn->addWidget(folderTitle_);
    folderColumn->addSpacing(6);
    folderColumn->addWidget(emptyText(QString::fromUtf8("Drag guides here from Collections, or move one with its \u22EF menu."), 13.5,
                                 QFont::Normal, Palette::inkSecondary(), folder_));
    folderColumn->addStretch(1);
    pages_->addWidget(folder_);

    // Search without hits.
    search_ = new QWidget(this);
    auto* searchColumn = new QVBoxLayout(search_);
    searchColumn->addStretch(1);
    searchColumn->addWidget(new SymbolTile("magnifyingglass", 76, 30, Palette::inkSecondary(), Palette::well(), 0, true, search_),
                            0, Qt::AlignHCenter);
    searchColumn->addSpacing(16);
    searchTitle_ = emptyText("", 20, QFont::Bold, Palette::ink(), search_);
    searchColumn->addWidget(searchTitle_);
    searchColumn->addSpacing(6);
    searchColumn->addWidget(emptyText("Try another word, or search by app name.", 13.5, QFont::Normal, Palette::inkSecondary(), search_));
    searchColumn->addSpacing(16);
    auto* clear = new QPushButton("Clear search", search_);
    clear->setObjectName("clearSearch");
    QuorvaButtonStyle{QuorvaButtonStyle::Variant::secondary, QuorvaButtonStyle::Size::medium}.apply(*clear);
    connect(clear, &QPushButton::clicked, this, [this] {
        if (onClearSearch_)
            onClearSearch_();
    });
    searchColumn->addWidget(clear, 0, Qt::AlignHCenter);
    searchColumn->addStretch(1);
    pages_->addWidget(search_);

    setKind({});
}

void EmptyLibraryView::setKind(const EmptyLibraryKind& kind)
{
    kind_ = kind;
    switch (kind.kind) {
    case EmptyLibraryKind::Case::firstRun: pages_->setCurrentWidget(firstRun_); break;
    case EmptyLibraryKind::Case::folder:
        folderTitle_->setText(QString::fromUtf8("\u201C%1\u201D is empty").arg(QString::fromStdString(kind.text)));
        pages_->setCurrentWidget(folder_);
        break;
    case EmptyLibraryKind::Case::search:
        searchTitle_->setText(QString::fromUtf8("No guides match \u201C%1\u201D").arg(QString::fromStdString(kind.text)));
        pages_->setCurrentWidget(search_);
        break;
    }
    refresh();
}

void EmptyLibraryView::refresh()
{
    const bool granted = host_.screenRecordingGranted();
    record_->setEnabled(granted && host_.phase().is(RecordingPhase::Kind::idle) && !host_.isWorking());
    const Shortcut shortcut = host_.shortcut();
    record_->setToolTip(granted ? QString::fromStdString("Start recording (" + shortcutDisplayText(shortcut) + ")")
                                : "Allow Screen Recording in setup first");
    auto* caps = static_cast<QHBoxLayout*>(keyCaps_->layout());
    while (auto* item = caps->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& key : shortcutKeyNames(shortcut))
        caps->addWidget(new KeyCap(QString::fromStdString(key), keyCaps_));
    keyCaps_->setAccessibleName(QString::fromStdString("or press " + shortcutSpoken(shortcut)));
}

} // namespace quorva
