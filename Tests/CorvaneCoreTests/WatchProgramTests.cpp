#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Watch/RemoteWatch.h"
#include "CorvaneCore/Remote/Watch/WatchChannelScript.h"
#include "FilesFixture.h"
#include "MirrorTestSupport.h"
#include "model/Json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace corvane::core {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;
using Section = RemoteWatchSection;
using Change = RemoteWatchChange;

using testing::watchMark;

// A control line is the mark, a space and its words, such as the mark followed by "done pid ok";
// lines without the mark are data.
std::string control(const std::string &words) {
    return watchMark + " " + words + "\n";
}

// One tick of the raw stream the shell body prints; sections not given are empty and ok.
struct RawTick {
    // Written as the 1 or 0 after begin. Only in a full tick does a file missing from the file
    // section count as gone.
    bool full = false;
    // Section name to its raw lines, each ending in its own newline, since text() adds none. Only
    // the six names that text() lists are looked up, so another key would have no effect.
    std::map<std::string, std::string> lines;
    std::map<std::string, std::string> status;
    std::string before;
    std::string watched;

    // Prints all six sections in a fixed order even when they are empty. With only pid given,
    // "section small" is followed directly by "done small ok", while pid has its lines in between.
    std::string text() const {
        std::string text = control(std::string("begin ") + (full ? "1" : "0")) + before;
        for (const std::string name : {"small", "pid", "pane", "agent", "fd", "file"}) {
            const auto given = lines.find(name);
            const auto said = status.find(name);
            text += control("section " + name) + (given == lines.end() ? "" : given->second) +
                    control("done " + name + " " + (said == status.end() ? "ok" : said->second));
        }
        return text + watched + control("tick");
    }
};

// Each argument brings its own gen line. Only the status of the dir section can be chosen; the
// files section ends ok.
std::string watchedSections(const std::string &dirLines, const std::string &fileLines,
                            const std::string &dirStatus = "ok") {
    return control("section dir") + dirLines + control("done dir " + dirStatus) +
           control("section files") + fileLines + control("done files ok");
}

// Runs the reducer over the raw ticks as the machine would and reads its answer back.
std::vector<RemoteWatchTick> reduced(const std::vector<RawTick> &ticks, const std::string &folder) {
    std::string raw;
    for (const RawTick &tick : ticks) {
        raw += tick.text();
    }
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // shell opens it.
    std::ofstream(folder + "/raw", std::ios::binary) << raw;
    // Prints the mark on a line of its own before awk's output. CV_MARK is set in awk's
    // environment alone, and the quoting keeps the $ and quotes of the reducer's text from the
    // shell.
    const std::string script = "printf '%s\\n' " + RemoteQuoting::singleQuoted(watchMark) +
                               "\nCV_MARK=" + RemoteQuoting::singleQuoted(watchMark) + " awk " +
                               RemoteQuoting::singleQuoted(WatchProgramTexts::standard().reducer) +
                               " < " + RemoteQuoting::singleQuoted(folder + "/raw") + "\n";
    RemoteWatchRecordParser parser(watchMark);
    auto result = parser.feed(testing::runLocally(script, folder));
    EXPECT_EQ(parser.malformedLines(), 0);
    return result;
}

class WatchReducer : public testing::FilesTest {};

// Feeds the same tick twice. The second time nothing has changed, so no changes come, yet the
// folders looked at and the resolved paths are said again.
TEST_F(WatchReducer, AQuietTickSaysOnlyWhatIsSaidEveryTick) {
    RawTick tick;
    tick.full = true;
    tick.before = control("resolved /r/codex\t/data/codex");
    tick.lines["small"] = control("folder /h/.claude/sessions") +
                          control("small /h/.claude/sessions/12.json") + "{\"pid\":12}\n" +
                          control("end");
    tick.lines["pid"] = "launch-1 12\n";
    tick.lines["agent"] = "12 proc 1 500\n12 chain 1\n12 chain\n";
    // The path is all that follows the third space, so "a b.jsonl" stays whole, and 1700000000.25
    // is passed on as whole seconds.
    tick.lines["file"] = "7 10 1700000000.25 /h/p/a b.jsonl\n";
    const auto ticks = reduced({tick, tick}, root);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_THAT(
        ticks[0].changes,
        Contains(Change::set(Section::small, "/h/.claude/sessions/12.json", "{\"pid\":12}")));
    EXPECT_THAT(ticks[0].changes, Contains(Change::set(Section::pid, "launch-1", "12")));
    EXPECT_THAT(ticks[0].changes, Contains(Change::set(Section::agent, "12 chain", "")));
    EXPECT_THAT(ticks[0].changes,
                Contains(Change::set(Section::file, "/h/p/a b.jsonl", "7 10 1700000000")));
    EXPECT_TRUE(ticks[0].isFull);
    EXPECT_TRUE(ticks[0].isComplete);
    EXPECT_FALSE(ticks[0].watched.has_value());

    EXPECT_THAT(ticks[1].changes, IsEmpty());
    EXPECT_EQ(ticks[1].folders, std::vector<std::string>{"/h/.claude/sessions"});
    EXPECT_EQ(ticks[1].resolved.at("/r/codex"), "/data/codex");
    EXPECT_EQ(ticks[1].number, 2);
}

