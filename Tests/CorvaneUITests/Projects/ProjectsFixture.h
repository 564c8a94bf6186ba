/*
 * Sets up a window over a store for the project tests and turns short row descriptions into full
 * session summaries. A project is saved to the store and read back into the shared projects object
 * that the window was given, while member rows go straight into the window's member list. Work on
 * the pool ends through the event loop, so the helpers wait for it before a test looks at the
 * result.
 */
#pragma once

#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Browser/SessionListObservation.h"
#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/WindowModel/ProjectChanges.h"
#include "CorvaneUI/WindowModel/ProjectOperations.h"
#include "CorvaneUI/WindowModel/ProjectSections.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"

#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui::testing {

// A listed session with the fields the project sections look at.
struct MemberRow {
    std::string key;
    std::vector<std::string> projects;
    // Becomes the project reference of the summary; startFolder becomes its working directory.
    // Either may be absent without the other.
    std::optional<std::string> folder;
    std::optional<std::string> startFolder;
    bool archived;
    std::string name;

    // The constructor lets a braced row stop after the fields a test cares about. Rows that leave
    // the folder out share /work/app and so count as one folder.
    MemberRow(std::string key = "claude:a", std::vector<std::string> projects = {},
              std::optional<std::string> folder = "/work/app",
              std::optional<std::string> startFolder = std::nullopt, bool archived = false,
              std::string name = "A session")
        : key(std::move(key)), projects(std::move(projects)), folder(std::move(folder)),
          startFolder(std::move(startFolder)), archived(archived), name(std::move(name)) {}

    // The key has to be a valid raw session key, because the parsed result is dereferenced without
    // a check. Both dates are the same fixed value, so rows never differ by time.
    SessionSummary summary() const {
        std::optional<SessionKey> sessionKey = SessionKey::fromRawValue(key);
        std::optional<ProjectRef> project;
        // The reference takes its machine from the key, so a key with an @ part places the folder
        // on that other computer.
        if (folder)
            project = ProjectRef{*folder,      std::nullopt, std::nullopt,
                                 std::nullopt, false,        sessionKey->machine()};
        std::optional<std::filesystem::path> working;
        if (startFolder)
            working = *startFolder;
        // Keeps the order of the row, which is the order in which project names are later listed.
        std::vector<UserProjectID> in;
        for (const std::string &id : projects)
            in.emplace_back(id);
        return SessionSummary(*sessionKey, ProviderID::claudeCode, name,
                              SessionSummary::DisplayNameSource::firstQuery, project, working,
                              std::nullopt, std::nullopt, std::string("hello"), std::nullopt,
                              date::fromSecondsSinceReferenceDate(700'000'000),
                              date::fromSecondsSinceReferenceDate(700'000'000), std::nullopt,
                              SessionOrigin::interactive, SessionAvailability::ok, false, archived,
                              {}, std::nullopt, 1, {}, std::move(in));
    }
};

// A window over a real store with the user projects loaded from it and an undo manager.
struct ProjectsFixture {
    // The order of these members matters: projects is built from the store and background of the
    // fixture, and the window is given the address of projects.
    WindowFixture fixture;
    UserProjects projects{fixture.store, fixture.background};
    UndoManager undo;
    std::unique_ptr<AppModel> window;

    explicit ProjectsFixture() {
        WindowContext context = fixture.context();
        context.userProjects = &projects;
        window = std::make_unique<AppModel>(WindowID::primary(), context);
        window->setWindows(&fixture.peers);
    }
    // The window goes first, and what it left running is then settled while the projects and the
    // store still exist.
    ~ProjectsFixture() {
        window.reset();
        fixture.settle();
    }

    ProjectSections &sections() { return window->projects(); }
    ProjectChanges &changes() { return window->projectChanges(); }
    ProjectOperations &operations() { return window->projectOperations(); }

    // Store calls run on the pool: waits for the task to end.
    static void finish(QCoro::Task<> task) {
        bool done = false;
        // The task and the flag are parameters and not captures. The lambda object is gone at the
        // end of this statement, while parameters live on in the coroutine's own frame.
        auto waiting = [](QCoro::Task<> t, bool *flag) -> QCoro::Task<> {
            co_await std::move(t);
            *flag = true;
        }(std::move(task), &done);
        // Waiting runs the event loop, so results from the pool can arrive. ASSERT leaves this
        // helper only: after 10 s the failure is recorded and the caller goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    }

    // Saves a project and reads the projects again; returns its id.
    UserProjectID addProject(const std::string &id, const std::string &name,
                             std::vector<ProjectFolderRule> folders = {}, bool archived = false,
                             bool folds = true) {
        // Archiving is stored as a date, so the flag becomes the clock's present time or no date
        // at all.
        UserProject project(UserProjectID(id), name, fixture.clock->now(),
                            archived ? std::optional(fixture.clock->now()) : std::nullopt, folds,
                            std::move(folders), std::nullopt);
        // Written to the store behind the back of the projects object, which knows of it only
        // after the reload.
        fixture.store.saveUserProject(project);
        reload();
        return project.id();
    }
    void reload() { finish(projects.reload()); }

    // Lets a change run through the store, the reload and the notice.
    void settle() {
        fixture.settle();
        fixture.settle();
    }

    // Asks the loaded projects and not the store, so a project saved without a reload is not found
    // here.
    std::optional<UserProject> project(const std::string &id) {
        return projects.project(UserProjectID(id));
    }

    // Builds on the empty list each time, so a second call replaces the rows of the first. The
    // browser's list is left as it was.
    void showMembers(const std::vector<MemberRow> &rows) {
        std::vector<SessionSummary> summaries;
        for (const MemberRow &row : rows)
            summaries.push_back(row.summary());
        window->projectMembers().apply(
            GroupedSessionList::next(GroupedSessionList::empty(), std::move(summaries)));
    }

    // A missing notice gives a fixed text, so a test can compare strings without checking for a
    // notice first.
    std::string noticeText() {
        const auto &notice = changes().projectNotice();
        return notice ? notice->text : "<none>";
    }
};

// Without a date the rule takes the includesExisting value as its start.
inline ProjectFolderRule folderRule(const std::string &path,
                                    Date since = ProjectFolderRule::includesExisting) {
    return ProjectFolderRule{ProjectKey(std::nullopt, path), std::nullopt, since};
}

} // namespace corvane::ui::testing
