#pragma once

#include "model/SessionSummary.h"

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::ui {

// The bar under a conversation that has no terminal in the window: resume it, or why it can't
// be, or what to do about its vanished folder; and whether its process ended unobserved.
struct ResumeBarPresentation {
    enum class Offer { blocked, missingFolder, resume };

    static constexpr const char *resumeTitle = "Resume";
    static constexpr const char *elsewhereTitle = "Resume in Another Folder…";
    static constexpr const char *locateTitle = "Locate Folder…";
    static constexpr const char *missingText =
        "The folder this session ran in is not there any more.";
    static constexpr const char *hint =
        "⏎ to resume · double-click a row to resume it straight away";
    static constexpr const char *lostText = "Its process ended while Corvane wasn’t watching.";
    // The folder dialog's title and default button when resuming elsewhere and locating.
    static constexpr const char *resumeHereTitle = "Resume in Another Folder";
    static constexpr const char *resumeHerePrompt = "Resume Here";
    static constexpr const char *locateChooserTitle = "Locate Folder";
    static constexpr const char *locatePrompt = "Locate Folder";

    Offer offer = Offer::resume;
    std::string blockedReason;
    bool showsHint = false;
    bool showsLostText = false;
    // Return presses the resume button only when the plain offer shows.
    bool resumesOnReturn = false;

    bool operator==(const ResumeBarPresentation &) const = default;

    // Where the folder dialog opens near: the folder the session ran in.
    static std::optional<std::filesystem::path> chooserFolder(const SessionSummary &session);

    static ResumeBarPresentation make(const std::optional<std::string> &blockedReason,
                                      bool folderIsMissing, bool processIsLost);
};

} // namespace corvane::ui
