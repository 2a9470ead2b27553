#include "editor/RailRules.h"

#include "document/GuideDocument.h"

#include <Qt>

namespace quorva {

void RailDrag::start(const GuideDocument& document, const Uuid& step)
{
    dragging_ = step;
    entered_ = step; // the pointer starts on the dragged row
    undo_.clear();
    undo_.begin(document.guide());
}

void RailDrag::enter(GuideDocument& document, const Uuid& target)
{
    if (dragging_ && *dragging_ != target)
        document.moveStep(*dragging_, target);
}

void RailDrag::over(GuideDocument& document, const std::optional<Uuid>& target)
{
    if (!dragging_ || target == entered_)
        return;
    entered_ = target;
    if (target)
        enter(document, *target);
}

void RailDrag::finish(GuideDocument& document, QUndoStack* undoStack)
{
    dragging_.reset();
    entered_.reset();
    undo_.end(document, undoStack, stepedit::kReorderSteps);
}

std::vector<RailSlot> railSlots(const std::vector<int>& heights, int top, int spacing)
{
    std::vector<RailSlot> places;
    places.reserve(heights.size());
    int y = top;
    for (int height : heights) {
        places.push_back({y, height});
        y += height + spacing;
    }
    return places;
}

std::optional<std::size_t> railSlotAt(const std::vector<RailSlot>& places, int y)
{
    for (std::size_t i = 0; i < places.size(); ++i)
        if (y >= places[i].top && y < places[i].top + places[i].height)
            return i;
    return std::nullopt;
}

bool deleteKeyRequestsDelete(const DeleteKeyContext& c)
{
    return !c.modifiers && (c.key == Qt::Key_Backspace || c.key == Qt::Key_Delete) && !c.autoRepeat
           && c.inEditorWindow && !c.dialogOpen && !c.typing && !c.drawingSelected && !c.deletePending
           && canDeleteStep(c.hasSelectedStep, c.stepCount);
}

bool canDeleteStep(bool hasSelectedStep, std::size_t stepCount)
{
    return hasSelectedStep && stepCount >= 2;
}

QString railRowTitle(int number, const std::string& title)
{
    return QString("%1. %2").arg(number).arg(title.empty() ? QStringLiteral("Untitled step")
                                                           : QString::fromStdString(title));
}

QString railRowDetail(const std::string& detail)
{
    return detail.empty() ? QStringLiteral("No description yet") : QString::fromStdString(detail);
}

QString railRowAccessibleName(int number, const std::string& title)
{
    return QString("Step %1: %2").arg(number).arg(QString::fromStdString(title));
}

QString deleteDialogTitle(int number)
{
    return QString("Delete step %1?").arg(number);
}

QString deleteDialogMessage(const std::string& title)
{
    // A title that quotes something itself (Click “Open”) goes in single
    // quotes, so the quotes nest instead of doubling.
    const QString text = QString::fromStdString(title);
    const bool quotes = text.contains(QChar(0x201C)) || text.contains(QChar(0x201D)) || text.contains(QChar('"'));
    const QString open = QString(QChar(quotes ? 0x2018 : 0x201C));
    const QString close = QString(QChar(quotes ? 0x2019 : 0x201D));
    const QString who = title.empty() ? QStringLiteral("This step") : open + text + close;
    return who + " and its screenshot will be removed from this guide. You can undo this with Ctrl+Z.";
}

bool deleteStep(GuideDocument& document, QUndoStack* undoStack, const Uuid& id)
{
    const Guide previous = document.guide();
    if (!document.stepIndex(id))
        return false;
    document.deleteSteps({id});
    document.registerUndo(stepedit::kDeleteStep, undoStack, previous);
    return document.guide() != previous;
}

} // namespace quorva
