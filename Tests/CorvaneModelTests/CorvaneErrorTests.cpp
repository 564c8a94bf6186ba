/*
 * Checks the texts, equality, hash and exception behaviour of CorvaneError against one table of
 * errors and the wording expected for them. The table serves two tests: one reads each row's texts
 * through the accessors, the other compares the rows with one another and counts their distinct
 * hashes. A new row therefore has to differ from the existing ones in its case or payload, besides
 * carrying the right texts. The remaining tests build their own errors to cover file names and
 * recovery of the case after a throw.
 */
#include "model/CorvaneError.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace corvane;

namespace {

using Text = std::optional<std::string>;

// One row of the table. An empty optional means that the accessor must return no value at all,
// which is not the same as returning an empty string.
struct Expected {
    CorvaneError error;
    std::string userMessage;
    Text recoverySuggestion;
    Text underlyingDescription;
};

// Expected both when a provider is not found and when its executable is found unusable, so a
// change of wording in the model touches several rows through this one constant.
const std::string providerAdvice =
    "Set the path to the executable in Settings if it is installed somewhere unusual.";
// Shared by the rows for creating a file and creating a folder, whose texts are identical in full.
const std::string newNameAdvice =
    "Choose another name, or check that the folder can be written to.";

// A Linux user's way out of an index that cannot be used: its path, what moving it aside does,
// and what that leaves behind.
const std::string startAfresh =
    "quit Corvane and move every file whose name begins with “corvane.sqlite” out of "
    "“/home/me/.local/share/Corvane”. Corvane then builds a new index from the agents' own "
    "files: every conversation comes back, but the names, pins, tags and archive marks given to "
    "sessions, the projects, themes, remote computers and window layouts stay behind in the files "
    "moved.";

// Builds the rows afresh on each call. They must stay pairwise unequal: the equality test expects
// row i to equal row j only where i == j, and expects as many hashes as rows. A case may appear
// more than once as long as its payload differs, as the two resumeUnsupported rows do with no
// version and with "2.1.0".
std::vector<Expected> everyCase() {
    // The parse result is dereferenced unchecked, so this text has to remain a valid session key:
    // a provider's raw text, a colon, then the session's own identifier.
    auto key = *SessionKey::fromRawValue("claude:x");
    using Fault = CorvaneError::DatabaseUnavailable::Fault;
    // The folder of this path is also spelled out in startAfresh, and the full path in the
    // suggestions below. Changing it here means changing those texts too, since they are literals
    // and not derived from this value.
    const std::filesystem::path index = "/home/me/.local/share/Corvane/corvane.sqlite";
    // User messages carry the provider's display name, while the underlying text for unreadable
    // data carries its raw one: "Codex session data…" goes with "codex —: x", where the dash
    // stands in for a missing path. A missing version gives no underlying text, whereas "2.1.0"
    // gives "version 2.1.0". A process number is printed as it comes, even -7. For updateRefused
    // and fileNotRevealed the given reason serves as both suggestion and underlying text. Removing
    // a file is worded by its flag: true speaks of the Trash, false of deleting.
    return {
        {CorvaneError::providerNotInstalled(ProviderID::codex),
         "Codex was not found. If it is installed, set where in Settings › Agents.", providerAdvice,
         std::nullopt},
        {CorvaneError::providerNotInstalled(ProviderID::claudeCode),
         "Claude Code was not found. If it is installed, set where in Settings › Agents.",
         providerAdvice, std::nullopt},
        {CorvaneError::providerUnusable(ProviderID::claudeCode, "bad magic"),
         "Claude Code could not be run.", providerAdvice, "bad magic"},
        {CorvaneError::providerDataUnreadable(ProviderID::codex, std::nullopt, "x"),
         "Codex session data could not be read.", std::nullopt, "codex —: x"},
        {CorvaneError::providerDataUnreadable(ProviderID::claudeCode, "/tmp/a.jsonl", "x"),
         "Claude Code session data could not be read.", std::nullopt, "claude /tmp/a.jsonl: x"},
        {CorvaneError::transcriptDeleted(key),
         "This session's transcript no longer exists on disk.",
         "The provider deleted its transcript, so the conversation cannot be resumed.",
         std::nullopt},
        {CorvaneError::projectFolderMissing("/home/me/app"), "The project folder has moved.",
         "Use Locate Folder… to point Corvane at its new location, or resume in another folder.",
         std::nullopt},
        {CorvaneError::gitUnavailable("/home/me/app", "not a repository"),
         "The Git repository is unavailable.", std::nullopt, "/home/me/app: not a repository"},
        {CorvaneError::resumeUnsupported(ProviderID::codex, std::nullopt),
         "This session cannot be resumed by the installed version of Codex.",
         "Update the CLI, or open the session read-only.", std::nullopt},
        {CorvaneError::resumeUnsupported(ProviderID::claudeCode, "2.1.0"),
         "This session cannot be resumed by the installed version of Claude Code.",
         "Update the CLI, or open the session read-only.", "version 2.1.0"},
        {CorvaneError::launchFailed(ProviderID::codex, "ENOENT"), "Codex could not be started.",
         std::nullopt, "ENOENT"},
        {CorvaneError::launchRefused(ProviderID::codex, "its folder is gone", "Try again soon."),
         "Codex could not be started.", "Try again soon.", "its folder is gone"},
        {CorvaneError::databaseUnavailable("disk I/O error"),
         "Corvane's index could not be opened.", "Quit and reopen Corvane.", "disk I/O error"},
        {CorvaneError::indexFileUnusable(index, Fault::notADatabase, "SQLite error 26"),
         "Corvane's index could not be opened.",
         "“/home/me/.local/share/Corvane/corvane.sqlite” is not a database: it is damaged, or "
         "another file took its place. To start afresh, " +
             startAfresh,
         "SQLite error 26"},
        {CorvaneError::indexFileUnusable(index, Fault::damaged, "integrity check failed"),
         "Corvane's index could not be opened.",
         "“/home/me/.local/share/Corvane/corvane.sqlite” is damaged. To start afresh, " +
             startAfresh,
         "integrity check failed"},
        {CorvaneError::indexFileUnusable(index, Fault::noSpace, "SQLite error 13"),
         "Corvane's index could not be opened.",
         "The disk that holds “/home/me/.local/share/Corvane/corvane.sqlite” is full. Free some "
         "space on it, then open Corvane again.",
         "SQLite error 13"},
        {CorvaneError::indexFileUnusable(index, Fault::notPermitted, "SQLite error 8"),
         "Corvane's index could not be opened.",
         "Corvane may not read and write “/home/me/.local/share/Corvane/corvane.sqlite” or its "
         "folder. Make both yours and writable again (for example with chmod u+rw), then open "
         "Corvane again.",
         "SQLite error 8"},
        {CorvaneError::indexFileUnusable(index, Fault::unknown, "SQLite error 10"),
         "Corvane's index could not be opened.",
         "Quit and reopen Corvane. If it keeps happening, " + startAfresh, "SQLite error 10"},
        {CorvaneError::editNotSaved("locked"), "That change could not be saved.",
         "Nothing was changed. Try again.", "locked"},
        {CorvaneError::externalSessionSurvived(4242, std::nullopt),
         "The other session did not stop, so nothing was resumed here.",
         "Quit it in the terminal it is running in (process 4242), then resume here.",
         "pid 4242 did not stop"},
        {CorvaneError::externalSessionSurvived(-7, "studio"),
         "The other session on studio did not stop, so nothing was resumed here.",
         "Quit it in the terminal it is running in on studio (process -7), then resume here.",
         "pid -7 on studio did not stop"},
        {CorvaneError::restartDidNotStop(ProviderID::claudeCode),
         "Claude Code did not stop, so it was not restarted.",
         "It is still running, and nothing was started beside it. Quit it from its own prompt, "
         "then resume it.",
         std::nullopt},
        {CorvaneError::restartAmbiguous(ProviderID::codex),
         "Corvane can't tell which conversation to restart.",
         "Codex is writing more than one conversation. Quit it from its own prompt, then resume "
         "the one you want.",
         std::nullopt},
        {CorvaneError::providerUpdating(ProviderID::codex), "Codex is being updated.",
         "Start it again once the update in Settings › Agents has finished.", std::nullopt},
        {CorvaneError::updateRefused(ProviderID::claudeCode, "It was installed by root."),
         "Corvane can't update this installation of Claude Code.", "It was installed by root.",
         "It was installed by root."},
        {CorvaneError::updateFailed(ProviderID::codex, "exit 1"), "Codex could not be updated.",
         "The installation may be incomplete. If Codex no longer starts, update it again.",
         "exit 1"},
        {CorvaneError::fileNotOpened("/p/a.txt", "u"), "“a.txt” could not be opened.", std::nullopt,
         "u"},
        {CorvaneError::fileNotSaved("/p/a.txt", "u"), "“a.txt” could not be saved.",
         "Your changes are still in the editor. Nothing on disk was changed.", "u"},
        {CorvaneError::fileNotCreated("/p/a.txt", "u"), "“a.txt” could not be created.",
         newNameAdvice, "u"},
        {CorvaneError::folderNotCreated("/p/a.txt", "u"), "“a.txt” could not be created.",
         newNameAdvice, "u"},
        {CorvaneError::fileNotRenamed("/p/a.txt", "u"), "“a.txt” could not be renamed.",
         "Choose another name. Nothing was changed.", "u"},
        {CorvaneError::fileNotMoved("/p/a.txt", "u"), "“a.txt” could not be moved.", std::nullopt,
         "u"},
        {CorvaneError::fileNotCopied("/p/a.txt", "u"), "“a.txt” could not be copied.", std::nullopt,
         "u"},
        {CorvaneError::fileNotRemoved("/p/a.txt", true, "u"),
         "“a.txt” could not be moved to the Trash.", std::nullopt, "u"},
        {CorvaneError::fileNotRemoved("/p/a.txt", false, "u"), "“a.txt” could not be deleted.",
         std::nullopt, "u"},
        {CorvaneError::shellNotStarted("no pty"), "The terminal could not be started.",
         std::nullopt, "no pty"},
        {CorvaneError::nameTaken("Alpha"), "There is already a project called “Alpha”.",
         "Choose another name.", std::nullopt},
        {CorvaneError::invalidName(), "A project needs a name.", std::nullopt, std::nullopt},
        {CorvaneError::fileNotRevealed("/p/a.txt", "Nothing took it."),
         "“a.txt” could not be shown in the file manager.", "Nothing took it.",
         "Nothing took it."},
    };
}

} // namespace

