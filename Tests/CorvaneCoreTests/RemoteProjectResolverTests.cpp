/*
 * Exercises the resolver that turns folders on another machine into project references, partly
 * against a real local shell and git and partly against scripted answers. A call to projects
 * returns references at once from memory or as a provisional guess, while a query runs behind it
 * and later hands the differences to a callback. The tests therefore wait until the resolver is
 * idle before they look at collected callbacks or count scripts. The fake runner and the callback
 * collector guard their state with a mutex, since the resolver may use them from another thread.
 * Two tests skip the query and check the answer parser and the per-folder decision directly.
 */
#include "CorvaneCore/Remote/Projects/RemoteProjectResolver.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "HostingTestSupport.h"
#include "Support/IndexingTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

using namespace corvane;
using namespace corvane::core;
using corvane::core::testing::LocalShellRunner;
using corvane::testing::TemporaryFolder;
using namespace std::chrono_literals;

namespace {

const std::filesystem::path localGit = "/usr/bin/git";
const MachineID machine = MachineID::fromIdentity("linux:box");

// Runs git inside the folder with a name and address given on the command line, so the account
// running the tests needs no git identity of its own.
void runGit(const std::filesystem::path &folder, std::vector<std::string> arguments) {
    Command command;
    command.executable = localGit;
    command.arguments = {
        "-C", folder.string(), "-c", "user.name=Test", "-c", "user.email=test@example.invalid"};
    // Git's global options must stand before the subcommand, so the caller's words go last:
    // {"init", "-q"} becomes git -C folder -c ... init -q.
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.inheritsEnvironment = true;
    command.timeout = 30s;
    CommandResult result = SystemCommandRunner(100ms).run(command);
    // Throwing ends the calling test here, because its expectations mean nothing without the
    // repository.
    if (result.exitCode != 0)
        throw std::runtime_error("git failed: " + result.errorText());
}

Bytes text(std::string_view value) {
    return Bytes(value.begin(), value.end());
}

// Builds one answer line of four tab-separated fields: folder index, the word git, exit status and
// output. Base64 keeps line feeds and tabs in git's output from breaking the line format. The
// closing end line is left to the caller.
std::string gitLine(std::size_t index, std::int32_t status, std::string_view output) {
    return std::to_string(index) + "\tgit\t" + std::to_string(status) + "\t" +
           bytes::base64Encode(output) + "\n";
}

// The reference of a folder that stands for itself, with the three optional fields empty. It
// equals the provisional answer for a folder not yet resolved, so the tests use it for both.
ProjectRef plain(const std::filesystem::path &folder, bool isMissing = false) {
    return ProjectRef{folder, std::nullopt, std::nullopt, std::nullopt, isMissing, machine};
}

// Answers each run with the next scripted answer (or its exception); can hold a run back.
class ScriptedRunner final : public RemoteRunning {
public:
    using Answer = std::function<RemoteRunResult(const RemoteScript &)>;

    // Notes the script, waits while runs are held back, then takes the oldest scripted answer.
    // With no answer queued the run fails as not connected. The stop token and the timeout are
    // ignored, so a held run returns only after release.
    RemoteRunResult run(const RemoteScript &script, std::chrono::nanoseconds, std::int64_t,
                        std::stop_token) override {
        Answer answer;
        {
            std::unique_lock guard(lock_);
            // Recorded and announced before the wait, so that waitForRuns can see a run that is
            // still held back.
            scripts_.push_back(script);
            changed_.notify_all();
            changed_.wait(guard, [this] { return !held_; });
            // Looked at only after the hold has ended, so answers queued while the run is waiting
            // still reach it.
            if (answers_.empty())
                throw RemoteError::notConnected();
            answer = std::move(answers_.front());
            answers_.pop_front();
        }
        // Called with the mutex already released, so an answer that throws or takes long does not
        // block the other methods.
        return answer(script);
    }
    std::unique_ptr<RemoteChannel> open(const RemoteScript &) override { return nullptr; }

    void answer(Answer answer) {
        std::lock_guard guard(lock_);
        answers_.push_back(std::move(answer));
    }
    // Wraps fixed output as a run that succeeds; the other fields of the result keep their
    // defaults. The text must bring its own end line if the resolver is to accept it.
    void answer(std::string output) {
        answer([output](const RemoteScript &) {
            RemoteRunResult result;
            result.output = text(output);
            return result;
        });
    }
    void hold() {
        std::lock_guard guard(lock_);
        held_ = true;
    }
    void release() {
        std::lock_guard guard(lock_);
        held_ = false;
        changed_.notify_all();
    }
    // Counts runs since the runner was made, not since the last call: after two finished runs,
    // waitForRuns(3) returns as soon as the third has begun, answered or not. There is no time
    // limit, so a run that never comes hangs the test.
    void waitForRuns(std::size_t count) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return scripts_.size() >= count; });
    }
    // Returns a copy, so the caller can search it while another run adds to the list.
    std::vector<RemoteScript> scripts() const {
        std::lock_guard guard(lock_);
        return scripts_;
    }

