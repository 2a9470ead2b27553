#include "editor/BackgroundPaletteDialog.h"

#include "look/SharedLook.h"

#include "model/UserDefaults.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorva {

namespace {

QColor color(Rgb24 v)
{
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

QString capitalised(const std::string& name)
{
    QString text = QString::fromStdString(name);
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// The gradient of a swatch's colour.
class PreviewTile : public QWidget {
public:
    explicit PreviewTile(QWidget* parent) : QWidget(parent) { setFixedSize(44, 44); }
    void setColor(Rgb24 value)
    {
        value_ = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto stops = backgroundGradientColors(value_);
        QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
        for (std::size_t i = 0; i < stops.size(); ++i)
            gradient.setColorAt(stops.size() == 1 ? 0 : double(i) / double(stops.size() - 1), color(stops[i]));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, gradient);
        painter.setPen(QPen(QColor(0, 0, 0, 20), 1));
        painter.drawPath(shape);
    }

private:
    Rgb24 value_ = 0;
};

} // namespace

BackgroundPaletteDialog::BackgroundPaletteDialog(UserDefaults& defaults, QWidget* parent)
    : QDialog(parent), defaults_(defaults)
{
    setObjectName("backgroundPaletteDialog");
    setWindowTitle("Manage Background Color");
    setFixedWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(0);
    auto* title = new QLabel("Manage Background Color", this);
    setLookStyleSheet(title, "font-size:17px;font-weight:700;color:@ink;");
    column->addWidget(title);
    column->addSpacing(8);
    auto* intro = new QLabel(QString::fromUtf8("Pick a color or type a hex code for each swatch. Your colors are saved "
                                               "on this computer and replace Quorva\u2019s defaults until you reset "
                                               "them."),
                             this);
    intro->setWordWrap(true);
    setLookStyleSheet(intro, "font-size:13px;color:@inkSecondary;");
    column->addWidget(intro);
    column->addSpacing(20);
    for (const char* name : kSwatchNames) {
        const std::string swatch = name;
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        auto* tile = new PreviewTile(this);
        tiles_[swatch] = tile;
        row->addWidget(tile);
        auto* box = new QWidget(this);
        box->setObjectName("hexBox");
        box->setFixedHeight(40);
        auto* inside = new QHBoxLayout(box);
        inside->setContentsMargins(12, 0, 6, 0);
        inside->setSpacing(2);
        auto* hash = new QLabel("#", box);
        setLookStyleSheet(hash, "color:@inkTertiary;font-family:monospace;font-size:14px;");
        inside->addWidget(hash);
        auto* field = new QLineEdit(box);
        field->setObjectName(QString("hex-%1").arg(name));
        field->setFrame(false);
        field->setAccessibleName(capitalised(swatch) + " hex color");
        setLookStyleSheet(field, "font-family:monospace;font-size:14px;background:transparent;");
        connect(field, &QLineEdit::textEdited, this, [this, swatch](const QString& text) { setDraft(swatch, text); });
        fields_[swatch] = field;
        inside->addWidget(field, 1);
        auto* chip = new QToolButton(box);
        chip->setFixedSize(44, 28);
        chip->setToolTip("Choose a color");
        chip->setAccessibleName("Choose " + capitalised(swatch) + " color");
        connect(chip, &QToolButton::clicked, this, [this, swatch] { pick(swatch); });
        chips_[swatch] = chip;
        inside->addWidget(chip);
        row->addWidget(box, 1);
        column->addLayout(row);
        column->addSpacing(10);
    }
    column->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    reset_ = new QPushButton(QString::fromUtf8("\u21BA Reset to default"), this);
    reset_->setObjectName("resetPalette");
    reset_->setFlat(true);
    reset_->setToolTip(QString::fromUtf8("Use Quorva\u2019s colors again"));
    setLookStyleSheet(reset_, "QPushButton{color:#0075DE;border:none;}QPushButton:disabled{color:@#B8B8BE/#5A5A60;}");
    reset_->setAutoDefault(false);
    connect(reset_, &QPushButton::clicked, this, &BackgroundPaletteDialog::resetToDefault);
    buttons->addWidget(reset_);
    buttons->addStretch(1);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    save_ = new QPushButton("Save", this);
    save_->setObjectName("savePalette");
    save_->setDefault(true);
    connect(save_, &QPushButton::clicked, this, &BackgroundPaletteDialog::save);
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    drafts_ = palette::loadDrafts(stored());
    refresh();
}

BackgroundPaletteDialog::~BackgroundPaletteDialog()
{
    if (colors_)
        colors_->close();
}

std::string BackgroundPaletteDialog::stored() const
{
    return defaults_.string("editor.backgroundPalette").value_or("");
}

void BackgroundPaletteDialog::setDraft(const std::string& swatch, const QString& typed)
{
    drafts_[swatch] = palette::editDraft(typed.toStdString());
    refresh();
}

void BackgroundPaletteDialog::pick(const std::string& swatch)
{
    picking_ = swatch;
    if (!colors_) {
        colors_ = new QColorDialog(this);
        colors_->setObjectName("paletteColorDialog");
        colors_->setOption(QColorDialog::NoButtons);
        colors_->setOption(QColorDialog::ShowAlphaChannel, false);
        colors_->setModal(false);
        connect(colors_, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
            if (!picking_ || !c.isValid())
                return;
            const QColor srgb = c.toRgb();
            drafts_[*picking_] = palette::draftFromComponents(srgb.redF(), srgb.greenF(), srgb.blueF());
            refresh();
        });
    }
    // Bound to this swatch only from now: the earlier one hears nothing more.
    const std::string target = swatch;
    picking_.reset();
    colors_->setCurrentColor(color(palette::currentColor(drafts_, target, stored())));
    picking_ = target;
    // Beside the window, where there is room on its screen.
    const QWidget* beside = parentWidget() ? parentWidget()->window() : this;
    if (const QScreen* screen = beside->screen())
        colors_->move(palette::colorPanelOrigin(beside->frameGeometry(), colors_->sizeHint(), screen->availableGeometry()));
    colors_->show();
    colors_->raise();
    refresh();
}

