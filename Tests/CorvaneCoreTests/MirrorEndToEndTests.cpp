/*
 * Runs a whole mirror against a real ssh server whose "machine" is a folder on this computer. The
 * tests therefore change the remote files directly and read them back through the mirror's own
 * file system, watcher and streams. A test makes the mirror, subscribes to what it wants to
 * observe, and only then hands over a session, since that is what sets the mirror to work. Results
 * arrive in the background, so checks poll until the copy equals the original or wait on a stream.
 */
#include "CorvaneCore/Remote/Connection/MachineConnection.h"
#include "CorvaneCore/Remote/Connection/SSHCommandRunner.h"
#include "CorvaneCore/Remote/Mirror/Mirror.h"
#include "CorvaneCore/Remote/Mirror/MirrorStateFile.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "MirrorEndToEndSupport.h"
#include "Support/Eventually.h"
#include "Support/SSHServerFixture.h"

#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace corvane::core {
namespace {

using corvane::testing::eventually;

using namespace std::chrono_literals;
using testing::contents;
using testing::localRunner;
using testing::SSHServer;
using testing::writeFile;

// The copy as the providers read it, or nothing while the mirror cannot answer.
std::optional<std::string> mirrored(FileSystemReading &files, const std::string &path) {
    // Reading throws while the mirror knows nothing of a file. Turning that into no value lets the
    // polling go on, and keeps "not known yet" apart from an empty copy.
    try {
        return bytes::toText(files.read(path));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Holds one server, its machine folder and at most one mirror per test. Nothing here connects the
// mirror; each test does so with session() when its subscriptions are in place.
class MirrorEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = SSHServer::start();
        // Skipping here keeps the test body from running, but TearDown still runs, which is why
        // that checks the server again.
        if (!server_->isRunning()) {
            GTEST_SKIP() << server_->skipReason();
        }
        ASSERT_EQ(MachineConnection::startMaster(server_->transport(), *localRunner(), 30s).kind,
                  MachineConnection::MasterStart::Kind::up);
        machine_ = server_->folder() / "machine";
        // The session names this folder as a runtime folder that is ready, so it has to exist
        // before the mirror is connected.
        std::filesystem::create_directories(machine_ / "run");
        std::filesystem::create_directories(root() / "projects");
        runner_ = std::make_shared<SSHCommandRunner>(server_->transport(), localRunner());
        // Short ticks and a short retry let changes and lost channels show up quickly while the
        // tests poll.
        tuning_.fastTick = 100ms;
        tuning_.slowTick = 100ms;
        tuning_.channelRetry = {100ms};
    }

    void TearDown() override {
        // The mirror goes first, while the server and the connection it works over are still
        // there.
        mirror_.reset();
        if (server_ && server_->isRunning()) {
            const auto transport = server_->transport();
            // Asks the master connection to end, with the arguments the transport supplies for
            // that. A stopped or skipped server has none to end.
            Command exit;
            exit.executable = transport.executable;
            exit.arguments = transport.exitArguments();
            exit.inheritsEnvironment = true;
            exit.timeout = 5s;
            localRunner()->run(exit);
        }
    }

    std::filesystem::path root() const { return machine_ / ".claude"; }

    // Fills in by hand the report that the mirror needs about the machine: GNU tools on Linux and
    // a ready runtime folder.
    MirrorSession session() const {
        MirrorSession session;
        session.remote = runner_;
        session.report.system.kind = RemoteConnectReport::System::Kind::linux;
        session.report.userland = RemoteConnectReport::Userland::gnu;
        session.report.stat = RemoteConnectReport::StatDialect::gnu;
        session.report.runtimeFolder = (machine_ / "run").string();
        session.report.runtimeState.kind = RemoteConnectReport::RuntimeState::Kind::ready;
        // Transcripts lie two levels down, as in projects/p/a.jsonl, and are followed as files
        // that grow. Register files lie one level down, as in sessions/4242.json, and count as
        // small ones.
        session.roots = {
            {ProviderID::claudeCode,
             root().string(),
             {StoragePattern("projects", 2, "*.jsonl", StoragePattern::Kind::appendOnly),
              StoragePattern("sessions", 1, "*.json", StoragePattern::Kind::small)}}};
        return session;
    }

    // Uses the same identity and local folder on every call, so a second mirror finds the copies
    // that the first one left.
    std::shared_ptr<Mirror> makeMirror() {
        return Mirror::make(MachineID::fromIdentity("test machine"), server_->folder() / "local",
                            tuning_, nullptr);
    }

    // Declared first and so destroyed last, after the runner and the mirror that use it.
    std::unique_ptr<SSHServer> server_;
    std::filesystem::path machine_;
    std::shared_ptr<SSHCommandRunner> runner_;
    MirrorTuning tuning_;
    std::shared_ptr<Mirror> mirror_;
};

TEST_F(MirrorEndToEnd, TranscriptsWrittenThereReachTheCopiesTheProvidersRead) {
    const std::string a = (root() / "projects" / "p" / "a.jsonl").string();
    const std::string b = (root() / "projects" / "p" / "b.jsonl").string();
    const std::string registerFile = (root() / "sessions" / "4242.json").string();
    writeFile(a, "{\"n\":1}\n{\"n\":2}\n");
    writeFile(registerFile, "{\"pid\":4242,\"sessionId\":\"s\"}\n");
    mirror_ = makeMirror();
    // Both streams are opened before the session is handed over, so that the first sync is part of
    // what they report.
    auto changes = mirror_->watcher()->changes({root()});
    auto progress = mirror_->progress();
    const auto files = mirror_->fileSystem();
    // An unlisted file must be an error and not look like an empty one.
    EXPECT_THROW(files->read(a), MirrorError) << "nothing is known before a listing";

    mirror_->connected(session());
    // Fatal like the other waits, because each later step builds on the copy having caught up.
    ASSERT_TRUE(eventually([&] { return mirrored(*files, a) == contents(a); }));
    // A register file is kept as its one line.
    ASSERT_TRUE(eventually(
        [&] { return mirrored(*files, registerFile) == "{\"pid\":4242,\"sessionId\":\"s\"}"; }));
    const auto listing = files->contentsOfDirectory(root() / "projects" / "p");
    EXPECT_EQ(listing, std::vector<std::filesystem::path>{a});

    writeFile(a, "{\"n\":3}\n", true);
    writeFile(b, "{\"b\":1}\n");
    ASSERT_TRUE(eventually(
        [&] { return mirrored(*files, a) == contents(a) && mirrored(*files, b) == contents(b); }));
    // Rewritten under its inode, then replaced by a new file under the same name.
    writeFile(a, "{\"rewritten\":1}\n{\"rewritten\":2}\n{\"rewritten\":3}\n{\"x\":4}\n");
    ASSERT_TRUE(eventually([&] { return mirrored(*files, a) == contents(a); }));
    // The rename puts a file with another inode under the old name in one step. The name ending in
    // ".new" does not match "*.jsonl", so it is not mirrored on the way.
    writeFile(a + ".new", "{\"replaced\":true}\n");
    std::filesystem::rename(a + ".new", a);
    ASSERT_TRUE(eventually([&] { return mirrored(*files, a) == contents(a); }));

    // A file gone there is gone here after a full listing.
    std::filesystem::remove(b);
    ASSERT_TRUE(eventually([&] { return !files->metadata(b).has_value(); }));

    // Drains what is buffered: a stopped token makes next() answer at once.
    std::stop_source drained;
    drained.request_stop();
    // A set, because how often a path is announced depends on timing; only that it was announced
    // counts.
    std::set<std::string> announced;
    while (auto change = changes.next(drained.get_token())) {
        announced.insert(change->path.string());
    }
    EXPECT_TRUE(announced.contains(a));
    EXPECT_TRUE(announced.contains(b));
    std::optional<MirrorProgress> last;
    // Earlier values describe a sync still under way, so only the last one buffered is checked.
    while (auto value = progress.next(drained.get_token())) {
        last = value;
    }
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->hasCompleteListing);
    EXPECT_TRUE(last->isFirstSyncDone);
    EXPECT_TRUE(std::filesystem::is_empty(machine_ / "run")) << "fetches leave no staging files";