private:
    mutable std::mutex lock_;
    // Serves two conditions, the end of a hold and a new entry in scripts_, which is why waiters
    // are woken with notify_all.
    std::condition_variable changed_;
    std::deque<Answer> answers_;
    std::vector<RemoteScript> scripts_;
    bool held_ = false;
};

// Collects what the resolver hands to its callback.
struct Answers {
    // The returned function keeps a bare pointer to this object. The tests wait for the resolver
    // to be idle before the object goes away, or a late answer would write to a dead one.
    RemoteProjectResolver::Answered callback() {
        return [this](std::map<std::string, ProjectRef> changed) {
            std::lock_guard guard(lock);
            calls.push_back(std::move(changed));
        };
    }
    // One map per callback call, in order of arrival. An empty list means that no query has
    // changed a provisional answer so far.
    std::vector<std::map<std::string, ProjectRef>> taken() {
        std::lock_guard guard(lock);
        return calls;
    }
    std::mutex lock;
    std::vector<std::map<std::string, ProjectRef>> calls;
};

} // namespace

TEST(RemoteProjectResolver, AsksARealShellAndGitAboutFoldersInSortedOrder) {
    if (!std::filesystem::exists(localGit))
        GTEST_SKIP() << "git is not installed";
    TemporaryFolder folder;
    const auto root = folder.path();
    std::filesystem::create_directories(root / "repo/src/deep");
    std::filesystem::create_directories(root / "plain");
    // The quote has to survive the shell, and the tab must not be taken for a field separator of
    // the answer.
    std::filesystem::create_directories(root / "with 'quote'\tand tab");
    runGit(root / "repo", {"init", "-q"});
    // git must not climb out of the temporary folder into a repository around it.
    auto runner = std::make_shared<LocalShellRunner>(
        std::map<std::string, std::string>{{"GIT_CEILING_DIRECTORIES", root.string()}});

    RemoteProjectResolver resolver(machine);
    resolver.connected(runner, localGit.string());
    Answers answers;
    // Given in reverse order: the answer's indexes follow the sorted keys all the same.
    const std::vector<std::filesystem::path> asked{
        root / "with 'quote'\tand tab", root / "repo/src/deep/", root / "plain", root / "gone"};
    auto first = resolver.projects(asked, answers.callback());
    // The map key has lost the trailing slash, while the provisional reference equals one built
    // from the path as it was asked.
    EXPECT_EQ(first.at((root / "repo/src/deep").string()), plain(root / "repo/src/deep/"));
    resolver.waitUntilIdle();

    ASSERT_EQ(answers.taken().size(), 1U);
    const auto changed = answers.taken().front();
    // Only what differs from the provisional answer is handed over.
    ASSERT_EQ(changed.size(), 2U);
    // A folder deep in a work tree resolves to the tree's top: repo/src/deep becomes repo.
    const ProjectRef repository{root / "repo",      root / "repo", root / "repo/.git",
                                root / "repo/.git", false,         machine};
    EXPECT_EQ(changed.at((root / "repo/src/deep").string()), repository);
    EXPECT_EQ(changed.at((root / "gone").string()), plain(root / "gone", true));

    // Settled folders come from memory; the missing one is asked again.
    std::filesystem::create_directories(root / "gone");
    // The folder exists by now, yet this call still returns the remembered missing reference; the
    // correction comes through the callback once the new query is done.
    auto second = resolver.projects(asked, answers.callback());
    EXPECT_EQ(second.at((root / "repo/src/deep").string()), repository);
    EXPECT_EQ(second.at((root / "plain").string()), plain(root / "plain"));
    EXPECT_EQ(second.at((root / "gone").string()), plain(root / "gone", true));
    resolver.waitUntilIdle();
    // One script serves a whole query however many folders it names, so two queries make two runs.
    ASSERT_EQ(runner->scripts().size(), 2U);
    EXPECT_EQ(answers.taken().back(), (std::map<std::string, ProjectRef>{
                                          {(root / "gone").string(), plain(root / "gone")}}));

    // A computer without git: every existing folder stands for itself.
    RemoteProjectResolver noGit(machine);
    // A second resolver with no memory of the first. It shares the runner, so the script count
    // below goes on from two.
    noGit.connected(runner, std::nullopt);
    Answers none;
    noGit.projects({root / "repo", root / "nowhere"}, none.callback());
    noGit.waitUntilIdle();
    ASSERT_EQ(none.taken().size(), 1U);
    // The existing folder repo is absent here because its answer equals the provisional one.
    EXPECT_EQ(none.taken().front(),
              (std::map<std::string, ProjectRef>{
                  {(root / "nowhere").string(), plain(root / "nowhere", true)}}));
    // Nothing goes out: repo is settled, and nowhere, though still open, is not named in this
    // call. The count is two runs of the first resolver plus one of this one.
    noGit.projects({root / "repo"}, none.callback());
    noGit.waitUntilIdle();
    EXPECT_EQ(runner->scripts().size(), 3U) << "a folder without git is settled";
}