void BackgroundPaletteDialog::save()
{
    if (!palette::saveEnabled(drafts_))
        return;
    defaults_.setString("editor.backgroundPalette", palette::savedPalette(drafts_));
    accept();
}

void BackgroundPaletteDialog::resetToDefault()
{
    defaults_.setString("editor.backgroundPalette", "");
    accept();
}

void BackgroundPaletteDialog::done(int result)
{
    // Whatever closes the dialog also closes and unbinds the colour dialog.
    picking_.reset();
    if (colors_)
        colors_->close();
    QDialog::done(result);
}

void BackgroundPaletteDialog::refresh()
{
    const std::string palette = stored();
    for (const char* name : kSwatchNames) {
        const std::string swatch = name;
        const std::string& draft = drafts_[swatch];
        auto* field = fields_[swatch];
        if (field->text().toStdString() != draft)
            field->setText(QString::fromStdString(draft));
        const Rgb24 value = palette::currentColor(drafts_, swatch, palette);
        static_cast<PreviewTile*>(tiles_[swatch])->setColor(value);
        const bool valid = palette::draftValid(draft);
        const QString border = !valid ? "1.5px solid @danger" : field->hasFocus() ? "1.5px solid #0075DE"
                                                                                  : "1px solid @hairline";
        setLookStyleSheet(field->parentWidget(), QString("#hexBox{background:@surface;border:%1;border-radius:9px;}").arg(border));
        const QString ring = picking_ == swatch ? "2px solid #0075DE" : "2px solid transparent";
        setLookStyleSheet(chips_[swatch], QString("QToolButton{background:%1;border:%2;border-radius:9px;}")
                                          .arg(color(value).name(), ring));
    }
    save_->setEnabled(palette::saveEnabled(drafts_));
    reset_->setEnabled(palette::resetEnabled(drafts_, palette));
}

} // namespace quorva