    // Away from the machine, the copies stay readable, also to a mirror made afresh.
    mirror_->disconnected();
    EXPECT_EQ(mirrored(*files, a), contents(a));
    mirror_.reset();
    // This mirror never gets a session, so what it reads can only come from the copies on disk.
    const auto again = makeMirror();
    EXPECT_EQ(mirrored(*again->fileSystem(), a), contents(a));
}

TEST_F(MirrorEndToEnd, ALostConnectionResumesWithoutLosingOrRepeatingBytes) {
    const std::string a = (root() / "projects" / "p" / "a.jsonl").string();
    writeFile(a, "{\"n\":1}\n");
    mirror_ = makeMirror();
    // Asked for before connecting, so that the end of the first channel cannot be missed.
    auto ended = mirror_->channelEnded();
    const auto files = mirror_->fileSystem();
    mirror_->connected(session());
    ASSERT_TRUE(eventually([&] { return mirrored(*files, a) == contents(a); }));

    server_->stop();
    // Waiting for the end first makes sure that the lines below are written with no channel open.
    ASSERT_TRUE(ended.next()) << "the channel's end is told";
    // The file lies on this computer, so it can grow while the server is down.
    for (int line = 0; line < 50; ++line) {
        writeFile(a, "{\"while\":\"away\",\"line\":" + std::to_string(line) + "}\n", true);
    }
    ASSERT_TRUE(server_->restart()) << server_->skipReason();
    // The old master connection went with the server; a new one has to be up before the mirror
    // resumes over the same transport.
    ASSERT_EQ(MachineConnection::startMaster(server_->transport(), *localRunner(), 30s).kind,
              MachineConnection::MasterStart::Kind::up);
    // The machine service hands the mirror its session again once it reconnected.
    mirror_->connected(session());
    // Written after the session is back, so that one comparison covers both the backlog of 50
    // lines and fresh growth. Comparing the full text catches a lost line as well as a repeated
    // one.
    writeFile(a, "{\"after\":\"return\"}\n", true);
    ASSERT_TRUE(eventually([&] { return mirrored(*files, a) == contents(a); }))
        << mirrored(*files, a).value_or("(pending)");
}