TEST(RemoteProjectResolver, ReadsOnlyWholeAnswersAndSkipsBrokenLines) {
    using R = RemoteProjectResolver;
    // Without the exact last line "end" the whole answer is rejected, as output cut short could
    // otherwise pass for complete.
    EXPECT_EQ(R::answers(text("0\tmissing\n")), std::nullopt) << "no end line";
    EXPECT_EQ(R::answers(text("0\tmissing\nend")), std::nullopt) << "no final line feed";
    EXPECT_EQ(R::answers(text("0\tmissing\nend\n\n")), std::nullopt) << "end not last";
    // An answer with no folder lines is still whole, so it gives an empty map and not nullopt.
    EXPECT_EQ(R::answers(text("end\n")), (std::map<std::size_t, R::Answer>{}));

    // A broken line is dropped by itself and the lines around it still count. Indexes 3 to 8 and x
    // leave no entry, while 9 does. Index 2 first says no-git and ends as missing, because the
    // later line wins.
    const std::string answer = "0\tmissing\n"
                               "1\tunknown\n"
                               "2\tno-git\n"
                               "3\tgit\t0\n"              // three fields
                               "4\tgit\tx\tAA==\n"        // status not a number
                               "5\tgit\t1\tnot base64!\n" // broken base64
                               "6\tgit\t0\tAA==\textra\n" // five fields
                               "x\tmissing\n"             // index not a number
                               "7\tsomething\n"           // unknown word
                               "8\n" +                    // one field
                               gitLine(9, 128, "fatal") + //
                               "2\tmissing\n"             // a later line replaces
                               "end\n";
    const auto read = R::answers(text(answer));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (std::map<std::size_t, R::Answer>{{0, R::Missing{}},
                                                       {1, R::Unknown{}},
                                                       {2, R::Missing{}},
                                                       {9, R::Git{128, text("fatal")}}}));
}

TEST(RemoteProjectResolver, TurnsEachAnswerIntoAReferenceAndSaysWhetherItIsFinal) {
    using R = RemoteProjectResolver;
    R resolver(machine);
    const std::filesystem::path folder = "/w/a/sub";
    // An expected nullopt means the answer settles nothing and yields no reference. Otherwise the
    // flag beside the reference says whether it is final or the folder should be asked about
    // again.
    struct Case {
        const char *name;
        R::Answer answer;
        std::optional<R::Resolution> expected;
    };
    // Git output counts as a work tree with status 0 and three lines; with two lines the folder
    // stands for itself. Status 128 with a message is final as well, whereas status 1 without
    // output stays open because the next attempt may succeed.
    const std::vector<Case> cases{
        {"missing", R::Missing{}, R::Resolution{plain(folder, true), false}},
        {"unknown", R::Unknown{}, std::nullopt},
        {"no git", R::NoGit{}, R::Resolution{plain(folder), true}},
        {"work tree", R::Git{0, text("/w/a\n/w/a/.git\n/w/a/.git\n")},
         R::Resolution{ProjectRef{"/w/a", "/w/a", "/w/a/.git", "/w/a/.git", false, machine}, true}},
        {"odd answer", R::Git{0, text("/w/a\n/w/a/.git\n")}, R::Resolution{plain(folder), true}},
        {"not a repository",
         R::Git{128, text("fatal: not a git repository (or any of the parent directories): .git")},
         R::Resolution{plain(folder), true}},
        {"refused", R::Git{128, text("fatal: detected dubious ownership in repository at '/w/a'")},
         R::Resolution{plain(folder), true}},
        {"silent failure may pass", R::Git{1, {}}, R::Resolution{plain(folder), false}},
    };
    for (const auto &test : cases)
        EXPECT_EQ(resolver.resolve(folder, test.answer), test.expected) << test.name;
}

