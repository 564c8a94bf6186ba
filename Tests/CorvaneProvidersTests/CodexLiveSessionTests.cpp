/*
 * Checks how running Codex processes are matched with the threads whose lock files they hold. Most
 * tests give the provider a scripted process inspector and a temporary Codex home, change the
 * inspector's answers, and compare the records and the coverage of a survey. Coverage is checked
 * along with the records, because an empty list means something else when processes could not be
 * read. Further tests hold real files open with a spawned program, or run an installed codex and
 * skip when it is absent or does not get far enough. Those own real processes and folders, which
 * their cleanup has to end and remove in the right order.
 */
#include "CodexTestSupport.h"
#include "Support/Eventually.h"
#include "Support/TemporaryFolder.h"

#include "CorvaneProviders/Codex/CodexProvider.h"
#include "CorvaneProviders/Codex/CodexThreadLocks.h"
#include "CorvaneProviders/Codex/CodexTurnCache.h"
#include "model/ShellQuoting.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char **environ;

using namespace codex_test;

namespace {

const std::string threadA = "0199a000-0000-7000-8000-00000000000a";
const std::string threadB = "0199b000-0000-7000-8000-00000000000b";

// An inspector that answers what the test tells it, for the failures a real system will not
// produce on demand.
class ScriptedInspector final : public ProcessInspecting {
public:
    std::vector<RunningProcess> listed;
    // A pid without an entry makes openFiles throw, as if its descriptors could not be read. An
    // entry with an empty list is a successful answer, so tests must add one for a process that
    // simply holds nothing.
    std::map<std::int32_t, std::vector<std::filesystem::path>> files;
    // Maps a child to its parent. The chains must come to an end, because descendantsOfAny climbs
    // them until no further parent is known.
    std::map<std::int32_t, std::int32_t> parents;
    // Takes precedence over the start time in the listing, so a pid can be listed with one start
    // and then answer with another.
    std::map<std::int32_t, Date> restarted;
    std::map<std::int32_t, std::vector<std::string>> commandLines;
    bool failsListing = false;
    bool failsDescendants = false;
    bool answering = true;
    int descendantQuestions = 0;

    std::vector<RunningProcess> processes(const std::set<std::string> &) override {
        if (failsListing)
            throw std::runtime_error("no process list");
        return listed;
    }
    std::vector<std::filesystem::path> openFiles(std::int32_t pid, bool) override {
        auto found = files.find(pid);
        if (found == files.end())
            throw std::runtime_error("no descriptors");
        return found->second;
    }
    // Goes through the shared search, so this question is counted in descendantQuestions too.
    std::vector<std::int32_t> descendants(std::int32_t pid) override {
        return descendantsOfAny({pid});
    }
    // Climbs from each known child until it meets one of the given pids or runs out of parents.
    // With parents 21 to 20 and 22 to 21, asking for 20 finds 21 at once and 22 after one more
    // step. A given pid is returned as well when it runs below another given one. The set makes
    // the answer ascending and free of duplicates.
    std::vector<std::int32_t> descendantsOfAny(const std::set<std::int32_t> &pids) override {
        ++descendantQuestions;
        if (failsDescendants)
            throw std::runtime_error("no tree");
        std::set<std::int32_t> found;
        for (const auto &[child, parent] : parents) {
            for (std::int32_t ancestor = parent;;) {
                if (pids.contains(ancestor)) {
                    found.insert(child);
                    break;
                }
                auto up = parents.find(ancestor);
                if (up == parents.end())
                    break;
                ancestor = up->second;
            }
        }
        return {found.begin(), found.end()};
    }
    // An entry in restarted wins over the listing. A pid in neither has no start time, which is an
    // ordinary answer and not an error.
    std::optional<Date> startTime(std::int32_t pid) override {
        if (auto again = restarted.find(pid); again != restarted.end())
            return again->second;
        for (const RunningProcess &process : listed) {
            if (process.pid == pid)
                return process.startedAt;
        }
        return std::nullopt;
    }
    std::optional<std::int32_t> parent(std::int32_t pid) override {
        auto found = parents.find(pid);
        if (found == parents.end())
            return std::nullopt;
        return found->second;
    }
    std::optional<std::uint64_t> startTicks(std::int32_t pid) override {
        // Derived from the pid so that each process has its own value: pid 10 gives the 1000 that
        // the first survey test expects.
        return static_cast<std::uint64_t>(pid) * 100;
    }
    std::optional<std::vector<std::string>> arguments(std::int32_t pid) override {
        auto found = commandLines.find(pid);
        if (found == commandLines.end())
            return std::nullopt;
        return found->second;
    }
    bool isAnswering() const override { return answering; }
};

// The default start is the same instant as the timestamp the activity test puts in its rollouts,
// so offsets such as minus 1.5 read directly as seconds before the turn began.
RunningProcess process(std::int32_t pid, double started = 1740820000) {
    return RunningProcess{pid, 1, "/usr/lib/codex/codex", "/work/" + std::to_string(pid),
                          date::fromSecondsSince1970(started)};
}

// One complete rollout line, with its line break, so that it can be appended after a header line.
std::string taskStarted(const std::string &timestamp) {
    return R"({"timestamp":")" + timestamp +
           R"(","type":"event_msg","payload":{"type":"task_started"}})"
           "\n";
}

class CodexLiveSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = folder.path() / "codex-home";
        locks = root / "thread-writer-locks";
        std::filesystem::create_directories(locks);
    }

    // Each call builds a new provider on the same file system and inspector. A test that follows
    // the turn cache from one survey to the next must therefore keep a single provider.
    CodexProvider provider(ProcessDomain domain = ProcessDomain::thisMac()) {
        return CodexProvider(makeContext({.environment = {{"CODEX_HOME", root.string()}},
                                          .home = "/home/nobody",
                                          .fileSystem = fileSystem,
                                          .inspector = inspector,
                                          .domain = domain}));
    }
    // Gives the path only and creates no file. With the scripted inspector a process holds a lock
    // as soon as this path stands among its open files.
    std::filesystem::path lock(const std::string &thread) { return locks / (thread + ".lock"); }
    std::filesystem::path rollout(const std::string &thread, const std::string &contents) {
        return writeFile(root / "sessions/2025/03/01" /
                             ("rollout-2025-03-01T09-00-00-" + thread + ".jsonl"),
                         contents);
    }
    // Reduces a survey to pid and thread for comparing, in the order of the records. A record
    // without a session id shows as an empty string rather than being left out.
    std::vector<std::pair<std::int32_t, std::string>> threads(const LiveSessionSurvey &survey) {
        std::vector<std::pair<std::int32_t, std::string>> result;
        for (const LiveSessionRecord &record : survey.records)
            result.emplace_back(record.pid, record.sessionID ? record.sessionID->rawValue : "");
        return result;
    }

    TemporaryFolder folder;
    std::filesystem::path root, locks;
    std::shared_ptr<FaultyFileSystem> fileSystem = std::make_shared<FaultyFileSystem>();
    // Shared with the providers, so answers changed after a provider was built are seen by its
    // next survey.
    std::shared_ptr<ScriptedInspector> inspector = std::make_shared<ScriptedInspector>();
};

} // namespace

TEST(CodexThreadLocksTests, LockNamesRolloutsAndPaths) {
    EXPECT_EQ(CodexThreadLocks::threadID("/l/" + threadA + ".lock"), ProviderSessionID(threadA));
    // The id keeps the case it has in the file name; it is not turned into lower case.
    EXPECT_EQ(CodexThreadLocks::threadID("/l/0199A000-0000-7000-8000-00000000000A.lock")->rawValue,
              "0199A000-0000-7000-8000-00000000000A");
    EXPECT_FALSE(CodexThreadLocks::threadID("/l/" + threadA + ".jsonl"));
    EXPECT_FALSE(CodexThreadLocks::threadID("/l/.coordination.lock"));
    // The name before ".lock" has to be the id and nothing else, so one extra letter in front is
    // enough to reject it.
    EXPECT_FALSE(CodexThreadLocks::threadID("/l/x" + threadA + ".lock"));

    // The first file ends with the right id but does not begin as a rollout, so it is passed over.
    // Two rollouts of the same thread follow, and the earlier one in the list is taken.
    std::vector<std::filesystem::path> files{"/s/notes-" + threadA + ".jsonl",
                                             "/s/rollout-1-" + threadA + ".jsonl",
                                             "/s/rollout-2-" + threadA + ".jsonl"};
    EXPECT_EQ(CodexThreadLocks::rollout(ProviderSessionID(threadA), files), files[1]);
    EXPECT_FALSE(CodexThreadLocks::rollout(ProviderSessionID(threadB), files));

    // Works on the text alone: "." and empty parts vanish, ".." takes back the part before it, and
    // a closing slash is dropped. A ".." at the root has nothing to take back, and an empty path
    // gives the root.
    EXPECT_EQ(CodexThreadLocks::textualPath("/a/./b/../c//d/"), "/a/c/d");
    EXPECT_EQ(CodexThreadLocks::textualPath("/../a"), "/a");
    EXPECT_EQ(CodexThreadLocks::textualPath(""), "/");
}