TEST(CorvaneErrorTest, GivesTheTextsOfEveryCase) {
    for (const Expected &c : everyCase()) {
        // Several rows share a user message, for example all those about the index, so this trace
        // narrows a failure to a message and not always to a single row. The other texts in the
        // failure output tell such rows apart.
        SCOPED_TRACE(c.userMessage);
        EXPECT_EQ(c.error.userMessage(), c.userMessage);
        EXPECT_EQ(c.error.recoverySuggestion(), c.recoverySuggestion);
        EXPECT_EQ(c.error.underlyingDescription(), c.underlyingDescription);
        // Both errorDescription() and what() have to repeat the user message, so code that knows
        // only std::exception still shows the same wording as code that knows the type.
        EXPECT_EQ(c.error.errorDescription(), c.userMessage);
        EXPECT_EQ(std::string(c.error.what()), c.userMessage);
    }
}

TEST(CorvaneErrorTest, NamesAFileByItsLastComponent) {
    struct Case {
        std::filesystem::path url;
        std::string message;
    };
    // The standard path type reports an empty filename for "/home/me/src/", so trailing
    // separators, one or several, must be skipped to arrive at "src". The root has no component
    // left after that and is named by itself. A leading dot belongs to the name, so ".env" stays
    // whole.
    const Case cases[] = {
        {"/home/me/src/", "“src” could not be opened."},
        {"/home/me/src//", "“src” could not be opened."},
        {"/home/me/.env", "“.env” could not be opened."},
        {"/", "“/” could not be opened."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CorvaneError::fileNotOpened(c.url, "u").userMessage(), c.message) << c.url;
    }
}

