/*
 * Turns session, machine and git values into the texts, symbols and colours of the status bar,
 * without touching a widget. The items start from the session alone, and onComputer then rewrites
 * the folder for a session on another computer. Run state and git are worded separately from what
 * the caller has already looked up.
 */
#include "CorvaneUI/Views/Workspace/StatusBarPresentation.h"

#include "CorvaneCore/Files/FilePaths.h"

#include "CorvaneUI/Presentation/GitPresentation.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Views/Workspace/WorkspacePresentation.h"

namespace corvane::ui {

std::string StatusBarPresentation::agentName(ProviderID provider) {
    return provider == ProviderID::codex ? "Codex" : "Claude Code";
}

StatusBarItems StatusBarPresentation::present(const SessionSummary &session,
                                              const std::string &home) {
    StatusBarItems items;
    if (const auto &folder = session.workingDirectory()) {
        std::string path = folder->string();
        // Drops trailing slashes but keeps a lone root: "/srv/app//" becomes "/srv/app", while "/"
        // stays as it is.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        items.folder = WorkspacePresentation::abbreviatedFolder(path, home);
        items.folderHelp = path;
    }
    // A session without a project never counts as missing its folder.
    items.folderMissing = session.project() && session.project()->isMissing;
    items.provider = session.provider();
    items.agent = agentName(session.provider());
    return items;
}

// Call it after present, whose folder and help it overwrites. A session without a working
// directory gets the badge alone, and the missing-folder flag is left as it was.
void StatusBarPresentation::onComputer(StatusBarItems &items, const SessionSummary &session,
                                       const MachineBadge &badge,
                                       const std::optional<std::string> &home) {
    items.machine = badge;
    const auto &folder = session.workingDirectory();
    if (!folder)
        return;
    const std::string path = core::FilePaths::key(*folder);
    items.folder = MachineWording::abbreviated(path, home);
    items.folderHelp = badge.name + ": " + path;
}

StatusRunState StatusBarPresentation::unknownRunState(const std::optional<std::string> &computer) {
    return {"Unknown", "circle", IndicatorColor::secondary,
            "Whether this session is running is unknown until " +
                computer.value_or("its computer") + " answers."};
}

// With no activity reported yet, the colour is that of a plain running state without attention, so
// the item matches a session that reported just that.
StatusRunState StatusBarPresentation::runningState(const std::optional<ReportedActivity> &activity) {
    if (!activity)
        return {"Running", "circle.fill",
                presentation::indicatorColor(ReportedActivity(SessionState::running(), std::nullopt)),
                ""};
    // The state gives the symbol first and an attention reason replaces it: waiting for input is
    // "circle" alone, but "exclamationmark.circle.fill" once a permission is requested. A reason
    // without a case here keeps the state's symbol.
    std::string symbol =
        activity->state.kind() == SessionState::Kind::waitingForInput ? "circle" : "circle.fill";
    if (activity->attention)
        switch (activity->attention->kind()) {
        case AttentionReason::Kind::waitingForInput:
            symbol = "questionmark.circle.fill";
            break;
        case AttentionReason::Kind::permissionRequested:
            symbol = "exclamationmark.circle.fill";
            break;
        case AttentionReason::Kind::exitedUnexpectedly:
            symbol = "xmark.circle.fill";
            break;
        }
    return {presentation::label(*activity), symbol, presentation::indicatorColor(*activity), ""};
}

// A computer name decides the path: with one, everything goes to MachineGitSegment::make. Without
// one, `kept` and `now` are not read, and only the live observation counts.
MachineGitSegment StatusBarPresentation::git(const SessionSummary &session,
                                             const std::optional<std::string> &computer,
                                             const std::optional<GitKeptReading> &kept,
                                             const std::optional<GitObservation> &observation,
                                             Date now) {
    if (computer)
        return MachineGitSegment::make(session, *computer, kept, observation, now);
    MachineGitSegment segment;
    if (!observation)
        return segment;
    // A repository whose status is not there yet does not qualify, and falls through to the label
    // below.
    if (observation->kind() == GitObservation::Kind::repository && observation->status()) {
        const GitStatus &status = *observation->status();
        segment.shape = MachineGitSegment::Shape::live;
        segment.title = GitPresentation::line(status, true);
        segment.showsBranch = true;
        // The line stays up while changes are still being checked; this flag only marks that the
        // check is under way.
        segment.showsChecking = status.changes.kind() == ChangeState::Kind::checking;
        segment.help = GitPresentation::detail(status);
        return segment;
    }
    // Passed along so that the label can take a missing project folder into account. If no label
    // comes back, the segment stays empty.
    const bool folderIsMissing = session.project() && session.project()->isMissing;
    if (const auto label = GitPresentation::label(*observation, folderIsMissing)) {
        segment.shape = MachineGitSegment::Shape::label;
        segment.title = label->text;
        segment.help = label->detail.value_or("");
    }
    return segment;
}

} // namespace corvane::ui