TEST_F(CodexLiveSessionTest, ThreadsOfTheProcessesThatHoldTheirLocks) {
    std::filesystem::create_directories(locks / "sub");
    // Listed out of order on purpose, since the expected records are sorted by pid and then by
    // thread.
    inspector->listed = {process(30), process(10), process(20)};
    // Seven open files leave two threads. The repeated lock counts once, and the others fall away
    // for lying in a subfolder, carrying no thread id, having another extension or lying outside
    // the lock folder.
    inspector->files[10] = {lock(threadB),
                            lock(threadA),
                            lock(threadA),
                            locks / "sub" / (threadB + ".lock"),
                            locks / "not-a-thread.lock",
                            locks / (threadB + ".pid"),
                            folder.path() / (threadA + ".lock")};
    // Pid 20 holds its lock through a helper process of its own, two levels down.
    inspector->files[20] = {};
    // Pid 21, the step in between, has no entry in files, so asking for its files throws. Coverage
    // is still expected to be complete, as it counts the listed processes and not their helpers.
    inspector->parents = {{21, 20}, {22, 21}};
    inspector->files[22] = {lock("0199C000-0000-7000-8000-00000000000C")};
    // Pid 30 runs below pid 10, yet is an agent of its own: its lock is not pid 10's.
    inspector->parents[30] = 10;
    // Pid 10 holds the same thread, and both records must stay: duplicates are removed within one
    // process, not between processes.
    inspector->files[30] = {lock(threadA)};

    LiveSessionSurvey survey = provider().liveSessions();
    EXPECT_EQ(survey.coverage, LiveSessionSurvey::Coverage::complete());
    EXPECT_EQ(threads(survey), (std::vector<std::pair<std::int32_t, std::string>>{
                                   {10, threadA},
                                   {10, threadB},
                                   {20, "0199C000-0000-7000-8000-00000000000C"},
                                   {30, threadA}}));
    const LiveSessionRecord &first = survey.records.front();
    EXPECT_EQ(first.processStartedAt, date::fromSecondsSince1970(1740820000));
    EXPECT_EQ(first.processStartTicks, 1000u);
    EXPECT_EQ(first.workingDirectory, std::filesystem::path("/work/10"));
    // A lock alone says which thread is being written and nothing about its state. With no rollout
    // among the open files the remaining details stay empty.
    EXPECT_FALSE(first.transcriptActivity || first.name || first.status || first.sessionStartedAt);
    EXPECT_FALSE(first.isNameUserChosen || first.isNameSetByHook);
}

// Recorded from Codex 0.177 running interactively: the interface starts the managed daemon in
// a session of its own, and the daemon, not the interface, holds the thread's lock.
TEST_F(CodexLiveSessionTest, TheManagedDaemonHoldsThreadsForItsInterfaceOnly) {
    const std::string daemonProgram =
        "/home/me/.codex/packages/app-server-daemon/releases/0.177.3-x86_64-unknown-linux-musl/"
        "bin/codex";
    // All three run a program named codex, so all are listed and the survey has to tell them apart
    // by command line and position in the process tree.
    inspector->listed = {process(31313), process(31382), process(31476)};
    inspector->commandLines = {
        {31313, {"/usr/lib/node_modules/@openai/codex-linux-x64/vendor/bin/codex"}},
        {31382,
         {daemonProgram, "app-server", "--listen", "unix://", "--analytics-default-enabled",
          "--managed-daemon"}},
        {31476, {daemonProgram, "app-server", "daemon", "pid-update-loop"}},
    };
    // The interface is the parent of both background processes, while its own parent, 31301, is
    // not listed. This link is what lets the daemon's lock be credited to pid 31313.
    inspector->parents = {{31313, 31301}, {31382, 31313}, {31476, 31313}};
    inspector->files[31313] = {root / "state_5.sqlite", root / "logs_2.sqlite"};
    inspector->files[31382] = {root / "state_5.sqlite", lock(threadA)};
    // An empty list rather than no entry: the updater can be read and holds nothing, so it does
    // not reduce the coverage.
    inspector->files[31476] = {};

    LiveSessionSurvey survey = provider().liveSessions();
    EXPECT_EQ(survey.coverage, LiveSessionSurvey::Coverage::complete());
    EXPECT_EQ(threads(survey),
              (std::vector<std::pair<std::int32_t, std::string>>{{31313, threadA}}));

    // The interface has gone; the daemon, now under init, still holds the lock.
    inspector->listed = {process(31382), process(31476)};
    // Open files and command lines stay as they were, so the only change is that no listed
    // interface stands above the daemon. Its lock then yields no record, and the coverage remains
    // complete because nothing failed to be read.
    inspector->parents = {{31382, 1}, {31476, 1}};
    survey = provider().liveSessions();
    EXPECT_EQ(survey.coverage, LiveSessionSurvey::Coverage::complete());
    EXPECT_TRUE(survey.records.empty());
}

