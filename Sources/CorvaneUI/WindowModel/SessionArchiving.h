#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/WindowModel/FacetParts.h"
#include "CorvaneUI/WindowModel/WindowRules.h"

#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class TabOpening;
class UndoManager;
class WindowQuestions;
class WindowRows;

// Archiving and restoring sessions and whole project groups as one change each, undoable, with
// an undo bar that offers to reverse the last change for ten seconds.
class SessionArchiving : public ObservableObject {
    Q_OBJECT
public:
    // The store written off the main thread, the lookup that tells running sessions (absent
    // without a runner), and the sleeper that times the undo bar.
    struct Services {
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        const RunLookup *lookup = nullptr;
        Sleeper *sleeper = nullptr;
    };

    // How long the undo bar stays after the last change.
    static constexpr Duration undoBarTime = std::chrono::seconds(10);

    // The opening that prunes the tabs an archive closes, the rows it refreshes, and the question
    // that reports a failure.
    struct Facets {
        TabOpening &opening;
        WindowRows &rows;
        WindowQuestions &questions;
    };

    SessionArchiving(Services services, Facets facets);

    // The change the undo bar offers to reverse.
    const std::optional<GroupArchive> &reversibleGroupArchive() const {
        return track(reversibleGroupArchive_, &SessionArchiving::reversibleGroupArchiveChanged);
    }

    std::vector<SessionSummary> archivableSessions(const ProjectGroup &group) const;
    static std::vector<SessionSummary> archivedSessions(const ProjectGroup &group);
    // Not archived and not running.
    bool canArchive(const SessionSummary &session) const;

    void archiveGroup(const ProjectGroup &group, UndoManager *undo);
    void unarchiveGroup(const ProjectGroup &group, UndoManager *undo);
    void archiveSessions(const std::vector<SessionSummary> &sessions, UndoManager *undo);
    void unarchiveSessions(const std::vector<SessionSummary> &sessions, UndoManager *undo);
    // Reverses the change the undo bar shows.
    void undoGroupArchive(UndoManager *undo);

    // The undo bar's text: "Archived 3 sessions", "Restored “Fix the build”",
    // "Archived 2 sessions in corvane".
    static std::string message(const GroupArchive &change);
    static GroupArchive reversed(const GroupArchive &change);
    // "No folder", a worktree's folder name, else the project's name.
    static std::string groupName(const ProjectGroup &group);

Q_SIGNALS:
    void reversibleGroupArchiveChanged();

private:
    void apply(const GroupArchive &change, UndoManager *undo);
    void show(const GroupArchive &change);
    bool isRunning(const SessionSummary &session) const;
    static QCoro::Task<> write(QPointer<SessionArchiving> self, GroupArchive change);
    static QCoro::Task<> expire(QPointer<SessionArchiving> self, Token token);

    Services services_;
    Facets facets_;
    std::optional<GroupArchive> reversibleGroupArchive_;
    TaskSlot undoBarExpiry_{this};
};

} // namespace corvane::ui
