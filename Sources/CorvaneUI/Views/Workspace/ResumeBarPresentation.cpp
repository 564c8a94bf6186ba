/*
 * Decides from a blocked reason, a missing folder and a lost process what the resume bar offers,
 * without touching a widget; a blocked reason wins over a missing folder, which wins over plain
 * resume.
 */
#include "CorvaneUI/Views/Workspace/ResumeBarPresentation.h"

namespace corvane::ui {

std::optional<std::filesystem::path>
ResumeBarPresentation::chooserFolder(const SessionSummary &session) {
    if (session.workingDirectory())
        return session.workingDirectory();
    if (session.project())
        return session.project()->path;
    return std::nullopt;
}

ResumeBarPresentation ResumeBarPresentation::make(const std::optional<std::string> &blockedReason,
                                                  bool folderIsMissing, bool processIsLost) {
    ResumeBarPresentation bar;
    bar.showsLostText = processIsLost;
    if (blockedReason) {
        bar.offer = Offer::blocked;
        bar.blockedReason = *blockedReason;
    } else if (folderIsMissing) {
        bar.offer = Offer::missingFolder;
    } else {
        bar.offer = Offer::resume;
        bar.resumesOnReturn = true;
        // The lost text takes the hint's place, so the two never show together.
        bar.showsHint = !processIsLost;
    }
    return bar;
}

} // namespace corvane::ui
