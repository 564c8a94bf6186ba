/*
 * Feeds hand-built values to the window's decision rules and compares the answers: which folders
 * count as recent, which waiting session comes next, when a session has no folder left to resume
 * in, and how titles and error messages read. The rules take their input as arguments, so no
 * window or store is set up. The one test that depends on the disk builds a temporary folder
 * first, because its answer turns on which paths exist. Table-driven tests name each row through
 * SCOPED_TRACE, so a failure says which case broke.
 */
#include "WindowModel/SessionRows.h"

#include "CorvaneUI/WindowModel/WindowRules.h"

#include "model/CorvaneError.h"
#include "model/ProjectFileError.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace corvane::ui {
namespace {

using testing::SessionRow;

// The optional is dereferenced unchecked, so the text must be one that MachineID accepts.
MachineID machineID(const std::string &text) {
    return *MachineID::fromRawValue(text);
}

// Turning paths into text makes the exact spelling count, so a result of "/a" would not pass for
// "/a/./".
std::vector<std::string> paths(const std::vector<ProjectRef> &projects) {
    std::vector<std::string> result;
    for (const ProjectRef &project : projects)
        result.push_back(project.path.string());
    return result;
}

TEST(WindowRules, RecentProjectsTakeEachFolderOnceAtItsNewestSession) {
    const MachineID far = machineID("abcdef123456");
    std::vector<SessionSummary> sessions = {
        SessionRow{.key = "claude:1", .projectPath = "/a", .lastActivity = 10}.summary(),
        SessionRow{.key = "claude:2", .projectPath = "/b", .lastActivity = 30}.summary(),
        SessionRow{.key = "claude:3", .projectPath = "/a/./", .lastActivity = 40}.summary(),
        SessionRow{
            .key = "claude:4", .projectPath = "/gone", .projectMissing = true, .lastActivity = 50}
            .summary(),
        SessionRow{.key = "claude:5", .projectPath = std::nullopt, .lastActivity = 60}.summary(),
        SessionRow{
            .key = "claude:6", .projectPath = "/far", .projectMachine = far, .lastActivity = 70}
            .summary(),
        SessionRow{.key = "claude:7", .projectPath = "/c", .lastActivity = 30}.summary(),
        SessionRow{.key = "claude:8", .projectPath = "/d", .lastActivity = 1}.summary(),
    };
    // "/a" at 10 and "/a/./" at 40 are one folder, listed once at the newer time and in the newer
    // session's spelling. "/b" and "/c" tie at 30 and keep their input order. The missing folder,
    // the session without a path and the one on another machine drop out, although they are the
    // newest.
    EXPECT_EQ(paths(WindowRules::recentProjects(sessions, 10, std::nullopt)),
              (std::vector<std::string>{"/a/./", "/b", "/c", "/d"}));
    // The limit counts folders that qualify, not sessions looked at: cutting the list to its two
    // newest sessions first (70 and 60) would leave nothing.
    EXPECT_EQ(paths(WindowRules::recentProjects(sessions, 2, std::nullopt)),
              (std::vector<std::string>{"/a/./", "/b"}));
    // With a machine given, local folders drop out in turn, so just one path remains.
    EXPECT_EQ(paths(WindowRules::recentProjects(sessions, 10, far)),
              std::vector<std::string>{"/far"});
}

TEST(WindowRules, NextWaitingVisitsBlockedSessionsFirstAndWraps) {
    struct Case {
        const char *why;
        std::vector<WaitingSession> waiting;
        std::optional<int> after;
        std::optional<int> answer;
    };
    // While anything is blocked, the unblocked entries are ignored: after 4, the blocked 3 wins by
    // wrapping round, and after 5 the answer is 2, not the unblocked 1. The input need not be
    // sorted, as {7, 2} without a current position gives 2. A lone entry at the current position
    // is its own successor.
    const Case cases[] = {
        {"nothing waits", {}, std::nullopt, std::nullopt},
        {"the blocked one wins", {{0, false}, {3, true}, {4, false}}, 4, 3},
        {"wraps to the smallest blocked", {{2, true}, {5, true}, {1, false}}, 5, 2},
        {"no current position", {{7, false}, {2, false}}, std::nullopt, 2},
        {"the next greater one", {{1, false}, {4, false}, {9, false}}, 2, 4},
        {"wraps onto itself", {{3, true}}, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(WindowRules::nextWaiting(c.waiting, c.after), c.answer);
    }
}

TEST(WindowRules, NowhereToResumeOnlyWhenEveryLocalFolderIsGone) {
    QTemporaryDir temporary;
    std::filesystem::path existing = temporary.path().toStdString();
    std::filesystem::path file = existing / "file";
    // The stream is a temporary that closes at the end of this statement, so the file is on disk
    // before any case runs.
    std::ofstream(file) << "x";
    std::filesystem::path gone = existing / "gone";
    const auto missing = SessionAvailability::folderMissing;

    struct Case {
        const char *why;
        SessionRow row;
        bool answer;
    };
    // The second case points the project directory at a regular file, which must not count as a
    // folder to resume in. The last case repeats the first with a machine suffix in its key, and
    // that alone turns the answer to false. Missing folders matter only under folderMissing; the
    // other two availabilities give false without any folder set.
    const Case cases[] = {
        {"no folders at all", {.key = "claude:a", .availability = missing}, true},
        {"both gone",
         {.availability = missing, .workingDirectory = gone, .projectDirectory = file},
         true},
        {"project folder remains",
         {.availability = missing, .workingDirectory = gone, .projectDirectory = existing},
         false},
        {"available session", {.availability = SessionAvailability::ok}, false},
        {"transcript deleted", {.availability = SessionAvailability::transcriptDeleted}, false},
        {"a machine's session", {.key = "claude:a@abcdef123456", .availability = missing}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(WindowRules::hasNowhereToResume(c.row.summary()), c.answer);
    }
}

TEST(WindowRules, Texts) {
    // Only a count of exactly 1 takes the singular, so 0 reads "Sessions".
    EXPECT_EQ(WindowRules::bulkTitle("Archive", 1), "Archive 1 Session");
    EXPECT_EQ(WindowRules::bulkTitle("Archive", 0), "Archive 0 Sessions");
    EXPECT_EQ(WindowRules::bulkTitle("Stop", 2), "Stop 2 Sessions");

    SessionKey a = *SessionKey::fromRawValue("claude:a");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((GroupArchive{{a, a}, true, "Site", std::nullopt}.actionName()), "Archive Site");
    // Without a third value the text falls back to a count of the keys. The same key listed twice
    // counts as 2, and "One" does not appear.
    EXPECT_EQ((GroupArchive{{a, a}, false, std::nullopt, "One"}.actionName()),
              "Unarchive 2 Sessions");

    // The trailing slash matters: filename() of this path is empty, so the quoted name has to come
    // from the last part that has text.
    std::filesystem::path folder = "/work/new folder/";
    EXPECT_EQ(WindowRules::whyNotMade(folder, ProjectFileError::protected_()),
              "“new folder” could not be made: it would be inside data Corvane never changes, an "
              "agent’s own.");
    EXPECT_EQ(WindowRules::whyNotMade("/work/x", ProjectFileError::exists()),
              "“x” could not be made: something is already there with that name.");
    EXPECT_EQ(WindowRules::whyNotMade("/work/x", ProjectFileError::denied("permission denied")),
              "“x” could not be made: permission denied.");
    EXPECT_EQ(WindowRules::whyNotMade("/work/proj", ProjectFileError::notRegular()),
              "“proj” could not be made: it is not a regular file.");
    // The other error type must give the same sentence form, with its reason alone and the path it
    // carries not repeated.
    EXPECT_EQ(WindowRules::whyNotMade(
                  "/work/proj", CorvaneError::fileNotCreated("/work/proj", "the disk is full")),
              "“proj” could not be made: the disk is full.");
}

TEST(WindowRules, GroupArchivesCompareEveryField) {
    SessionKey a = *SessionKey::fromRawValue("claude:a");
    SessionKey b = *SessionKey::fromRawValue("claude:b");
    GroupArchive base{{a, b}, true, std::nullopt, std::nullopt};
    EXPECT_EQ(base, (GroupArchive{{a, b}, true, std::nullopt, std::nullopt}));
    // The keys compare as an ordered list, so the same two sessions in another order make a
    // different value.
    EXPECT_NE(base, (GroupArchive{{b, a}, true, std::nullopt, std::nullopt}));
    EXPECT_NE(base, (GroupArchive{{a, b}, false, std::nullopt, std::nullopt}));
    // An empty text is not the same as an absent one.
    EXPECT_NE(base, (GroupArchive{{a, b}, true, "", std::nullopt}));
    EXPECT_NE(base, (GroupArchive{{a, b}, true, std::nullopt, "x"}));
}

} // namespace
} // namespace corvane::ui