TEST(CorvaneErrorTest, EqualsOnlyTheSameCaseWithTheSamePayload) {
    std::vector<Expected> cases = everyCase();
    std::hash<CorvaneError> hash;
    std::unordered_set<std::size_t> hashes;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The inner loop starts at 0 and not at i + 1, so each pair is compared in both directions
        // and each row also with itself. An equality that held only one way round would be
        // noticed.
        for (std::size_t j = 0; j < cases.size(); ++j) {
            EXPECT_EQ(cases[i].error == cases[j].error, i == j) << cases[i].userMessage;
        }
        // The set collapses equal hashes, so its final size is the number of distinct ones.
        hashes.insert(hash(cases[i].error));
    }
    // The hash takes in the payload, not only the case.
    EXPECT_EQ(hashes.size(), cases.size());

    // These two errors read the same to the user, yet they are different cases. Equality that
    // compared only the texts would wrongly treat them as one.
    auto created = CorvaneError::fileNotCreated("/p/a", "u");
    auto folder = CorvaneError::folderNotCreated("/p/a", "u");
    EXPECT_EQ(created.userMessage(), folder.userMessage());
    EXPECT_NE(created, folder);
    // The two reasons appear only in the underlying text and leave the user message the same, so
    // the payload itself has to be compared.
    EXPECT_NE(CorvaneError::providerUnusable(ProviderID::codex, "a"),
              CorvaneError::providerUnusable(ProviderID::codex, "b"));
    // An absent version and an empty one are different payloads; folding the empty string into "no
    // value" would break this.
    EXPECT_NE(CorvaneError::resumeUnsupported(ProviderID::codex, std::nullopt),
              CorvaneError::resumeUnsupported(ProviderID::codex, ""));

    // On the diagonal of the loops above, an object is compared with itself, which a comparison of
    // addresses would also pass. Here the two sides are built separately, so equality and hash
    // must follow from the values.
    auto copy = CorvaneError::externalSessionSurvived(1, "studio");
    EXPECT_EQ(copy, CorvaneError::externalSessionSurvived(1, "studio"));
    EXPECT_EQ(hash(copy), hash(CorvaneError::externalSessionSurvived(1, "studio")));
}