// Four ticks tell three reasons for a missing entry apart: a failed section, a tick that is not
// full, and a real loss. Of these, only the real loss may give a removal.
TEST_F(WatchReducer, RemovesOnlyWhatACompleteSectionNoLongerCarries) {
    RawTick first;
    first.full = true;
    first.lines["agent"] = "12 proc 1 500\n12 args claude --resume\n";
    first.lines["small"] = control("small /h/s/1.json") + "one\n" + control("end");
    first.lines["file"] = "7 10 1700000000.25 /h/p/a.jsonl\n8 1 1700000000 /h/p/gone.jsonl\n";
    RawTick failed = first;
    // The agent section is empty but says failed, so its two entries stay known and no removal
    // comes. The other sections repeat the first tick.
    failed.full = false;
    failed.lines["agent"] = "";
    failed.status["agent"] = "failed";
    RawTick twoLines;
    twoLines.lines["agent"] = first.lines["agent"];
    twoLines.lines["small"] = control("small /h/s/1.json") + "one\ntwo\n" + control("end");
    // Only the fraction of a.jsonl differs from before, .25 to .75, and gone.jsonl is left out of
    // a tick that is not full.
    twoLines.lines["file"] = "7 10 1700000000.75 /h/p/a.jsonl\n";
    RawTick fullAgain = twoLines;
    fullAgain.full = true;
    fullAgain.lines["small"] = "";

    const auto ticks = reduced({first, failed, twoLines, fullAgain}, root);
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_THAT(ticks[1].changes, IsEmpty());
    EXPECT_FALSE(ticks[1].isComplete);
    EXPECT_EQ(ticks[1].failed, std::set<Section>{Section::agent});

    // A register of two lines is not passed on, and its earlier value goes away.
    EXPECT_EQ(ticks[2].dropped, 1);
    EXPECT_THAT(ticks[2].changes, Contains(Change::removed(Section::small, "/h/s/1.json")));
    // The fraction changed: the file is said again with the same whole seconds.
    EXPECT_THAT(ticks[2].changes,
                Contains(Change::set(Section::file, "/h/p/a.jsonl", "7 10 1700000000")));
    // Not a full tick: a file it did not list is not taken for gone.
    EXPECT_THAT(ticks[2].changes, Not(Contains(Change::removed(Section::file, "/h/p/gone.jsonl"))));
    EXPECT_THAT(ticks[3].changes, Contains(Change::removed(Section::file, "/h/p/gone.jsonl")));
    EXPECT_THAT(ticks[3].changes, Not(Contains(Change::removed(Section::file, "/h/p/a.jsonl"))));
}

// Both ticks are full and the second lists nothing, which would normally remove both entries. The
// denied lines hold them: /h/s covers /h/s/1.json and /h/p/x covers /h/p/x/a.jsonl.
TEST_F(WatchReducer, NothingUnderADeniedFolderIsTakenForGone) {
    RawTick first;
    first.full = true;
    first.lines["small"] = control("small /h/s/1.json") + "one\n" + control("end");
    first.lines["file"] = "7 10 1 /h/p/x/a.jsonl\n";
    RawTick denied;
    denied.full = true;
    denied.lines["small"] = control("denied /h/s");
    denied.lines["file"] = control("denied /h/p/x");
    const auto ticks = reduced({first, denied}, root);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_THAT(ticks[1].changes, IsEmpty());
    EXPECT_THAT(ticks[1].denied, ::testing::UnorderedElementsAre("/h/s", "/h/p/x"));
}