TEST_F(CodexLiveSessionTest, ActivityFromTheOpenRollout) {
    // The two rollouts differ in the source given by their headers. Both have a turn under way,
    // but only the one started from the command line may report it; the subagent's record has no
    // activity.
    auto open = rollout(threadA, R"({"type":"session_meta","payload":{"id":"a","source":"cli"}})"
                                 "\n" +
                                     taskStarted("2025-03-01T09:06:40Z"));
    auto subagent =
        rollout(threadB, R"({"type":"session_meta","payload":{"id":"b","source":{"subagent":{}}}})"
                         "\n" +
                             taskStarted("2025-03-01T09:06:40Z"));
    // The turn began a second and a half after the process's reported start.
    inspector->listed = {process(10, 1740820000 - 1.5)};
    inspector->files[10] = {lock(threadA), open, lock(threadB), subagent};

    // Kept for the whole test, because the cache checked at the end must be the one this survey
    // fills.
    CodexProvider local = provider();
    LiveSessionSurvey survey = local.liveSessions();
    ASSERT_EQ(survey.records.size(), 2u);
    EXPECT_EQ(survey.records[0].transcriptActivity,
              ReportedActivity(SessionState::running(), std::nullopt));
    EXPECT_FALSE(survey.records[1].transcriptActivity);
    EXPECT_TRUE(local.turnCache()->entry(open));

    // Start times may read up to a second early, on this computer (dated from a boot time in
    // whole seconds) as on another: a turn begun within that second may belong to an earlier
    // run, and the rollout tells nothing.
    inspector->listed = {process(10, 1740820000 - 0.5)};
    // The turn now begins 0.5 seconds after the reported start, which is inside the one second
    // allowed for; the 1.5 seconds used before were outside it. The record itself stays, and just
    // its activity is left out.
    for (const auto &domain : {ProcessDomain::thisMac(), ProcessDomain::machine("d")}) {
        LiveSessionSurvey early = provider(domain).liveSessions();
        ASSERT_EQ(early.records.size(), 2u);
        EXPECT_FALSE(early.records[0].transcriptActivity);
    }
    inspector->listed = {process(10, 1740820000 - 1.5)};

    // Once no process holds the rollout open, its cached turn is dropped.
    inspector->files[10] = {lock(threadA)};
    // The start time was put back to the value that gave an activity earlier, so its absence now
    // comes from the rollout no longer being open.
    LiveSessionSurvey closed = local.liveSessions();
    ASSERT_EQ(closed.records.size(), 1u);
    EXPECT_FALSE(closed.records[0].transcriptActivity);
    EXPECT_FALSE(local.turnCache()->entry(open));
}

TEST_F(CodexLiveSessionTest, WhatCouldNotBeRead) {
    inspector->listed = {process(10), process(20), process(30)};
    // Pid 20 gets no entry, so reading its files throws and the survey counts one unread process
    // out of three. The other two hold the same thread, and both are still reported.
    inspector->files = {{10, {lock(threadA)}}, {30, {lock(threadA)}}};
    LiveSessionSurvey partial = provider().liveSessions();
    EXPECT_EQ(partial.coverage, LiveSessionSurvey::Coverage::partial(1, 3));
    EXPECT_EQ(threads(partial),
              (std::vector<std::pair<std::int32_t, std::string>>{{10, threadA}, {30, threadA}}));

    // A pid that names another process by the time its files are read tells nothing of the one
    // listed.
    inspector->files[20] = {lock(threadB)};
    // Pid 20 can be read this time, but its start is now 100 seconds later than the listed one.
    // The lock found must not be credited to the listed process, so the count of unread processes
    // stays at one.
    inspector->restarted[20] = date::fromSecondsSince1970(1740820100);
    EXPECT_EQ(provider().liveSessions().coverage, LiveSessionSurvey::Coverage::partial(1, 3));
    inspector->restarted.clear();

    // Without the process tree a lock held by a helper could not be assigned to its agent, so all
    // three processes count as unread and no record is given, even for those whose files could be
    // read.
    inspector->failsDescendants = true;
    EXPECT_EQ(provider().liveSessions(),
              (LiveSessionSurvey{{}, LiveSessionSurvey::Coverage::partial(3, 3)}));
    inspector->failsDescendants = false;

    // The scripted list would still be returned here, but a computer that does not answer makes
    // the whole survey unavailable rather than partial.
    inspector->answering = false;
    EXPECT_EQ(provider().liveSessions(),
              LiveSessionSurvey::unavailable(
                  "The computer has not answered recently, so what runs there is not known"));
    inspector->answering = true;

    // When even the list of processes fails there is no total to count against, so the answer is
    // unavailable with its own reason.
    inspector->failsListing = true;
    EXPECT_EQ(provider().liveSessions(),
              LiveSessionSurvey::unavailable("Running Codex processes could not be listed"));
    inspector->failsListing = false;

}

