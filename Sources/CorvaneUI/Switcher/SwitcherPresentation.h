#pragma once

#include "CorvaneUI/Machines/MachineBadge.h"

#include "CorvaneCore/Files/FolderPaths.h"

#include "model/Date.h"
#include "model/PublishedArtifact.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui::SwitcherPresentation {

// The field's placeholder, scoped to one folder or not.
std::string placeholder(bool scoped);

// What the result area says when it lists nothing.
struct EmptyInputs {
    bool isLoadingList = false;
    bool isResolvingPath = false;
    std::optional<std::string> failure;
    bool hasQuery = false;
    bool scoped = false;
};
std::string emptyText(const EmptyInputs &inputs);

// One key hint of the footer: the key as the shortcut table writes it, and what it does.
struct Hint {
    std::string key;
    std::string label;
    bool operator==(const Hint &) const = default;
};

// What the footer's hints depend on.
struct FooterInputs {
    enum class Selected { nothing, folderWithSessions, folderWithout, folderToMake, page, session };
    Selected selected = Selected::nothing;
    // The selected session runs in this application.
    bool sessionRuns = false;
    bool hasCompletion = false;
    // A folder in view where a new session can start.
    bool canStartHere = false;
    bool scoped = false;
    bool hasQuery = false;
};
// The hints, in order; the Close hint is last and always there.
std::vector<Hint> footer(const FooterInputs &inputs);
// Whether the panel shows a footer at all.
bool showsFooter(bool hasSelection, bool scoped);

// The section headings of the lists.
std::string folderSection();
std::string artifactSection();
std::string sessionSection();
// A list of sessions alone has no heading.
bool showsSessionSection(bool hasFolders, bool hasArtifacts, bool hasSessions);

// One folder or page row as drawn.
struct RowPresentation {
    std::string icon;
    std::string title;
    // Folder names lose their middle, page titles their end.
    bool truncatesMiddle = false;
    std::optional<std::string> trailing;
    std::string subtitle;
    std::optional<MachineBadge> machine;
    std::string help;
    std::string accessibilityLabel;
    bool operator==(const RowPresentation &) const = default;
};

RowPresentation folderRow(const core::FolderChoice &folder, const std::string &path,
                          const std::optional<MachineBadge> &machine,
                          const std::optional<std::string> &help, Date now);
RowPresentation artifactRow(const ArtifactHit &hit, bool showsProject,
                            const std::optional<MachineBadge> &machine, Date now);

// The scope chip's close button.
std::string chipCloseHelp();
std::string chipCloseLabel();

} // namespace corvane::ui::SwitcherPresentation