TEST_F(WatchReducer, FollowsWatchedFoldersFromTheirBaseline) {
    // gen numbers the list of watched folders, dirlist announces a folder whose entries follow,
    // and dirkeep names one that stays on the list without being listed here, so /v gets neither a
    // baseline nor a count.
    const std::string listed = control("gen 4") + control("dirlist /w") + control("dirkeep /v");
    RawTick first;
    // The first listing of /w sets a baseline of 2, for a and b, and yields no change per entry.
    // The one change expected from this tick comes from the files section.
    first.watched =
        watchedSections(listed + "/w/a\t-rw-r--r-- 1 5 10.5\n/w/b\td 2 0 11\n",
                        control("gen 2") + control("filelist /w/a") + "/w/a\tf 1 5 10.5\n");
    RawTick second;
    // Against the baseline, a grew from 5 to 6 bytes, c and d are new and b is missing: three
    // values to set, one removal, and a count of 3. The files section says only same and so adds
    // no change.
    second.watched = watchedSections(listed + "/w/a\tf 1 6 12\n/w/c\tf 3 0 12\n/w/d\td 4 0 12\n",
                                     control("gen 2") + control("same"));
    // Neither dirlist nor dirkeep names /w any longer, so it is reported as unwatched, while /v is
    // reported as missing.
    RawTick third;
    third.watched = watchedSections(control("gen 5") + control("dirmissing /v"),
                                    control("gen 3") + control("filegone /w/a"));
    const auto ticks = reduced({first, second, third}, root);
    ASSERT_EQ(ticks.size(), 3u);

    ASSERT_TRUE(ticks[0].watched.has_value());
    EXPECT_EQ(ticks[0].watched->baselines, (std::map<std::string, std::int64_t>{{"/w", 2}}));
    EXPECT_EQ(ticks[0].watched->dirsGeneration, 4u);
    // A permission string of a regular file becomes the letter f.
    EXPECT_EQ(ticks[0].changes,
              std::vector<Change>{Change::set(Section::files, "/w/a", "f 1 5 10.5")});

    EXPECT_THAT(ticks[1].changes,
                ::testing::UnorderedElementsAre(Change::set(Section::dir, "/w/a", "f 1 6 12"),
                                                Change::set(Section::dir, "/w/c", "f 3 0 12"),
                                                Change::set(Section::dir, "/w/d", "d 4 0 12"),
                                                Change::removed(Section::dir, "/w/b")));
    EXPECT_EQ(ticks[1].watched->counts, (std::map<std::string, std::int64_t>{{"/w", 3}}));

    // /w left the list: its entries are forgotten without removals.
    EXPECT_EQ(ticks[2].changes, std::vector<Change>{Change::removed(Section::files, "/w/a")});
    EXPECT_EQ(ticks[2].watched->unwatchedFolders, std::vector<std::string>{"/w"});
    EXPECT_EQ(ticks[2].watched->missing, std::vector<std::string>{"/v"});
}

// The dir section does not count among the process sections: the tick as a whole is incomplete,
// but processesAreComplete() stays true and the pid entry still arrives.
TEST_F(WatchReducer, AFailedWatchedSectionMakesTheTickIncompleteWithoutLosingIt) {
    RawTick tick;
    tick.lines["pid"] = "launch-1 12\n";
    tick.watched = watchedSections(control("gen 1"), control("gen 1"), "failed");
    const auto ticks = reduced({tick}, root);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_FALSE(ticks[0].isComplete);
    EXPECT_EQ(ticks[0].failed, std::set<Section>{Section::dir});
    EXPECT_TRUE(ticks[0].processesAreComplete());
    EXPECT_THAT(ticks[0].changes, Contains(Change::set(Section::pid, "launch-1", "12")));
}

