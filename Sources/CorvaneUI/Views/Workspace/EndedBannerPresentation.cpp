/*
 * Turns an exit status and a few flags into the banner's words, symbol and button as a plain
 * value, touching no widget. The cases go in order: a restart hides all else, then a dropped
 * connection, then an ended process.
 */
#include "CorvaneUI/Views/Workspace/EndedBannerPresentation.h"

#include "CorvaneUI/Presentation/SessionPresentation.h"

namespace corvane::ui {

EndedBannerPresentation
EndedBannerPresentation::make(const ExitStatus &exit, bool isRestarting,
                              const std::optional<std::string> &blockedReason,
                              const std::string &droppedSentence, bool conversationBegan) {
    EndedBannerPresentation banner;
    if (isRestarting) {
        banner.isRestarting = true;
        banner.text = "Restarting…";
        return banner;
    }
    // A blocked reason disables the button in both resume cases, but only the dropped connection
    // also gives the reason as help.
    banner.buttonEnabled = !blockedReason;
    if (exit.kind() == ExitStatus::Kind::connectionDropped) {
        banner.symbol = "bolt.horizontal.circle";
        banner.ink = Ink::orange;
        banner.text = droppedSentence;
        banner.buttonTitle = "Resume…";
        banner.buttonHelp = blockedReason.value_or("");
        return banner;
    }
    // Exit code 0 is a plain stop; code 1 or a signal gives the red cross.
    const bool failed = exit.kind() == ExitStatus::Kind::signalled ||
                        (exit.kind() == ExitStatus::Kind::exited && exit.code() != 0);
    banner.symbol = failed ? "xmark.circle.fill" : "stop.circle";
    banner.ink = failed ? Ink::red : Ink::primary;
    banner.text = presentation::endedSentence(exit);
    if (!conversationBegan) {
        banner.buttonTitle = "Start Again";
        // Starting again resumes nothing, so a blocked reason applied above is overruled.
        banner.buttonEnabled = true;
        banner.startsAgain = true;
        return banner;
    }
    banner.text += " The conversation is still there.";
    banner.buttonTitle = "Resume";
    return banner;
}

} // namespace corvane::ui