TEST(RemoteProjectResolver, FailedQueriesWaitForTheNextCallOrConnect) {
    auto runner = std::make_shared<ScriptedRunner>();
    RemoteProjectResolver resolver(machine);
    Answers answers;

    // Not connected: provisional answers, nothing asked; a key a script line cannot carry never
    // goes out.
    auto first = resolver.projects({"/p/a", "relative", "/p/new\nline"}, answers.callback());
    // Keys that never go out still get their entry in the returned map.
    EXPECT_EQ(first.at("/p/new\nline"), plain("/p/new\nline"));
    EXPECT_EQ(first.at("relative"), plain("relative"));

    // Queued before the connect, which starts the query for the waiting folder at once; a run that
    // found no answer would throw.
    runner->answer(std::string("0\tno-git\n")); // no end line: no answer at all
    resolver.connected(runner, std::nullopt);
    resolver.waitUntilIdle();
    ASSERT_EQ(runner->scripts().size(), 1U);
    EXPECT_NE(runner->scripts()[0].body.find("\n/p/a\n"), std::string::npos);
    EXPECT_EQ(runner->scripts()[0].body.find("relative"), std::string::npos);
    EXPECT_EQ(runner->scripts()[0].body.find("new\nline"), std::string::npos);
    // A failed query does not call back at all, not even with an empty map.
    EXPECT_TRUE(answers.taken().empty());
    // Without a connect, the failed folder waits for the next call.
    EXPECT_EQ(runner->scripts().size(), 1U);

    // Answers index 0 alone. The query names /p/a, left over from the failure, and /p/b; in sorted
    // order index 0 is /p/a.
    runner->answer(std::string("0\tno-git\nend\n"));
    resolver.projects({"/p/b"}, answers.callback());
    resolver.waitUntilIdle();
    ASSERT_EQ(runner->scripts().size(), 2U);
    EXPECT_NE(runner->scripts()[1].body.find("\n/p/a\n/p/b\n"), std::string::npos);
    // /p/a is settled; /p/b (index 1) got no line and keeps its provisional answer.
    EXPECT_TRUE(answers.taken().empty()) << "no-git equals the provisional answer";

    // A connect while a query fails starts the next query at once.
    runner->hold();
    resolver.projects({"/p/c"}, answers.callback());
    // The third run must have begun before the connect below, or the connect would not fall into a
    // running query.
    runner->waitForRuns(3);
    // Goes to the held run; the answer queued after it goes to the query that the connect brings
    // about.
    runner->answer(
        [](const RemoteScript &) -> RemoteRunResult { throw RemoteError::timedOut(1s); });
    // Index 0 has to be /p/c here. So /p/b, left out by a whole answer, is not carried into later
    // queries, unlike a folder whose query failed.
    runner->answer(std::string("0\tmissing\nend\n"));
    resolver.connected(runner, std::nullopt);
    runner->release();
    runner->waitForRuns(4);
    resolver.waitUntilIdle();
    // The single callback of the whole test, since the earlier queries either failed or changed
    // nothing.
    ASSERT_EQ(answers.taken().size(), 1U);
    EXPECT_EQ(answers.taken()[0],
              (std::map<std::string, ProjectRef>{{"/p/c", plain("/p/c", true)}}));
}

TEST(RemoteProjectResolver, AnotherGitForgetsEveryAnswerTheSameGitKeepsThem) {
    auto runner = std::make_shared<ScriptedRunner>();
    RemoteProjectResolver resolver(machine);
    Answers answers;
    resolver.connected(runner, "/usr/bin/git");
    // Three output lines with status 0 settle /r/x as part of the work tree /r.
    runner->answer(gitLine(0, 0, "/r\n/r/.git\n/r/.git\n") + "end\n");
    resolver.projects({"/r/x"}, answers.callback());
    resolver.waitUntilIdle();
    const ProjectRef repository{"/r", "/r", "/r/.git", "/r/.git", false, machine};
    EXPECT_EQ(resolver.projects({"/r/x"}, answers.callback()).at("/r/x"), repository);

    resolver.connected(runner, "/usr/bin/git");
    resolver.waitUntilIdle();
    EXPECT_EQ(resolver.projects({"/r/x"}, answers.callback()).at("/r/x"), repository);
    // Connecting again with the same git path asked nothing, so the first run is still the only
    // one.
    EXPECT_EQ(runner->scripts().size(), 1U);

    // git went away: the folder is asked about again, starting from its plain reference.
    resolver.connected(runner, std::nullopt);
    // The connect has forgotten the answers and left no folder waiting, so it starts no query
    // itself and this answer is in place before the next call.
    runner->answer(std::string("0\tno-git\nend\n"));
    EXPECT_EQ(resolver.projects({"/r/x"}, answers.callback()).at("/r/x"), plain("/r/x"));
    resolver.waitUntilIdle();
    EXPECT_EQ(runner->scripts().size(), 2U);
    // A machine without git is told to the script as an empty CV_GIT, not by leaving the
    // assignment out.
    EXPECT_NE(runner->scripts()[1].body.find("CV_GIT=''\n"), std::string::npos);
}