// The watch program run by the local /bin/sh, its output read tick by tick.
class RunningProgram {
public:
    // Starts the script with its output on a pipe and its errors dropped. The child leads a
    // process group of its own, so the destructor can end the shell together with what the shell
    // started.
    RunningProgram(const std::string &scriptText, const std::string &folder) {
        const std::string path = folder + "/watch.sh";
        std::ofstream(path, std::ios::binary) << scriptText;
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose number is the child's own pid, which is what kill with
        // -pid_ relies on.
        posix_spawnattr_setpgroup(&attributes, 0);
        const char *arguments[] = {"/bin/sh", path.c_str(), nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, "/bin/sh", &actions, &attributes,
                                const_cast<char **>(arguments), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(fds[1]);
        // The parent has closed its copy of the write end; while it held one, read would never
        // report the end of the stream.
        output_ = fds[0];
    }
    ~RunningProgram() {
        ::kill(-pid_, SIGTERM);
        ::close(output_);
        ::waitpid(pid_, nullptr, 0);
    }

    // The next tick; absent when the program ended or went silent for far longer than a tick.
    std::optional<RemoteWatchTick> next() {
        // A chunk may end in the middle of a tick or hold several, so reading goes on until at
        // least one tick is whole, and further ones wait in ready_ for later calls.
        while (ready_.empty()) {
            pollfd wait{output_, POLLIN, 0};
            if (::poll(&wait, 1, 20'000) <= 0) {
                return std::nullopt;
            }
            Bytes chunk(4096);
            const ssize_t got = ::read(output_, chunk.data(), chunk.size());
            if (got <= 0) {
                return std::nullopt;
            }
            chunk.resize(static_cast<std::size_t>(got));
            for (auto &tick : parser_.feed(chunk)) {
                ready_.push_back(std::move(tick));
            }
        }
        RemoteWatchTick tick = std::move(ready_.front());
        ready_.erase(ready_.begin());
        return tick;
    }

    // The changes of the ticks up to and including the second that began after this call,
    // so that a change made just before it was surely seen.
    std::vector<Change> changesAfterNow(std::vector<RemoteWatchTick> *ticks = nullptr) {
        // ticks, when given, is added to and not cleared, so a caller can gather several calls in
        // one list. If the program stops, the test fails but the changes so far are returned.
        std::vector<Change> changes;
        for (int index = 0; index < 2; ++index) {
            auto tick = next();
            if (!tick) {
                ADD_FAILURE() << "the watch program stopped";
                break;
            }
            changes.insert(changes.end(), tick->changes.begin(), tick->changes.end());
            if (ticks) {
                ticks->push_back(*tick);
            }
        }
        return changes;
    }

    std::int64_t malformedLines() const { return parser_.malformedLines(); }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    RemoteWatchRecordParser parser_{watchMark};
    std::vector<RemoteWatchTick> ready_;
};

// A process whose program lies in a folder named like an agent, started in `folder`.
class FakeAgent {
public:
    // Copies sleep to the given path, so that the process shows that path as its program. It would
    // sleep for 60 s, and the destructor ends it before that.
    FakeAgent(const std::string &program, const std::string &folder,
              const std::optional<std::string> &openFile = std::nullopt) {
        std::filesystem::create_directories(std::filesystem::path(program).parent_path());
        std::filesystem::copy_file("/bin/sleep", program,
                                   std::filesystem::copy_options::overwrite_existing);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        if (openFile) {
            posix_spawn_file_actions_addopen(&actions, 3, openFile->c_str(), O_RDONLY, 0);
        }
        const char *arguments[] = {program.c_str(), "60", nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr,
                                const_cast<char **>(arguments), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~FakeAgent() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    std::string key(const std::string &word) const { return std::to_string(pid_) + " " + word; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

class WatchProgramRun : public testing::FilesTest {
protected:
    WatchChannelScript::Parameters parameters() const {
        using Kind = RemoteWatchPattern::Kind;
        WatchChannelScript::Parameters parameters;
        parameters.runtimeFolder = at("rt");
        parameters.patterns = {
            {at("home/.claude"), "projects", 2, "*.jsonl", Kind::appendOnly},
            {at("home/.claude"), "sessions", 1, "*.json", Kind::small},
            {at("home/.codex"), "sessions", 2, "*.jsonl", Kind::appendOnly},
        };
        parameters.transcripts = at("home/.claude/projects");
        parameters.codexSessions = at("home/.codex/sessions");
        parameters.codexLocks = at("home/.codex/locks");
        parameters.interval = 0.05;
        parameters.fullListingEvery = 3;
        parameters.listsSince = 2;
        return parameters;
    }

    // With once the program ends after a single tick, so that runLocally gets its whole output;
    // without it the program runs until RunningProgram ends it.
    std::string script(bool once) const {
        return WatchChannelScript(parameters(), once, watchMark, WatchProgramTexts::standard())
            .script.text();
    }

    // A program under bin/ that stands in for the computer's own, found first on the path of
    // `scriptOverStandIns`.
    void standIn(const std::string &name, const std::string &text) const {
        std::filesystem::permissions(write("bin/" + name, text), std::filesystem::perms::owner_all);
    }

    // The script for one tick, run with the stand-ins under bin/ in place of the computer's own.
    std::string scriptOverStandIns(const WatchChannelScript::Parameters &given) const {
        return "PATH=" + RemoteQuoting::singleQuoted(at("bin")) + ":$PATH\n" +
               WatchChannelScript(given, true, watchMark, WatchProgramTexts::standard())
                   .script.text();
    }

    // What a tick tells of the agents, by key, and the keys of their open files.
    struct AgentsSeen {
        std::map<std::string, std::string> agents;
        std::vector<std::string> openFiles;
    };
    static AgentsSeen agentsSeen(const RemoteWatchTick &tick) {
        AgentsSeen seen;
        for (const Change &change : tick.changes) {
            if (change.section == Section::agent) {
                seen.agents[change.key] = change.value;
            } else if (change.section == Section::fd) {
                seen.openFiles.push_back(change.key);
            }
        }
        return seen;
    }

    // Inode, size and whole seconds, the form in which a file entry arrives. The value is read
    // from the disk at the time of the call, so a test has to call it after its last write to the
    // file.
    static std::string fileValue(const std::string &path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return std::to_string(status.st_ino) + " " + std::to_string(status.st_size) + " " +
               std::to_string(status.st_mtim.tv_sec);
    }
};

TEST_F(WatchProgramRun, OneTickReportsRegistersLaunchesAgentsAndTheirFiles) {
    const std::string session = "0b5e-42";
    // The register names the session, and the transcript below is named after it: through this
    // link a tick that is not full still finds that one transcript.
    write("home/.claude/sessions/4242.json", "{\"sessionId\":\"" + session + "\",\"cwd\":\"/x\"}");
    write("home/.claude/sessions/77.json", "{\"sessionId\":\"bad id\"}");
    const std::string transcript = write("home/.claude/projects/-p/" + session + ".jsonl", "{}\n");
    write("home/.claude/projects/-p/other.jsonl", "{}\n");
    const std::string rollout = write("home/.codex/sessions/2026/rollout-1.jsonl", "{}\n");
    folder("home/.codex/locks");
    write("rt/launches/first/pid", "4242\n");
    write("rt/launches/second/pid", "not a pid\n");
    // All three are copies of the same program and differ in path, working folder and open file.
    // The first two lie in folders called claude and codex and are reported; the third lies in
    // other and is not.
    FakeAgent claude(at("bin/claude/claude"), at("home"));
    FakeAgent codex(at("bin/codex/codex"), root, rollout);
    FakeAgent bystander(at("bin/other/sleep"), root);

    RemoteWatchRecordParser parser(watchMark);
    const auto ticks = parser.feed(testing::runLocally(script(true), root));
    EXPECT_EQ(parser.malformedLines(), 0);
    ASSERT_EQ(ticks.size(), 1u);
    const RemoteWatchTick &tick = ticks[0];
    EXPECT_FALSE(tick.isFull);
    EXPECT_TRUE(tick.isComplete) << ::testing::PrintToString(tick.failed);
    EXPECT_FALSE(tick.watched.has_value());
    const auto &changes = tick.changes;
    EXPECT_THAT(changes, Contains(Change::set(Section::pid, "first", "4242")));
    EXPECT_THAT(changes, Not(Contains(::testing::Field(&Change::key, "second"))));
    EXPECT_THAT(changes,
                Contains(Change::set(Section::small, at("home/.claude/sessions/4242.json"),
                                     "{\"sessionId\":\"" + session + "\",\"cwd\":\"/x\"}")));
    // The register's session leads to its transcript; the other transcript waits for a full tick.
    EXPECT_THAT(changes, Contains(Change::set(Section::file, transcript, fileValue(transcript))));
    EXPECT_THAT(
        changes,
        Not(Contains(::testing::Field(&Change::key, at("home/.claude/projects/-p/other.jsonl")))));

    EXPECT_THAT(changes,
                Contains(Change::set(Section::agent, claude.key("exe"), at("bin/claude/claude"))));
    EXPECT_THAT(changes, Contains(Change::set(Section::agent, claude.key("cwd"), at("home"))));
    EXPECT_THAT(changes, Contains(Change::set(Section::agent, claude.key("args"),
                                              at("bin/claude/claude") + " 60")));
    EXPECT_THAT(changes, Contains(::testing::Field(&Change::key, claude.key("proc"))));
    EXPECT_THAT(changes, Contains(::testing::Field(&Change::key, claude.key("chain"))));
    EXPECT_THAT(changes, Not(Contains(::testing::Field(&Change::key, bystander.key("exe")))));
    // The Codex agent's open rollout is reported and looked at like a transcript.
    EXPECT_THAT(changes, Contains(Change::set(Section::fd,
                                              std::to_string(codex.pid()) + " " + rollout, "")));
    EXPECT_THAT(changes, Contains(Change::set(Section::file, rollout, fileValue(rollout))));
    // Codex's lock folder is looked at, which the survey of its threads asks for.
    EXPECT_THAT(tick.folders, Contains(at("home/.codex/locks")));
}

// The connect made the runtime folder: a folder with no socket in it says that no session is
// hosted there, while a folder gone since (a cleared cache) says nothing of the server, which
// may still run without its socket.
TEST_F(WatchProgramRun, ARuntimeFolderGoneSinceTheConnectIsToldApartFromAnEmptyOne) {
    // Each row has its own folder, so a folder made for one row cannot be found by the next. gone
    // is the answer expected after made and tmux have set the scene.
    struct Case {
        std::string folder;
        bool made;
        bool tmux;
        bool gone;
    } cases[] = {
        {"rt-empty", true, true, false},
        {"rt-removed", false, true, true},
        // Without a hosted tmux the launches' pid files tell.
        {"rt-removed-untmuxed", false, false, true},
        {"rt-empty-untmuxed", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        WatchChannelScript::Parameters given = parameters();
        given.runtimeFolder = at(c.folder);
        // /bin/false fails whenever it is run; the pane section is still expected to end ok in the
        // first row, where the folder exists without a socket.
        given.tmux = c.tmux ? std::optional<std::string>("/bin/false") : std::nullopt;
        if (c.made)
            folder(c.folder);
        const std::string text =
            WatchChannelScript(given, true, watchMark, WatchProgramTexts::standard()).script.text();
        RemoteWatchRecordParser parser(watchMark);
        const auto ticks = parser.feed(testing::runLocally(text, root));
        EXPECT_EQ(parser.malformedLines(), 0);
        ASSERT_EQ(ticks.size(), 1u);
        EXPECT_EQ(ticks[0].runtimeFolderGone, c.gone);
        EXPECT_EQ(ticks[0].failed.contains(Section::pid), c.gone);
        // The pid section fails whenever the folder is gone, the pane section only when a tmux was
        // given too: both in the second row, pid alone in the third.
        EXPECT_EQ(ticks[0].failed.contains(Section::pane), c.gone && c.tmux);
        EXPECT_EQ(ticks[0].processesAreComplete(), !c.gone);
    }
}

TEST_F(WatchProgramRun, LiveTicksSendDifferencesOfFilesAndWatchedFolders) {
    const std::string transcript = write("home/.claude/projects/-p/s.jsonl", "{}\n");
    const std::string watched = folder("work");
    write("work/a.txt", "a");
    // The first line is the list's generation, and each further line a 0 or 1 and a folder. Only
    // the work folder may give a baseline; the relative path and the line with 0 give none.
    write("rt/dirs", "2\n1 " + watched + "\n1 relative\n0 " + at("home") + "\n");
    write("rt/files", "2\n" + at("work/a.txt") + "\n" + at("work/none.txt") + "\n");

    RunningProgram program(script(false), root);
    auto first = program.next();
    ASSERT_TRUE(first);
    // Unlike the single tick of a once run, the first tick of a live run is a full listing.
    EXPECT_TRUE(first->isFull);
    EXPECT_TRUE(first->isComplete) << ::testing::PrintToString(first->failed);
    EXPECT_THAT(first->changes,
                Contains(Change::set(Section::file, transcript, fileValue(transcript))));
    ASSERT_TRUE(first->watched.has_value());
    EXPECT_EQ(first->watched->baselines, (std::map<std::string, std::int64_t>{{watched, 1}}));
    EXPECT_EQ(first->watched->dirsGeneration, 2u);
    EXPECT_THAT(first->changes, Contains(::testing::Field(&Change::key, at("work/a.txt"))));

    std::ofstream(transcript, std::ios::app) << "{\"more\":1}\n";
    write("work/b.txt", "bb");
    std::vector<RemoteWatchTick> seen;
    auto changes = program.changesAfterNow(&seen);
    // Appending is seen through a full listing at the latest, which comes every third tick.
    for (int index = 0;
         index < 3 && !std::count(changes.begin(), changes.end(),
                                  Change::set(Section::file, transcript, fileValue(transcript)));
         ++index) {
        // Two more ticks a round: with the first call that makes up to eight, enough to take in a
        // full listing.
        auto more = program.changesAfterNow(&seen);
        changes.insert(changes.end(), more.begin(), more.end());
    }
    EXPECT_THAT(changes, Contains(Change::set(Section::file, transcript, fileValue(transcript))));
    EXPECT_THAT(changes, Contains(::testing::Field(&Change::key, at("work/b.txt"))));

    std::filesystem::remove(at("work/b.txt"));
    std::filesystem::remove(transcript);
    changes.clear();
    // A file's removal is told only by a full tick. Six ticks hold at least one, even if the first
    // of them began before the removal.
    for (int index = 0; index < 3; ++index) {
        auto more = program.changesAfterNow();
        changes.insert(changes.end(), more.begin(), more.end());
    }
    EXPECT_THAT(changes, Contains(Change::removed(Section::file, transcript)));
    EXPECT_THAT(changes, Contains(Change::removed(Section::dir, at("work/b.txt"))));

    write("rt/dirs", "3\n");
    seen.clear();
    program.changesAfterNow(&seen);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const RemoteWatchTick &tick) {
        return tick.watched && tick.watched->unwatchedFolders == std::vector<std::string>{watched};
    }));
    EXPECT_EQ(program.malformedLines(), 0);
}

// The Darwin process reader, run here with ps, lsof and stat answering as a Mac's would.
TEST_F(WatchProgramRun, ReadsDarwinProcessesFromRecordedAnswers) {
    const std::string uid = std::to_string(::getuid());
    const std::string rollout = write("home/.codex/sessions/2026/r.jsonl", "{}\n");
    folder("home/.codex/locks");
    folder("rt"); // made by the connect
    // The columns are pid, parent, uid, state, start time and program. The parents form the chain:
    // 200 leads to 100 and that to 1, which gives "100 1".
    const std::string table =
        "  100     1 " + uid + " Ss   Thu Dec 17 10:00:00 2026 /opt/claude/bin/claude\n" +
        "  200   100 " + uid + " S    Thu Dec 17 10:00:01 2026 /opt/codex/codex\n" +
        "  300     1 " + std::to_string(::getuid() + 1) +
        " S    Thu Dec 17 10:00:02 2026 /opt/codex/codex\n" + "  400     1 " + uid +
        " S+   Thu Dec 17 10:00:03 2026 /usr/bin/vim\n" +
        // Ended, and not collected by its parent yet: it runs nothing.
        "  500   100 " + uid + " Z    Thu Dec 17 10:00:04 2026 /opt/claude/bin/claude\n" +
        "    1     0     0 Ss   Thu Dec 17 09:00:00 2026 /sbin/launchd\n";
    write("answers/table", table);
    // 300 and 500 have arguments here too, so when they are missing from the answer, it is their
    // uid and state that kept them out.
    write("answers/args", "  100 /opt/claude/bin/claude --resume x\n  200 /opt/codex/codex\n"
                          "  300 /opt/codex/codex\n  500 /opt/claude/bin/claude\n");
    // In lsof's field output p starts a process, f names a descriptor and n a path. Process 100
    // has two txt entries; the first is its program, and the later dyld must not take its place.
    write("answers/lsof-cwd", "p100\nfcwd\nn/Users/u/proj\nftxt\nn/opt/claude/bin/claude\n"
                              "ftxt\nn/usr/lib/dyld\np200\nfcwd\nn/Users/u/other\nftxt\n"
                              "n/opt/codex/codex\n");
    write("answers/lsof-open", "p200\nf3\nn" + rollout + "\nf4\nn/dev/null\n");
    const std::string answers = at("answers");
    standIn("ps", "#!/bin/sh\ncase $1 in\n-A) cat '" + answers + "/table' ;;\n-ww) cat '" +
                      answers + "/args' ;;\nesac\n");
    standIn("lsof", "#!/bin/sh\ncase $1 in\n-a) cat '" + answers + "/lsof-cwd' ;;\n*) cat '" +
                        answers + "/lsof-open' ;;\nesac\n");
    standIn("stat", "#!/bin/sh\n[ \"$1\" = -f ] && shift 2 && exec /usr/bin/stat -c '%i %s %Y %n' "
                    "\"$@\"\nexec /usr/bin/stat \"$@\"\n");
    auto darwin = parameters();
    darwin.processes = WatchChannelScript::ProcessDialect::darwin;
    darwin.findIsGNU = false;
    darwin.stat = RemoteConnectReport::StatDialect::bsd;

    RemoteWatchRecordParser parser(watchMark);
    const auto ticks = parser.feed(testing::runLocally(scriptOverStandIns(darwin), root));
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_TRUE(ticks[0].isComplete) << ::testing::PrintToString(ticks[0].failed);
    const auto [agents, openFiles] = agentsSeen(ticks[0]);
    // proc holds the parent and the start time. Whole maps are compared, so an entry for 300, 400
    // or 500 would fail the test as well.
    const std::map<std::string, std::string> expected = {
        {"100 proc", "1 Thu Dec 17 10:00:00 2026"},
        {"100 exe", "/opt/claude/bin/claude"},
        {"100 cwd", "/Users/u/proj"},
        {"100 args", "/opt/claude/bin/claude --resume x"},
        {"100 chain", "1"},
        {"200 proc", "100 Thu Dec 17 10:00:01 2026"},
        {"200 exe", "/opt/codex/codex"},
        {"200 cwd", "/Users/u/other"},
        {"200 args", "/opt/codex/codex"},
        {"200 chain", "100 1"},
    };
    // Another account's agent (300) runs nothing of this account's, whoever watches.
    EXPECT_EQ(agents, expected);
    EXPECT_EQ(openFiles, std::vector<std::string>{"200 " + rollout});
    EXPECT_THAT(ticks[0].changes,
                Contains(Change::set(Section::file, rollout, fileValue(rollout))));
}

// The Linux process reader over a recorded process table: the processes' folders are files
// here, and find, ps and id answer as on a shared server where this account is 4242. A
// colleague's agents, and root's, run nothing of this account's; an undumpable process of this
// account shows root as the owner of its folder but is still this account's. A read of the
// table that stops as a process ends is made again.
TEST_F(WatchProgramRun, ReadsOnlyTheProcessesOfThisAccountOnLinux) {
    const std::string rollout = write("home/.codex/sessions/2026/r.jsonl", "{}\n");
    folder("home/.codex/locks");
    folder("rt"); // made by the connect
    const std::string proc = at("proc");
    struct Process {
        std::string pid;
        std::string folderOwner; // as find reports it
        std::string exe;         // readable by this account only
        std::string comm;
        std::string program;
        std::string uids; // the status's Uid line: real, effective, saved, file system
    };
    // Only 100 and 300 may be reported. 300 counts through its Uid line in spite of its folder's
    // owner, while 400 is root's in both. 500 shows that the real number alone is not enough; 600
    // belongs to the account but is no agent.
    const Process table[] = {
        {"100", "4242", "/opt/codex/codex", "codex", "/opt/codex/codex", "4242\t4242\t4242\t4242"},
        {"200", "1000", "", "codex", "/opt/codex/codex", "1000\t1000\t1000\t1000"},
        {"210", "1000", "", "claude", "/opt/claude/bin/claude", "1000\t1000\t1000\t1000"},
        {"300", "0", "", "codex", "/opt/codex/codex", "4242\t4242\t4242\t4242"},
        {"400", "0", "", "codex", "/opt/codex/codex", "0\t0\t0\t0"},
        // Started by this account, now running as another one.
        {"500", "1000", "", "codex", "/opt/codex/codex", "4242\t1000\t1000\t1000"},
        {"600", "4242", "/usr/bin/vim", "vim", "/usr/bin/vim", "4242\t4242\t4242\t4242"},
    };
    std::string found;
    std::string args;
    for (const Process &process : table) {
        const std::string files = "proc/" + process.pid + "/";
        // One line a process: folder, owner and, where it can be read, the program. For 200 that
        // is the folder, 1000 and nothing more.
        found += proc + "/" + process.pid + " " + process.folderOwner +
                 (process.exe.empty() ? "" : " " + process.exe) + "\n";
        args += "  " + process.pid + " " + process.program + "\n";
        write(files + "comm", process.comm + "\n");
        // The kernel ends each argument with a zero byte. It is built by count here, as a literal
        // "\0" would be taken for an empty string.
        write(files + "cmdline", process.program + std::string(1, '\0'));
        // The fourth field is the parent, here 1, and the twenty-second the start time, made from
        // the pid and 00: process 100 started at 10000, so its proc value is "1 10000".
        write(files + "stat", process.pid + " (" + process.comm +
                                  ") S 1 0 0 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 " + process.pid +
                                  "00 0 0\n");
        write(files + "status", "Name:\t" + process.comm + "\nUmask:\t0022\nState:\tS\nUid:\t" +
                                    process.uids + "\nGid:\t0\t0\t0\t0\n");
    }
    // Only 100 gets a cwd link and an fd folder. 300 has neither, so it is expected without exe
    // and cwd and with its fd marked unreadable.
    link("proc/100/cwd", at("home"));
    folder("proc/100/fd");
    link("proc/100/fd/3", rollout);
    write("answers/found", found);
    write("answers/args", args);
    const std::string answers = at("answers");
    // Answers with the recorded table when one of the arguments is -user and passes other calls to
    // the real find, which the file listings still need.
    standIn("find", "#!/bin/sh\nfor cv_a; do [ \"$cv_a\" = -user ] && exec cat '" + answers +
                        "/found'; done\nexec /usr/bin/find \"$@\"\n");
    standIn("ps",
            "#!/bin/sh\ncase $1 in\n-ww) cat '" + answers + "/args' ;;\n*) echo 1 ;;\nesac\n");
    // Makes the script take 4242 for its own account, whoever runs the test.
    standIn("id", "#!/bin/sh\necho 4242\n");
    // The first read of the table stops as mawk does at a read error, which a process's file
    // gives when the process ends while it is read.
    const std::string awk =
        std::filesystem::exists("/usr/bin/mawk") ? "/usr/bin/mawk" : "/usr/bin/awk";
    for (const std::string name : {"awk", "mawk"})
        standIn(name, "#!/bin/sh\ncase $1 in *'lines of the process tree'*)\n"
                      "  [ -e \"$0.once\" ] || { : >\"$0.once\"; exit 2; } ;;\nesac\nexec " +
                          awk + " \"$@\"\n");
    auto given = parameters();
    given.procRoot = proc;

    RemoteWatchRecordParser parser(watchMark);
    const auto ticks = parser.feed(testing::runLocally(scriptOverStandIns(given), root));
    ASSERT_EQ(ticks.size(), 1u);
    // Complete in spite of the failed first read, so the read was made again.
    EXPECT_TRUE(ticks[0].isComplete) << ::testing::PrintToString(ticks[0].failed);
    const auto [agents, openFiles] = agentsSeen(ticks[0]);
    const std::map<std::string, std::string> expected = {
        {"100 proc", "1 10000"},
        {"100 exe", "/opt/codex/codex"},
        {"100 cwd", at("home")},
        {"100 args", "/opt/codex/codex"},
        {"100 chain", "1"},
        {"300 proc", "1 30000"},
        {"300 args", "/opt/codex/codex"},
        {"300 chain", "1"},
        // Its locks are unknown, which is not the same as holding none.
        {"300 fd", "unreadable"},
    };
    EXPECT_EQ(agents, expected);
    EXPECT_EQ(openFiles, std::vector<std::string>{"100 " + rollout});
}

} // namespace
} // namespace corvane::core
