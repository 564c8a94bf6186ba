#pragma once

#include "model/ExitStatus.h"

#include <optional>
#include <string>

namespace corvane::ui {

// The line over a terminal whose process ended: how it ended and an offer to resume, or a
// progress line while the session restarts.
struct EndedBannerPresentation {
    enum class Ink { primary, red, orange };

    bool isRestarting = false;
    std::string symbol;
    Ink ink = Ink::primary;
    std::string text;
    std::string buttonTitle;
    bool buttonEnabled = true;
    std::string buttonHelp;
    // The button starts a new session in the run's folder instead of resuming: there is no
    // conversation to resume.
    bool startsAgain = false;

    bool operator==(const EndedBannerPresentation &) const = default;

    // `droppedSentence` is what a dropped connection says; `blockedReason` why a resume cannot
    // run now. `conversationBegan` is false for a run the index never listed (an agent that
    // ended before any conversation, as one without its service does): nothing is kept then,
    // and the offer is to start again.
    static EndedBannerPresentation make(const ExitStatus &exit, bool isRestarting,
                                        const std::optional<std::string> &blockedReason,
                                        const std::string &droppedSentence,
                                        bool conversationBegan = true);
};

} // namespace corvane::ui