// A computer where Codex never wrote a thread has no lock folder: only a `codex` running there
// leaves the answer unknown, and the processes are asked for all the same.
TEST_F(CodexLiveSessionTest, WithoutALockFolderOnlyARunningCodexLeavesItUnknown) {
    // SetUp made the folder, so it has to be taken away again to get a home in which no thread was
    // ever written.
    std::filesystem::remove_all(locks);
    const auto unknown = LiveSessionSurvey::unavailable(
        "Codex keeps no register of which threads are being written");
    // No records with complete coverage is a firm answer that nothing runs, unlike the unavailable
    // results, which leave the question open.
    const LiveSessionSurvey nothingRuns{{}, LiveSessionSurvey::Coverage::complete()};
    struct Case {
        std::string name;
        std::vector<RunningProcess> listed;
        bool failsListing;
        bool answering;
        ProcessDomain domain;
        LiveSessionSurvey expected;
    } cases[] = {
        {"none here", {}, false, true, ProcessDomain::thisMac(), nothingRuns},
        {"none there", {}, false, true, ProcessDomain::machine("linux"), nothingRuns},
        {"one there", {process(10)}, false, true, ProcessDomain::machine("linux"), unknown},
        {"the list fails", {}, true, true, ProcessDomain::machine("linux"),
         LiveSessionSurvey::unavailable("Running Codex processes could not be listed")},
        {"the computer is silent", {}, false, false, ProcessDomain::machine("linux"),
         LiveSessionSurvey::unavailable(
             "The computer has not answered recently, so what runs there is not known")},
    };
    // All three inspector settings are assigned in every round, so no case depends on the one
    // before it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        inspector->listed = c.listed;
        inspector->failsListing = c.failsListing;
        inspector->answering = c.answering;
        EXPECT_EQ(provider(c.domain).liveSessions(), c.expected);
    }
    // Codex's background service writes only for an interface above it: alone it holds nothing.
    inspector->listed = {process(10)};
    // The last case left the inspector silent, so it has to be made to answer again before this
    // check.
    inspector->failsListing = false;
    inspector->answering = true;
    // The argument that marks the daemon makes the difference: the same pid without it gave the
    // unknown result in the table above.
    inspector->commandLines[10] = {"codex", "app-server", "--managed-daemon"};
    EXPECT_EQ(provider().liveSessions(), nothingRuns);
}

TEST_F(CodexLiveSessionTest, NoProcessesNoQuestions) {
    LiveSessionSurvey survey = provider().liveSessions();
    EXPECT_TRUE(survey.records.empty());
    EXPECT_EQ(survey.coverage, LiveSessionSurvey::Coverage::complete());
    // With nothing listed there is nobody whose helpers could matter, so the process tree is not
    // asked for at all.
    EXPECT_EQ(inspector->descendantQuestions, 0);
}

TEST_F(CodexLiveSessionTest, LockFoldersCompareResolvedHereAndTextuallyElsewhere) {
    // Here: a lock folder reached through a symbolic link is the folder itself.
    std::filesystem::path linked = folder.path() / "linked-home";
    // The provider gets the path through the link while the open file is reported under the real
    // folder, so comparing the two as text would find no match.
    std::filesystem::create_directory_symlink(root, linked);
    inspector->listed = {process(10)};
    inspector->files[10] = {lock(threadA)};
    CodexProvider throughLink(makeContext({.environment = {{"CODEX_HOME", linked.string()}},
                                           .fileSystem = fileSystem,
                                           .inspector = inspector}));
    EXPECT_EQ(throughLink.liveSessions().records.size(), 1u);

    // On another computer nothing is resolved, but "." and ".." are worked out.
    inspector->files[10] = {root / "sessions/../thread-writer-locks/./" / (threadA + ".lock")};
    // Worked out as text, "sessions/.." cancels itself and "." disappears, which leaves the lock
    // folder followed by the file name.
    EXPECT_EQ(provider(ProcessDomain::machine("d")).liveSessions().records.size(), 1u);
}