TEST(CorvaneErrorTest, IsThrownAndCaughtWithItsCase) {
    try {
        // The error is thrown by value and caught as a std::exception reference, which keeps the
        // dynamic type. Catching by value would slice off the payload, and the cast below would
        // find nothing.
        throw CorvaneError::launchFailed(ProviderID::codex, "ENOENT");
    } catch (const std::exception &thrown) {
        // what() returns a C string, so the characters are compared here and not the pointers.
        EXPECT_STREQ(thrown.what(), "Codex could not be started.");
        const auto *error = dynamic_cast<const CorvaneError *>(&thrown);
        // An ASSERT leaves the test at once on failure, which keeps the lines below from
        // dereferencing a null pointer. The same holds for the check on as<LaunchFailed>() before
        // its field is read.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind(), CorvaneError::Kind::launchFailed);
        ASSERT_NE(error->as<CorvaneError::LaunchFailed>(), nullptr);
        EXPECT_EQ(error->as<CorvaneError::LaunchFailed>()->underlying, "ENOENT");
        // Asking for the payload type of another case yields null and does not throw, so callers
        // can probe for a case with as<T>() and test the result.
        EXPECT_EQ(error->as<CorvaneError::ShellNotStarted>(), nullptr);
    }
    // kind() must also be right for a case that carries no payload, such as invalidName, and for
    // one that holds a session key.
    EXPECT_EQ(CorvaneError::invalidName().kind(), CorvaneError::Kind::invalidName);
    EXPECT_EQ(CorvaneError::transcriptDeleted(*SessionKey::fromRawValue("codex:y")).kind(),
              CorvaneError::Kind::transcriptDeleted);
}
