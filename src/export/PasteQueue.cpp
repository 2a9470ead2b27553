#include "export/PasteQueue.h"

#include "document/GuideDocument.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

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

ExportSheet::ExportSheet(int guideCount, ExportSheetPurpose purpose, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(purpose == ExportSheetPurpose::publish ? "Publish" : "Export");
    auto* layout = new QVBoxLayout(this);
    const QString what = purpose == ExportSheetPurpose::publish ? "Publishing" : "Exporting";
    auto* label = new QLabel(
        QString("%1 %2 isn't available in this version of Quorva yet.")
            .arg(what, guideCount == 1 ? QString("a guide") : QString("%1 guides").arg(guideCount)),
        this);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace quorva
