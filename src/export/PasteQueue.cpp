#include "export/PasteQueue.h"

#include "document/GuideDocument.h"


namespace quorva {

void PasteQueue::setShortcutText(const std::string& text)
{
    if (text == shortcutText_)
        return;
    shortcutText_ = text;
    emit shortcutTextChanged();
}

void PasteQueue::prepare(GuideDocument&)
{
    throw PasteUnavailableError();
}

ClipSet textClipSet(const GuideDocument& document)
{
    const Guide& guide = document.guide();
    ClipSet set;
    set.guideTitle = guide.title;
    set.stepCount = std::int64_t(guide.steps.size());
    set.pieces.push_back(ClipPiece::text("# " + guide.title + "\n\n"));
    int number = 0;
    for (const Step& step : guide.steps) {
        ++number;
        std::string text = (number > 1 ? "\n" : "") + std::to_string(number) + ". " + step.title + "\n";
        if (!step.detail.empty())
            text += "   " + step.detail + "\n";
        set.pieces.push_back(ClipPiece::text(std::move(text)));
    }
    return set;
}

} // namespace quorva
