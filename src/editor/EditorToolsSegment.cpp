#include "editor/EditorToolsSegment.h"

#include "document/UserAnnotationDrawing.h"
#include "editor/AnnotationInspectorModel.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QWidgetAction>

namespace quorva {

namespace {

QIcon swatchIcon(AnnotationColor color, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(toQColor(rgb(color)));
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.drawEllipse(QRectF(1, 1, side - 2, side - 2));
    return QIcon(pixmap);
}

} // namespace

const std::vector<EditorToolsSegment::Item>& EditorToolsSegment::items()
{
    using Kind = UserAnnotation::Kind;
    static const std::vector<Item> list{
        {AnnotationTool::select(), "\u2196", "Select"},
        {AnnotationTool::shapeTool(Kind::arrow), "\u2197", "Arrow"},
        {AnnotationTool::shapeTool(Kind::box), "\u25AD", "Rectangle"},
        {AnnotationTool::shapeTool(Kind::circle), "\u25EF", "Ellipse"},
        {AnnotationTool::text(), "T", "Text"},
        {AnnotationTool::shapeTool(Kind::stepMarker), "\u2460", "Counter"},
        {AnnotationTool::shapeTool(Kind::redact), "\u25A6", "Hide (pixelate an area)"},
        {AnnotationTool::freehand(), "\u270E", "Freehand"},
    };
    return list;
}

std::size_t EditorToolsSegment::chosenIndex(const AnnotationTool& tool)
{
    const auto& list = items();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].tool == tool)
            return i;
    return 0;
}

void EditorToolsSegment::choose(AnnotationToolState& tools, std::size_t index)
{
    const auto& item = items().at(index);
    tools.setTool(item.tool);
    if (item.tool.kind == AnnotationTool::Case::shape)
        tools.setShape(item.tool.shape);
}

EditorToolsSegment::EditorToolsSegment(AnnotationToolState* tools, QWidget* parent) : QWidget(parent), tools_(tools)
{
    setObjectName("drawingTools");
    setAccessibleName("Drawing tool");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const auto& list = items();
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString("tool-%1").arg(i));
        button->setText(QString::fromUtf8(list[i].glyph));
        button->setToolTip(list[i].label);
        button->setAccessibleName(list[i].label);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setMinimumSize(30, 28);
        connect(button, &QToolButton::clicked, this, [this, i] {
            choose(*tools_, i);
            refresh();
        });
        buttons_.push_back(button);
        row->addWidget(button);
    }
    row->addSpacing(6);
    colorButton_ = new QToolButton(this);
    colorButton_->setObjectName("colorButton");
    colorButton_->setToolTip("Colour");
    colorButton_->setAutoRaise(true);
    colorButton_->setFixedSize(26, 26);
    colorButton_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(colorButton_);
    for (auto color : AnnotationInspectorModel::swatchColors()) {
        auto* action = menu->addAction(swatchIcon(color, 22), AnnotationInspectorModel::colorName(color));
        connect(action, &QAction::triggered, this, [this, color] {
            tools_->setColor(color);
            tools_->setHex(std::nullopt);
        });
    }
    colorButton_->setMenu(menu);
    row->addWidget(colorButton_);
    connect(tools_, &AnnotationToolState::toolChanged, this, &EditorToolsSegment::refresh);
    connect(tools_, &AnnotationToolState::colorChanged, this, &EditorToolsSegment::refresh);
    refresh();
}

void EditorToolsSegment::refresh()
{
    const std::size_t chosen = chosenIndex(tools_->tool());
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setChecked(i == chosen);
    colorButton_->setIcon(swatchIcon(tools_->color(), 14));
    colorButton_->setAccessibleName("Annotation colour: " + AnnotationInspectorModel::colorName(tools_->color()));
}

} // namespace quorva
