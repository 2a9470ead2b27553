#include "editor/AddStepActions.h"

#include "document/GuideDocument.h"

namespace quorva::addstep {

void addResultStep(GuideDocument& document, QUndoStack* undoStack)
{
    if (document.hasResultStep())
        return;
    const Guide previous = document.guide();
    document.addResultStep();
    document.registerUndo("Add Result", undoStack, previous);
}

std::optional<std::string> uploadImages(GuideDocument& document, const std::vector<std::filesystem::path>& files,
                                        QUndoStack* undoStack)
{
    if (files.empty())
        return std::nullopt;
    try {
        document.addImages(files, undoStack);
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

} // namespace quorva::addstep