// Reads file events until one names the path; bounded by a deadline.
bool eventNames(Stream<ProjectFileEvent> &events, const std::string &path) {
    // Declared before the watchdog and so destroyed after it, since the watchdog uses it up to its
    // end.
    std::stop_source expired;
    std::jthread watchdog([&](std::stop_token done) {
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock guard(lock);
        // The predicate is never true, so the wait ends only after 20 seconds or when the jthread
        // is asked to stop. Its destructor does that on return, so an early match does not sit out
        // the deadline.
        wake.wait_for(guard, done, 20s, [] { return false; });
        expired.request_stop();
    });
    // Events are used up as they are read: a later call sees only what came after the match, so
    // calls must follow the order of the changes.
    while (const auto event = events.next(expired.get_token())) {
        for (const ProjectFileChange &change :
             std::get<ProjectFileEvent::Changes>(event->value).changes) {
            if (change.path == path) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(MirrorEndToEnd, FoldersAndFilesWatchedThereReportTheirChanges) {
    const std::filesystem::path project = machine_ / "project";
    writeFile(project / "old.txt", "old");
    writeFile(project / "watched.txt", "1");
    mirror_ = makeMirror();
    const auto watcher = mirror_->fileWatcher();
    auto events = watcher->events({project.string()}, {(project / "watched.txt").string()}, true);
    mirror_->connected(session());

    // The lists reach the machine; the channel reads them and lists the folder.
    ASSERT_TRUE(eventually([&] {
        // The folder is found with a trailing slash although it was given without one. Waiting for
        // the two existing entries matters, because a file made before the first listing would be
        // part of it and not a change.
        const auto status = watcher->status(project.string() + "/");
        return status && status->isListed && status->entryCount == 2;
    }));
    // Skips the first line of the list the mirror put on the machine and expects the watched file
    // as the only entry after it.
    EXPECT_EQ(contents(machine_ / "run" / "files")
                  .substr(contents(machine_ / "run" / "files").find('\n') + 1),
              (project / "watched.txt").string() + "\n");

    writeFile(project / "new.txt", "new");
    EXPECT_TRUE(eventNames(events, (project / "new.txt").string()));
    std::filesystem::remove(project / "old.txt");
    EXPECT_TRUE(eventNames(events, (project / "old.txt").string()));
    // Two characters instead of one, so the change shows in the size and does not rest on the time
    // stamp alone.
    writeFile(project / "watched.txt", "22");
    EXPECT_TRUE(eventNames(events, (project / "watched.txt").string()));
    EXPECT_TRUE(watcher->isAtFastTick());
}

} // namespace
} // namespace corvane::core
