#include "app/ModelsMissingQuestion.h"

#include <algorithm>

namespace quorva {

ModelsMissingQuestion modelsMissingQuestion(bool downloading, int percent)
{
    ModelsMissingQuestion q;
    q.recordButton = "Record now";
    if (downloading) {
        q.message = "Your resources are still downloading";
        q.informativeText = "Quorva is still downloading what it needs to turn your recording into a guide ("
                            + std::to_string(std::clamp(percent, 0, 100))
                            + "% done).\n\nYou can wait until the download finishes, or start recording now. If you "
                              "record now, the guide may come out lower quality: your narration might not be turned "
                              "into step text, and the steps won’t be polished.";
        q.waitButton = "Wait for download";
        return q;
    }
    q.message = "Quorva’s resources aren’t on this computer";
    q.informativeText = "What Quorva needs to turn your recording into a polished guide isn’t downloaded, and no "
                        "download is running (you may be offline, or an earlier download failed).\n\nIf you record "
                        "now, the guide will still have its steps and screenshots, but your narration won’t be "
                        "turned into step text, and the steps won’t be polished.";
    q.waitButton = "Cancel";
    return q;
}

} // namespace quorva