namespace {

// A process of this computer started with posix_spawn in a process group of its own, and
// ended with the whole group when the value goes.
class SpawnedGroup {
public:
    SpawnedGroup(const std::vector<std::string> &arguments,
                 const std::vector<std::string> &environment) {
        // The arrays point into the caller's strings, which live until the constructor returns;
        // the const_cast is there because posix_spawn takes non-const pointers. Both arrays must
        // end with a null pointer. The first argument is also the program, and it needs its full
        // path because posix_spawn does not search the PATH.
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (const std::string &entry : environment)
            envp.push_back(const_cast<char *>(entry.c_str()));
        envp.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // A group of 0 means that the child's own pid becomes the group's id. The destructor
        // relies on this when it signals the negative pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        // On failure the pid is set to -1, which the destructor recognises and leaves alone.
        if (posix_spawn(&pid_, argv[0], nullptr, &attributes, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
    }
    ~SpawnedGroup() {
        // Needed before the negative pid is used: -1 would turn into pid 1, and 0 would mean the
        // test's own process group.
        if (pid_ <= 0)
            return;
        ::kill(-pid_, SIGKILL);
        // Collects the child after the signal, so that it does not stay behind as a finished but
        // unclaimed process.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    pid_t pid() const { return pid_; }
    // Asks without waiting. A child can be collected only once, after which waitpid no longer
    // returns its pid, so the result is remembered for later calls.
    bool hasEnded() {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
        }
        return ended_;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

} // namespace

TEST_F(CodexLiveSessionTest, ARealProcessHoldingALockAndItsRollout) {
    // A program whose path names it "codex", holding a thread's lock and rollout open.
    std::filesystem::path program = folder.path() / "codex" / "sleep";
    std::filesystem::create_directories(program.parent_path());
    // A copy and not a link, since the system knows a running program by its resolved file, and a
    // link would lead back to /bin/sleep.
    std::filesystem::copy_file("/bin/sleep", program);
    writeFile(lock(threadA), "");
    auto open = rollout(threadA, R"({"type":"session_meta","payload":{"id":"a","source":"cli"}})"
                                 "\n"
                                 R"({"type":"event_msg","payload":{"type":"task_complete"}})"
                                 "\n");
    // The shell opens the lock as descriptor 3 and the rollout as 4, then replaces itself with the
    // copied program. Both descriptors and the pid carry over, so the pid of the spawned shell is
    // the one the survey must report. The word "sh" only fills $0, which makes the lock $1.
    SpawnedGroup held({"/bin/sh", "-c", "exec 3<\"$1\" 4<\"$2\"; exec \"$3\" 60", "sh",
                       lock(threadA).string(), open.string(), program.string()},
                      {});
    ASSERT_GT(held.pid(), 0);

    CodexProvider codex(
        makeContext({.environment = {{"CODEX_HOME", root.string()}}, .fileSystem = fileSystem}));
    std::optional<LiveSessionRecord> found;
    // The spawn returns before the shell has opened the files and become the other program, so
    // early surveys may rightly find nothing. Looking is repeated for up to five seconds.
    corvane::testing::eventually(
        [&] {
            for (const LiveSessionRecord &record : codex.liveSessions().records) {
                if (record.pid == held.pid())
                    found = record;
            }
            return found.has_value();
        },
        std::chrono::seconds(5), std::chrono::milliseconds(50));
    ASSERT_TRUE(found) << "the process's lock was never seen";
    EXPECT_EQ(found->sessionID, ProviderSessionID(threadA));
    EXPECT_EQ(found->processStartedAt, core::SystemProcessInspector().startTime(held.pid()));
    // The rollout's last event is a completed task, so the open session is waiting for input and
    // not running.
    EXPECT_EQ(found->transcriptActivity,
              ReportedActivity(SessionState::waitingForInput(), std::nullopt));
}

TEST(CodexRealAgentTests, ARunningAgentIsFoundByItsThreadLock) {
    std::filesystem::path bin = CORVANE_AGENTS_BIN;
    if (!std::filesystem::exists(bin / "codex"))
        GTEST_SKIP() << "codex is not installed in " << bin << " (scripts/setup installs it)";
    // The agent will not keep its files under the system's temporary folder.
    std::filesystem::path home =
        std::filesystem::current_path() / ("codex-home-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home / "project");
    // Declared before the spawned agent and so destroyed after it: the agent's group is killed
    // first, and then the folder it wrote to is removed. The error code keeps a failed removal
    // from throwing out of a destructor.
    struct Cleanup {
        std::filesystem::path path;
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } cleanup{home};

    // May be null when no PATH is set, and adding a null pointer to a string is undefined, hence
    // the fallback used below.
    const char *path = std::getenv("PATH");
    // exec replaces the shell, so the pid held here is that of the codex command itself. Input
    // comes from /dev/null, so it cannot wait for the terminal, and its output is thrown away.
    SpawnedGroup agent({"/bin/sh", "-c",
                        "cd \"$1\" && exec \"$2\" exec --skip-git-repo-check 'Say hello' "
                        "</dev/null >/dev/null 2>&1",
                        "sh", (home / "project").string(), (bin / "codex").string()},
                       {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"),
                        "HOME=" + home.string(), "CODEX_HOME=" + home.string(),
                        "CODEX_API_KEY=not-a-key"});
    ASSERT_GT(agent.pid(), 0);

    CodexProvider codex(makeContext({.environment = {{"CODEX_HOME", home.string()}}}));
    std::optional<LiveSessionRecord> found;
    // One allowance for both waits below. If the lock took 30 seconds to appear, the rollout's
    // header gets the remaining 15.
    const auto patience = std::chrono::seconds(45);
    const auto started = std::chrono::steady_clock::now();
    corvane::testing::eventually(
        [&] {
            for (const LiveSessionRecord &record : codex.liveSessions().records)
                found = record;
            // An agent that has ended can no longer take a lock, so waiting on would only use up
            // the time.
            return found || agent.hasEnded();
        },
        patience, std::chrono::milliseconds(200));
    if (!found)
        GTEST_SKIP() << "codex ended (or took too long) before it held a thread lock";
    ASSERT_TRUE(found->sessionID);
    EXPECT_TRUE(found->processStartedAt);

    // The thread is the one whose rollout the agent writes; its header comes with the first turn.
    std::optional<CodexProvider::RolloutRead> read;
    // Time already spent on the first wait. Below it is taken from the allowance and held at zero
    // or more, so a slow start cannot produce a negative wait.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    corvane::testing::eventually(
        [&] {
            auto listing = codex.rolloutListing();
            // The home is new, so the one rollout expected is the agent's. It can be listed before
            // its header is complete, which is why the read is repeated until a working directory
            // is there.
            if (listing.files.size() != 1)
                return false;
            read = codex.readRollout(listing.files[0], {}, std::nullopt);
            return read && read->session && read->session->workingDirectory;
        },
        std::max(std::chrono::milliseconds(0), patience - waited), std::chrono::milliseconds(200));
    ASSERT_TRUE(read && read->session && read->session->workingDirectory)
        << "no rollout with a header appeared";
    EXPECT_EQ(read->session->providerSessionID, *found->sessionID);
    // The agent was started with its exec subcommand and not through the interface, and that must
    // show in the origin.
    EXPECT_EQ(read->session->origin, SessionOrigin::automated);
    EXPECT_EQ(read->session->workingDirectory, home / "project");
}

// Codex run interactively starts a managed daemon that writes its threads; the survey must give
// the thread to the interface, and none once the interface has gone while the daemon stays.
TEST(CodexRealAgentTests, TheManagedDaemonIsNoSessionOfItsOwn) {
    std::filesystem::path bin = CORVANE_AGENTS_BIN;
    if (!std::filesystem::exists(bin / "codex"))
        GTEST_SKIP() << "codex is not installed in " << bin << " (scripts/setup installs it)";
    if (std::system("command -v tmux >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";

    std::filesystem::path home =
        std::filesystem::current_path() / ("codex-daemon-home-" + std::to_string(::getpid()));
    const std::filesystem::path project = home / "project";
    std::filesystem::create_directories(project);
    writeFile(home / "auth.json", R"({"auth_mode":"apikey","OPENAI_API_KEY":"not-a-key"})");
    writeFile(home / "config.toml",
              "[projects.\"" + project.string() + "\"]\ntrust_level = \"trusted\"\n");
    // A socket of the test's own gives it a separate tmux server, so kill-server cannot touch one
    // the user is running.
    const corvane::testing::TemporaryFolder socketFolder;
    const std::string sockets = socketFolder.path().string();
    const std::string tmux = "tmux -S " + shellQuoted(sockets + "/t.sock") + " ";
    const char *path = std::getenv("PATH");
    // Each path is quoted for the shell, since the build folder may contain blanks. Both exec and
    // env replace themselves with the next program, so no shell is left between the terminal and
    // codex.
    writeFile(home / "run.sh",
              "cd " + shellQuoted(project.string()) + " && exec env HOME=" +
                  shellQuoted(home.string()) + " CODEX_HOME=" + shellQuoted(home.string()) +
                  " PATH=" + shellQuoted(bin.string() + ":" + (path ? path : "/usr/bin:/bin")) +
                  " codex\n");

    core::SystemProcessInspector inspector;
    // Everything the agent started, ended by pid when the test ends: the daemon lives in a
    // session of its own, out of reach of the tmux server's end.
    std::set<std::int32_t> started;
    struct Cleanup {
        std::string tmux;
        std::set<std::int32_t> &started;
        core::SystemProcessInspector &inspector;
        std::vector<std::filesystem::path> folders;
        // The server goes first, and then the recorded processes. Descendants are looked up and
        // killed before their parent, because they would be moved to another parent once it is
        // gone and could no longer be found through it.
        ~Cleanup() {
            std::system((tmux + "kill-server >/dev/null 2>&1").c_str());
            for (std::int32_t pid : started) {
                for (std::int32_t below : inspector.descendants(pid))
                    ::kill(below, SIGKILL);
                ::kill(pid, SIGKILL);
            }
            // The daemon runs a copy of codex installed in the test's home; it may have started
            // before the test knew of it.
            std::error_code ignored;
            // Where /proc cannot be opened the error code leaves the loop empty. Entries that are
            // not numbers are no processes and are skipped.
            for (const auto &entry : std::filesystem::directory_iterator("/proc", ignored)) {
                const std::string name = entry.path().filename().string();
                if (name.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                // Reading the link fails for processes that have ended or belong to someone else,
                // and those are passed over. The others are killed only if their program lies
                // under the first folder, so the test's home has to stay at the front of the list.
                auto program = std::filesystem::read_symlink(entry.path() / "exe", ignored);
                if (!ignored && program.native().starts_with(folders.front().native()))
                    ::kill(std::stoi(name), SIGKILL);
            }
            for (const auto &folder : folders)
                std::filesystem::remove_all(folder, ignored);
        }
    } cleanup{tmux, started, inspector, {home, sockets}};
    // Two layers of quoting are needed: the inner one for the command tmux hands to a shell, the
    // outer one for the shell that runs tmux. The empty configuration keeps the user's tmux
    // settings out, and a detached session is given a fixed size as no terminal supplies one.
    ASSERT_EQ(std::system((tmux + "-f /dev/null new-session -d -x 120 -y 40 " +
                           shellQuoted("/bin/sh " + shellQuoted((home / "run.sh").string())))
                              .c_str()),
              0);

    // A process whose arguments cannot be read counts as no daemon, so true is given only on
    // seeing the argument itself.
    auto isDaemon = [&](std::int32_t pid) {
        auto arguments = inspector.arguments(pid);
        return arguments && std::find(arguments->begin(), arguments->end(), "--managed-daemon") !=
                                arguments->end();
    };
    CodexProvider codex(makeContext({.environment = {{"CODEX_HOME", home.string()}}}));
    // The thread and its lock come with the first prompt, once the interface reads input.
    std::optional<LiveSessionRecord> found;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(18);
    // Counts the looks that found nothing. A prompt is sent on the fifth, the tenth and so on,
    // which at 200 milliseconds between looks is about once a second.
    int round = 0;
    corvane::testing::eventually(
        [&] {
            for (const LiveSessionRecord &record : codex.liveSessions().records)
                found = record;
            // A prompt now and then, until the interface takes one.
            if (!found && round++ % 5 == 4)
                std::system(
                    (tmux + "send-keys -t 0 -l hello && " + tmux + "send-keys -t 0 Enter").c_str());
            return found.has_value();
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                              std::chrono::steady_clock::now()),
        std::chrono::milliseconds(200));
    if (!found)
        GTEST_SKIP() << "codex took too long to hold a thread lock";
    // Recorded before the first assertion that could end the test, so that the cleanup knows the
    // process in any case.
    started.insert(found->pid);
    ASSERT_FALSE(isDaemon(found->pid)) << "the daemon's pid was given as the session's";
    std::vector<std::int32_t> daemons;
    // This has to happen while the interface still runs. Once it ends, the daemon is moved to
    // another parent and can no longer be found below this pid.
    for (std::int32_t below : inspector.descendants(found->pid)) {
        started.insert(below);
        if (isDaemon(below))
            daemons.push_back(below);
    }
    if (daemons.empty())
        GTEST_SKIP() << "this codex holds its threads without a managed daemon";
    for (const LiveSessionRecord &record : codex.liveSessions().records)
        EXPECT_FALSE(isDaemon(record.pid)) << record.pid;

    // The interface ends with its terminal; the daemon stays and keeps the lock.
    std::system((tmux + "kill-server >/dev/null 2>&1").c_str());
    // The end of the server reaches the interface with some delay, so its entry in /proc is
    // watched until it disappears, at most two seconds past the shared deadline.
    corvane::testing::eventually(
        [&] { return !std::filesystem::exists("/proc/" + std::to_string(found->pid)); },
        std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline + std::chrono::seconds(2) - std::chrono::steady_clock::now()),
        std::chrono::milliseconds(100));
    // The final check means something only if the interface is gone and the daemon still lives.
    // With both gone an empty survey would prove nothing, so the test is skipped then.
    if (std::filesystem::exists("/proc/" + std::to_string(found->pid)) ||
        !std::filesystem::exists("/proc/" + std::to_string(daemons.front())))
        GTEST_SKIP() << "the interface did not end alone";
    EXPECT_TRUE(codex.liveSessions().records.empty());
}
