/*
 * Runs the remote project file system against a real sshd that serves a private folder of this
 * computer, so the scripts pass through a real shell. A helper opens the SSH master connection,
 * runs the connect script and hands its report to the file system, which refuses its operations
 * until then. The served folder is also reachable locally, so tests prepare files and check
 * results there directly, without trusting the code under test. Saves and copies go through
 * staging entries that are noted in the local machine files. Several tests therefore end by
 * checking that neither a staging entry nor a note is left.
 */
#include "CorvaneCore/Remote/Connection/ConnectScript.h"
#include "CorvaneCore/Remote/Connection/MachineConnection.h"
#include "CorvaneCore/Remote/Connection/SSHCommandRunner.h"
#include "CorvaneCore/Remote/Files/RemoteFileScripts.h"
#include "CorvaneCore/Remote/Files/RemoteProjectFileSystem.h"
#include "CorvaneCore/Remote/Scripts/RemoteStagingFile.h"
#include "CorvaneCore/System/SystemClock.h"
#include "Support/ManualClock.h"
#include "Support/SSHServerFixture.h"
#include "Support/TemporaryFolder.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sys/mount.h>
#include <sys/stat.h>

namespace corvane::core {
namespace {

using corvane::testing::bytesOf;

using namespace std::chrono_literals;
using testing::SSHServer;

using corvane::testing::fileText;

// Returns the kind of the project file error that the action throws. Other exceptions pass through
// and fail the test by themselves. If nothing is thrown, the failure is recorded here, so the
// returned kind cannot make a test pass even where `failed` was expected.
ProjectFileError::Kind failureKind(const std::function<void()> &action) {
    try {
        action();
    } catch (const ProjectFileError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "no failure";
    return ProjectFileError::Kind::failed;
}

// The test's sshd serves its private folder as "the machine": a file system connected to it
// the way the remote machines service connects one, with an agent's data folder as its root.
class RemoteFiles {
public:
    // A `clock` keeps the tuning's gather pause for listings and waits it on that clock; without
    // one, listings leave at once.
    explicit RemoteFiles(const SSHServer &server, RemoteProjectFileSystem::Tuning tuning = {},
                         std::shared_ptr<Clock> clock = nullptr)
        : local_(std::make_shared<SystemCommandRunner>(200ms)),
          runner_(std::make_shared<SSHCommandRunner>(server.transport(), local_)),
          machineFiles_(std::make_shared<MachineFiles>(server.folder() / "support")),
          folder_(server.folder() / "machine"), server_(server) {
        // The agent folder exists before the connection is made, because its path is handed over
        // below as the root in which nothing may be changed.
        std::filesystem::create_directories(folder_ / "agent");
        if (!clock) {
            // Listings leave at once: nothing here drives the clock for the gather pause.
            tuning.listingGather = std::chrono::nanoseconds::zero();
            clock = std::make_shared<ManualClock>();
        }
        ok_ = MachineConnection::startMaster(server.transport(), *local_, 30s).kind ==
              MachineConnection::MasterStart::Kind::up;
        // Leaving early keeps files_ null, so a test must check ok() before it calls files().
        if (!ok_)
            return;
        const ConnectScript connect("0123456789ab", std::nullopt, false,
                                    ConnectScript::Reach::unchecked(), {});
        const auto result = runner_->run(connect.script(), 30s, 8 * 1024 * 1024);
        // The report is read from text that begins with the script's start mark, so that line is
        // put in front of what the runner returned.
        Bytes output = bytes::fromText(connect.script().startMark + "\n");
        output.insert(output.end(), result.output.begin(), result.output.end());
        report_ = connect.report(output);
        // The state is asked for through a callback, so a later setState takes effect without a
        // new connection. The callback holds `this`, so the object has to stay where it was built.
        files_ = std::make_shared<RemoteProjectFileSystem>(
            MachineID::fromIdentity("linux:test:uid:0"), nullptr, machineFiles_, tuning,
            [this] { return state_; }, std::move(clock));
        files_->connected(runner_, report_, {(folder_ / "agent").string() + "/"});
    }
    // The SSH master is asked to exit explicitly, within at most 5 seconds. This also happens when
    // the start failed, and the result is not looked at, because nothing after it depends on it.
    ~RemoteFiles() {
        Command exit;
        exit.executable = server_.ssh();
        exit.arguments = server_.transport().exitArguments();
        exit.inheritsEnvironment = true;
        exit.timeout = 5s;
        local_->run(exit);
    }

    bool ok() const { return ok_; }
    RemoteProjectFileSystem &files() { return *files_; }
    const std::filesystem::path &folder() const { return folder_; }
    std::string path(const std::string &name) const { return (folder_ / name).string(); }
    const RemoteConnectReport &report() const { return report_; }
    MachineFiles &machineFiles() { return *machineFiles_; }
    RemoteRunning &runner() { return *runner_; }
    void setState(std::optional<MachineState> state) { state_ = std::move(state); }

private:
    std::shared_ptr<SystemCommandRunner> local_;
    std::shared_ptr<SSHCommandRunner> runner_;
    std::shared_ptr<MachineFiles> machineFiles_;
    std::filesystem::path folder_;
    // Kept as a reference: the server must be declared before this object and outlive it, since
    // the destructor still uses its ssh and transport.
    const SSHServer &server_;
    RemoteConnectReport report_;
    std::shared_ptr<RemoteProjectFileSystem> files_;
    // Connected from the start, so that operations are let through unless a test sets another
    // state.
    std::optional<MachineState> state_ = MachineState::connected();
    bool ok_ = false;
};

// Declares both `server` and the named helper in the calling scope, and tests use `server`
// directly. It ends in an ASSERT, which returns from the function, so it belongs at the top level
// of a test body.
#define CORVANE_REMOTE_FILES(remote)                                                               \
    CORVANE_START_SSH_SERVER(server);                                                              \
    RemoteFiles remote(*server);                                                                   \
    ASSERT_TRUE(remote.ok())

TEST(RemoteProjectFileSystemTests, LooksAtFilesOnTheMachine) {
    CORVANE_REMOTE_FILES(remote);
    auto &files = remote.files();
    // The home is given without its trailing slash: "/home/ada/" would become "/home/ada", while a
    // lone "/" stays as it is. A report without a home gives an empty text.
    EXPECT_EQ(files.home(),
              remote.report().home.value_or("").size() > 1 && remote.report().home->back() == '/'
                  ? remote.report().home->substr(0, remote.report().home->size() - 1)
                  : remote.report().home.value_or(""));
    EXPECT_TRUE(files.isCaseSensitive());
    EXPECT_EQ(files.readOnlyCause(), std::nullopt);

    const std::string text = "first line\nsecond\ttabbed line\n";
    // The quote and the blanks in the name would break a script that pasted the path in without
    // quoting it.
    std::ofstream(remote.folder() / "it's a file.txt") << text;
    ::chmod((remote.folder() / "it's a file.txt").c_str(), 0640);
    // The links have relative targets, so the checks below show that a target is returned as it is
    // written in the link, not resolved.
    std::filesystem::create_symlink("it's a file.txt", remote.folder() / "link");
    std::filesystem::create_symlink("nowhere", remote.folder() / "dangling");
    std::filesystem::create_directories(remote.folder() / "folder");

    const auto stat = files.stat(remote.path("it's a file.txt"));
    ASSERT_TRUE(stat);
    // The expected inode, times and size come from a local stat of the same file, which works
    // because the machine's folder lies on this computer.
    struct ::stat local {};
    ::stat((remote.folder() / "it's a file.txt").c_str(), &local);
    EXPECT_EQ(stat->kind, FileStat::Kind::regular);
    EXPECT_EQ(stat->size, static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(stat->inode, local.st_ino);
    EXPECT_EQ(stat->mode, 0640);
    EXPECT_EQ(stat->modified,
              (FileTime{local.st_mtim.tv_sec, static_cast<std::int32_t>(local.st_mtim.tv_nsec)}));
    EXPECT_EQ(stat->uid, ::getuid());
    EXPECT_TRUE(stat->isWritable);
    EXPECT_FALSE(stat->isSymlink());

    // A link is described by what it points to, and its own target is kept beside that, so one
    // answer tells both.
    const auto link = files.stat(remote.path("link"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->kind, FileStat::Kind::regular);
    EXPECT_EQ(link->symlinkTarget, "it's a file.txt");
    // A dangling link still gives an answer, of kind missing, because the name is taken. A name
    // that does not exist gives none, and neither does a path below a regular file.
    const auto dangling = files.stat(remote.path("dangling"));
    ASSERT_TRUE(dangling);
    EXPECT_EQ(dangling->kind, FileStat::Kind::missing);
    EXPECT_EQ(dangling->symlinkTarget, "nowhere");
    EXPECT_EQ(files.stat(remote.path("folder"))->kind, FileStat::Kind::folder);
    EXPECT_EQ(files.stat(remote.path("not there")), std::nullopt);
    EXPECT_EQ(files.stat(remote.path("it's a file.txt/below")), std::nullopt);

    const auto peek = files.peek(remote.path("link"));
    ASSERT_TRUE(peek);
    EXPECT_EQ(peek->head, bytesOf(text));
    // Peeking at a folder is no failure: it answers with an empty head.
    EXPECT_TRUE(files.peek(remote.path("folder"))->head.empty());

    EXPECT_EQ(files.resolve(remote.path("link")), remote.path("it's a file.txt"));
    // The end of the path need not exist: the missing parts are kept after the part that does.
    EXPECT_EQ(files.resolve(remote.path("folder/new/deeper")), remote.path("folder/new/deeper"));
    // A relative path is refused, as it would depend on the folder the remote shell happens to
    // stand in.
    EXPECT_EQ(failureKind([&] { files.stat("relative/path"); }), ProjectFileError::Kind::failed);
}

TEST(RemoteProjectFileSystemTests, ReadsFilesOnTheMachine) {
    CORVANE_REMOTE_FILES(remote);
    auto &files = remote.files();
    const std::string text = "first line\nsecond\ttabbed line\n";
    std::ofstream(remote.folder() / "it's a file.txt") << text;
    std::filesystem::create_directories(remote.folder() / "folder");
    struct ::stat local {};
    ::stat((remote.folder() / "it's a file.txt").c_str(), &local);

    const auto reading =
        files.read(remote.path("it's a file.txt"), std::numeric_limits<std::int64_t>::max());
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->data, bytesOf(text));
    EXPECT_TRUE(reading->isWhole);
    EXPECT_EQ(reading->stat.inode, local.st_ino);
    // A missing file gives no reading, while a folder is an error. Callers can thus treat "not
    // there" as an ordinary answer.
    EXPECT_EQ(files.read(remote.path("not there"), 1000), std::nullopt);
    EXPECT_EQ(failureKind([&] { files.read(remote.path("folder"), 1000); }),
              ProjectFileError::Kind::notRegular);

    // A file over the limit gives its first bytes only.
    std::string large(20000, 'x');
    // A NUL as the first byte shows that the contents are carried as bytes and not cut off as
    // text.
    large[0] = '\0';
    std::ofstream(remote.folder() / "large.bin", std::ios::binary) << large;
    // The limit decides whether the file is given whole, not how long the head is. At 20000 bytes
    // the file is over the limit of 100, so it is marked as not whole and its first 8000 bytes are
    // returned.
    const auto head = files.read(remote.path("large.bin"), 100);
    ASSERT_TRUE(head);
    EXPECT_FALSE(head->isWhole);
    EXPECT_EQ(head->data, bytesOf(large.substr(0, 8000)));
    // The limit is now 1048576 bytes, far over 20000, so the same file comes back complete.
    const auto whole = files.read(remote.path("large.bin"), 1 << 20);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->data, bytesOf(large));
}

TEST(RemoteProjectFileSystemTests, SavesOnlyWhileTheFileHoldsWhatWasExpected) {
    CORVANE_REMOTE_FILES(remote);
    auto &files = remote.files();
    // The stream of writes is opened before the first save, so that its announcement can be read
    // from it afterwards.
    auto written = files.writes();
    const auto target = remote.folder() / "notes.md";
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0604);

    // The expected contents are there: the new ones replace them, the mode carried over.
    const auto saved = files.save(bytesOf("new\nlines\n"), target.string(),
                                  SaveExpectation::contents(bytesOf("old")), false, false);
    EXPECT_EQ(saved.kind(), SaveOutcome::Kind::saved);
    EXPECT_EQ(fileText(target), "new\nlines\n");
    // The mode 0604 is unusual on purpose for this check: a newly made file would hardly get it by
    // default, so finding it again means it was carried over.
    struct ::stat after {};
    ::stat(target.c_str(), &after);
    EXPECT_EQ(after.st_mode & 07777, 0604);
    EXPECT_EQ(written.next(), target.string());

    // Changed on the machine meanwhile: a conflict with what is there now, nothing overwritten.
    std::ofstream(target) << "changed by someone else";
    // The expectation still names the contents of the earlier save. They no longer match the disk,
    // so the save returns what is there now and leaves the file alone.
    const auto conflict =
        files.save(bytesOf("mine"), target.string(),
                   SaveExpectation::contents(bytesOf("new\nlines\n")), false, false);
    EXPECT_EQ(conflict, SaveOutcome::changedOnDisk(bytesOf("changed by someone else")));
    EXPECT_EQ(fileText(target), "changed by someone else");

    // A file that appeared where none was expected is a conflict too; one that vanished is one
    // with nothing in it.
    EXPECT_EQ(files.save(bytesOf("x"), target.string(), SaveExpectation::contents(std::nullopt),
                         false, false),
              SaveOutcome::changedOnDisk(bytesOf("changed by someone else")));
    EXPECT_EQ(files.save(bytesOf("x"), remote.path("gone.md"),
                         SaveExpectation::contents(bytesOf("was here")), false, false),
              SaveOutcome::changedOnDisk(std::nullopt));

    // A new file, and a second name that must not be split off without asking.
    EXPECT_EQ(files
                  .save(bytesOf("fresh"), remote.path("fresh.md"),
                        SaveExpectation::contents(std::nullopt), false, false)
                  .kind(),
              SaveOutcome::Kind::saved);
    EXPECT_EQ(fileText(remote.folder() / "fresh.md"), "fresh");
    // The file now has two names, which is the 2 in the expected answer. The same save is tried
    // twice: it is refused with the first flag false and goes through with that flag true.
    std::filesystem::create_hard_link(target, remote.folder() / "second name");
    EXPECT_EQ(files.save(bytesOf("y"), target.string(),
                         SaveExpectation::contents(bytesOf("changed by someone else")), false,
                         false),
              SaveOutcome::splitsHardLink(2));
    EXPECT_EQ(files
                  .save(bytesOf("y"), target.string(),
                        SaveExpectation::contents(bytesOf("changed by someone else")), true, false)
                  .kind(),
              SaveOutcome::Kind::saved);
    // The second name keeps the old contents, so the save put a new file under the target's name
    // instead of writing into the shared one.
    EXPECT_EQ(fileText(remote.folder() / "second name"), "changed by someone else");

    // Inside the agent's data folder nothing is written; into a missing folder neither.
    EXPECT_EQ(failureKind([&] {
                  // The target does not exist and none is expected, so the refusal can only come
                  // from the protected folder.
                  files.save(bytesOf("z"), remote.path("agent/state.json"),
                             SaveExpectation::contents(std::nullopt), false, false);
              }),
              ProjectFileError::Kind::protected_);
    EXPECT_EQ(failureKind([&] {
                  files.save(bytesOf("z"), remote.path("no folder/file"),
                             SaveExpectation::contents(std::nullopt), false, false);
              }),
              ProjectFileError::Kind::denied);
    // A path with ".." in it is refused as it stands, although it would lead to a harmless place.
    // Otherwise the check for protected folders could be passed by a detour.
    EXPECT_EQ(failureKind([&] {
                  files.save(bytesOf("z"), remote.path("a/../b"),
                             SaveExpectation::contents(std::nullopt), false, false);
              }),
              ProjectFileError::Kind::failed);

    // No staging file is left beside the targets, and none stays noted.
    for (const auto &entry : std::filesystem::directory_iterator(remote.folder()))
        EXPECT_FALSE(RemoteStagingFile::isStagingName(entry.path().filename().string()))
            << entry.path();
    EXPECT_TRUE(
        remote.machineFiles().stagingFiles(MachineID::fromIdentity("linux:test:uid:0")).empty());
}

// A full disk is no damage on the way: the save says why in the system's own words, and the
// file keeps what it held.
TEST(RemoteProjectFileSystemTests, ASaveOntoAFullDiskSaysSoAndLosesNothing) {
    CORVANE_REMOTE_FILES(remote);
    const auto disk = remote.folder() / "small disk";
    std::filesystem::create_directories(disk);
    // Mounting a tmpfs needs root. Where it is not possible the test is skipped, since the folder
    // would then have the room of the ordinary disk.
    if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a small disk can only be mounted as root";
    // Unmounts however the test is left. It is declared after the connection and the server, so it
    // runs before they clear their folders away. The detaching unmount works even if something
    // still holds a file there open.
    struct Unmount {
        std::filesystem::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    const auto target = disk / "notes.md";
    std::ofstream(target) << "old";

    try {
        // 256 KiB cannot fit on a disk of 64 KiB, so the write is sure to fail on the way.
        remote.files().save(Bytes(256 * 1024, 'x'), target.string(),
                            SaveExpectation::contents(bytesOf("old")), false, false);
        ADD_FAILURE() << "saved onto a full disk";
    } catch (const ProjectFileError &error) {
        EXPECT_EQ(error.kind(), ProjectFileError::Kind::denied) << error.what();
        EXPECT_EQ(error.text(), "No space left on device");
    }
    // The old contents survive because the new ones do not go straight into the target. The loop
    // after this also shows that the part already written was cleared away.
    EXPECT_EQ(fileText(target), "old");
    for (const auto &entry : std::filesystem::directory_iterator(disk))
        EXPECT_EQ(entry.path().filename(), "notes.md");
}

TEST(RemoteProjectFileSystemTests, CreatesMovesAndRemovesEntries) {
    CORVANE_REMOTE_FILES(remote);
    auto &files = remote.files();
    // The folders new and new/deeper do not exist yet: creating a file makes its missing parents
    // too.
    const auto made = files.createEmpty(remote.path("new/deeper/empty.txt"));
    EXPECT_EQ(made.kind, FileStat::Kind::regular);
    EXPECT_EQ(made.size, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(remote.folder() / "new/deeper/empty.txt"));
    EXPECT_EQ(files.createFolder(remote.path("new/sub")).kind, FileStat::Kind::folder);

    EXPECT_EQ(files.moveEntry(remote.path("new/deeper"), remote.path("moved")),
              (FileMove{remote.path("new/deeper"), remote.path("moved")}));
    EXPECT_TRUE(std::filesystem::exists(remote.folder() / "moved/empty.txt"));
    EXPECT_FALSE(std::filesystem::exists(remote.folder() / "new/deeper"));
    // The folder still holds a file, so a removal covers the contents as well. The answer says
    // that the entry was deleted.
    EXPECT_EQ(files.removeEntry(remote.path("moved")).kind, FileRemoval::Kind::deleted);
    EXPECT_FALSE(std::filesystem::exists(remote.folder() / "moved"));
    EXPECT_TRUE(std::filesystem::exists(remote.folder() / "agent"));
}

// A move of a large tree to another disk can take minutes: it is waited for, not reported as
// failed while it still goes on. Here the machine's mv takes a little over a minute.
TEST(RemoteProjectFileSystemTests, AMoveThatTakesOverAMinuteIsReportedMoved) {
    CORVANE_START_SSH_SERVER_WITH_STAND_INS(server);
    RemoteFiles remote(*server);
    ASSERT_TRUE(remote.ok());
    const auto mv = server->standIns() / "mv";
    // This replacement for mv sleeps 61 seconds when one of its arguments contains "slow", and
    // then runs the real one. The real mv is named by its full path, because a bare name could
    // find this script again.
    std::ofstream(mv) << "#!/bin/sh\n"
                         "case \"$*\" in *slow*) sleep 61 ;; esac\n"
                         "exec /bin/mv \"$@\"\n";
    ::chmod(mv.c_str(), 0755);
    std::filesystem::create_directories(remote.folder() / "slow tree" / "inner");

    EXPECT_EQ(remote.files().moveEntry(remote.path("slow tree"), remote.path("moved")),
              (FileMove{remote.path("slow tree"), remote.path("moved")}));
    EXPECT_TRUE(std::filesystem::is_directory(remote.folder() / "moved" / "inner"));
    EXPECT_FALSE(std::filesystem::exists(remote.folder() / "slow tree"));
}

// The file panel hands typed and listed names straight to these operations: none of them may
// be read by the machine's shell as anything but a name.
TEST(RemoteProjectFileSystemTests, NamesThatLookLikeShellSurviveEveryChange) {
    CORVANE_REMOTE_FILES(remote);
    auto &files = remote.files();
    // If a shell took one of these apart, it would make a file named pwned, read -rf as options or
    // end the command at the line break.
    const std::vector<std::string> names{"a b", "it's \"q\"", "$(touch pwned)", "`touch pwned`",
                                         "-rf", "new\nline",  "; touch pwned"};
    for (const std::string &name : names) {
        // The folder's name begins with "made ", so the troublesome text stands in the middle
        // there, while the entry inside bears it as its whole name. Both positions are thus tried
        // for each name.
        const std::string folder = remote.path("made " + name);
        EXPECT_EQ(files.createFolder(folder).kind, FileStat::Kind::folder) << name;
        EXPECT_EQ(files.createEmpty(folder + "/" + name).kind, FileStat::Kind::regular) << name;
        const auto listing = files.list(folder, false);
        ASSERT_EQ(listing.entries.size(), 1u) << name;
        EXPECT_EQ(listing.entries.front().name, name);
        // The new name begins with a dash, so each of these names is also tried in the form that a
        // command could read as an option.
        EXPECT_EQ(files.moveEntry(folder + "/" + name, folder + "/-" + name),
                  (FileMove{folder + "/" + name, folder + "/-" + name}))
            << name;
        EXPECT_TRUE(std::filesystem::exists(remote.folder() / ("made " + name) / ("-" + name)));
        EXPECT_EQ(files.removeEntry(folder).kind, FileRemoval::Kind::deleted) << name;
        EXPECT_FALSE(std::filesystem::exists(remote.folder() / ("made " + name))) << name;
    }
    // The search goes through the whole server folder, because a command run by mistake need not
    // have stood in the folder being changed.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(server->folder()))
        EXPECT_NE(entry.path().filename(), "pwned") << entry.path();
}

TEST(RemoteProjectFileSystemTests, RefusesChangesThatWouldLoseOrTouchProtectedData) {
    CORVANE_REMOTE_FILES(remote);
    auto &files = remote.files();
    std::filesystem::create_directories(remote.folder() / "new/deeper");
    std::filesystem::create_directories(remote.folder() / "new/sub");
    std::ofstream(remote.folder() / "new/deeper/empty.txt");
    struct Refusal {
        std::function<void()> act;
        ProjectFileError::Kind kind;
    };
    // A dangling link leads nowhere, but its name is taken, so creating a folder there must be
    // refused as existing.
    std::filesystem::create_symlink("nowhere", remote.folder() / "dangling");
    // Targets that are taken give `exists`, and whatever touches the agent's folder gives
    // `protected_`. Moving a folder into itself, removing a missing entry and removing "/" give
    // `failed`. A refused action changes nothing, so the cases do not disturb one another.
    const std::vector<Refusal> refusals{
        {[&] { files.createEmpty(remote.path("new/deeper/empty.txt")); },
         ProjectFileError::Kind::exists},
        {[&] { files.createFolder(remote.path("dangling")); }, ProjectFileError::Kind::exists},
        {[&] { files.createEmpty(remote.path("agent/x")); }, ProjectFileError::Kind::protected_},
        {[&] { files.moveEntry(remote.path("new/sub"), remote.path("new/deeper/empty.txt")); },
         ProjectFileError::Kind::exists},
        {[&] { files.moveEntry(remote.path("new"), remote.path("new/sub/new")); },
         ProjectFileError::Kind::failed},
        {[&] { files.moveEntry(remote.path("agent"), remote.path("elsewhere")); },
         ProjectFileError::Kind::protected_},
        // A folder that holds the agent's data folder is protected as a whole.
        {[&] { files.removeEntry(remote.folder().string()); }, ProjectFileError::Kind::protected_},
        {[&] { files.removeEntry(remote.path("not there")); }, ProjectFileError::Kind::failed},
        {[&] { files.removeEntry("/"); }, ProjectFileError::Kind::failed},
    };
    for (std::size_t index = 0; index < refusals.size(); ++index)
        EXPECT_EQ(failureKind(refusals[index].act), refusals[index].kind) << "case " << index;
}

TEST(RemoteProjectFileSystemTests, ListsAFolderInTheOrderFileBrowsersShow) {
    CORVANE_REMOTE_FILES(remote);
    const auto folder = remote.folder() / "listed";
    std::filesystem::create_directories(folder / "Zeta folder");
    // Each file holds its own name as contents, which makes its size known: file2.txt has 9 bytes.
    for (const std::string name : {"file10.txt", "file2.txt", "Beta.txt", "alpha.txt", ".hidden",
                                   "tab\tand\nnewline", "it's"})
        std::ofstream(folder / name) << name;
    // This name has the form of a staging file, and it must stay out of the listing even when
    // hidden entries are asked for.
    std::ofstream(folder / (".corvane-save-" + std::string(32, 'a') + ".part")) << "staged";
    std::filesystem::create_directories(folder / ".git");
    std::filesystem::create_symlink("Zeta folder", folder / "link to folder");
    std::filesystem::create_symlink("nowhere", folder / "dangling");
    // The byte 0xff cannot occur in valid UTF-8. Such a name is left out of the entries but
    // counted, and the notice tells that one is missing.
    std::ofstream(folder / std::string("bad\xff name")) << "x";

    auto &files = remote.files();
    const auto listing = files.list(folder.string(), false);
    std::vector<std::string> names;
    for (const auto &entry : listing.entries)
        names.push_back(entry.name);
    // Folders come first, and a link to a folder counts as one. Upper and lower case are sorted
    // together, and numbers go by value, so file2 stands before file10. The dangling link is
    // sorted among the files.
    EXPECT_EQ(names, (std::vector<std::string>{"link to folder", "Zeta folder", "alpha.txt",
                                               "Beta.txt", "dangling", "file2.txt", "file10.txt",
                                               "it's", "tab\tand\nnewline"}));
    EXPECT_TRUE(listing.isWritable);
    EXPECT_EQ(listing.unshowableCount, 1);
    EXPECT_EQ(listing.notice, "1 name can't be shown");
    const auto &link = listing.entries[0];
    EXPECT_EQ(link.stat.kind, FileStat::Kind::folder);
    EXPECT_EQ(link.stat.symlinkTarget, "Zeta folder");
    EXPECT_EQ(link.resolvedPath, (folder / "Zeta folder").string());
    const auto &dangling = listing.entries[4];
    EXPECT_EQ(dangling.stat.kind, FileStat::Kind::missing);
    EXPECT_EQ(dangling.resolvedPath, std::nullopt);
    EXPECT_EQ(listing.entries[5].path, (folder / "file2.txt").string());
    EXPECT_EQ(listing.entries[5].stat.size, 9);

    // Machines whose head and realpath lack the NUL options list the same.
    auto plainTools = *RemoteFileDialect::fromReport(remote.report());
    plainTools.headTakesNUL = false;
    plainTools.resolvesMissing = false;
    // The request is built and run by hand here, because the file system itself would use the
    // tools that the machine reported.
    const auto request = RemoteFileScripts::list(folder.string(), false, plainTools);
    const auto plain =
        request.answer(remote.runner().run(request.script, request.timeout, request.outputLimit));
    EXPECT_EQ(plain.entries, listing.entries);

    // Asking for hidden entries adds exactly one, although .hidden, .git and the staging file all
    // begin with a dot. The slash at the end of the path does no harm.
    const auto withHidden = files.list(folder.string() + "/", true);
    EXPECT_EQ(withHidden.entries.size(), listing.entries.size() + 1);
    EXPECT_EQ(failureKind([&] { files.list((folder / "missing").string(), false); }),
              ProjectFileError::Kind::denied);
    // Listing a file is refused in the same way as listing a missing folder, so the kind alone
    // does not tell the two apart.
    EXPECT_EQ(failureKind([&] { files.list((folder / "it's").string(), false); }),
              ProjectFileError::Kind::denied);
}

// Chunks of at most 40 KiB cut the test's file of a little over 100 KiB into at least three, which
// is what the progress check in the copy test counts on.
RemoteProjectFileSystem::Tuning smallChunks() {
    RemoteProjectFileSystem::Tuning tuning;
    tuning.copyChunk = 40 * 1024;
    tuning.copySmallest = 16 * 1024;
    tuning.copyLargest = 40 * 1024;
    return tuning;
}

// A folder of this computer to copy in: nested folders, a file over several chunks, an empty
// file with a mode of its own and a link.
std::filesystem::path sourceTree(const std::filesystem::path &root, std::string &large) {
    const auto source = root / "source";
    std::filesystem::create_directories(source / "sub" / "deeper");
    large.clear();
    // Every line carries its own number, so a chunk that is lost, repeated or out of place changes
    // the text. The quote in it would end a quoted string in a script too early.
    for (int i = 0; large.size() < 100 * 1024; ++i)
        large += "line " + std::to_string(i) + " with it's own quote\n";
    std::ofstream(source / "sub" / "large.txt", std::ios::binary) << large;
    std::ofstream(source / "sub" / "deeper" / "empty");
    ::chmod((source / "sub" / "deeper" / "empty").c_str(), 0600);
    std::filesystem::create_symlink("sub/large.txt", source / "link");
    return source;
}

TEST(RemoteProjectFileSystemTests, AFolderNoScriptCanListFailsAloneInItsBatch) {
    CORVANE_START_SSH_SERVER(server);
    // A pause long enough that both asks below are sure to be in it, so they leave in one batch.
    RemoteProjectFileSystem::Tuning tuning;
    tuning.listingGather = 2s;
    // A real clock is needed: the helper's default one is never moved forward here, and it would
    // also set the pause to zero.
    RemoteFiles remote(*server, tuning, std::make_shared<MonotonicClock>());
    ASSERT_TRUE(remote.ok());
    std::filesystem::create_directories(remote.folder() / "shown");
    std::ofstream(remote.folder() / "shown/notes.txt") << "notes";
    auto &files = remote.files();

    // Both listings run on threads of their own, since either call blocks until the batch has been
    // answered.
    auto shown =
        std::async(std::launch::async, [&] { return files.list(remote.path("shown"), false); });
    auto nowhere = std::async(std::launch::async, [&] { return files.list("", false); });
    try {
        // get() throws again here what the listing threw on its thread. The message names the
        // empty path, so the error belongs to this request and not to the batch as a whole.
        nowhere.get();
        ADD_FAILURE() << "an empty path was listed";
    } catch (const ProjectFileError &error) {
        EXPECT_EQ(error.text().value_or(""), "\"\" is not an absolute path");
    }
    const FolderListing listing = shown.get();
    ASSERT_EQ(listing.entries.size(), 1U);
    EXPECT_EQ(listing.entries.front().name, "notes.txt");
}

TEST(RemoteProjectFileSystemTests, CopiesAFolderInWithVerifiedChunks) {
    CORVANE_START_SSH_SERVER(server);
    RemoteFiles remote(*server, smallChunks());
    ASSERT_TRUE(remote.ok());
    auto &files = remote.files();
    std::string large;
    const auto source = sourceTree(server->folder(), large);
    std::vector<FileCopyProgress> progress;
    const auto copy = files.copyIn(source, remote.path("copied"), false,
                                   [&](FileCopyProgress step) { progress.push_back(step); });
    EXPECT_EQ(copy.to, remote.path("copied"));
    EXPECT_EQ(copy.replaced, std::nullopt);
    EXPECT_EQ(fileText(remote.folder() / "copied/sub/large.txt"), large);
    EXPECT_TRUE(std::filesystem::is_regular_file(remote.folder() / "copied/sub/deeper/empty"));
    // The mode 0600 of the source must arrive with the file, even though the file is empty and
    // sends no contents.
    EXPECT_EQ(std::filesystem::status(remote.folder() / "copied/sub/deeper/empty").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The link is copied as a link with its relative target, not as a second copy of the large
    // file.
    EXPECT_EQ(std::filesystem::read_symlink(remote.folder() / "copied/link"), "sub/large.txt");
    ASSERT_GE(progress.size(), 3u);
    // The last report equals the size of the large file, as the empty file and the link add no
    // bytes to the count.
    EXPECT_EQ(progress.back().done, static_cast<std::int64_t>(large.size()));

    // Taken: refused, and what is there stays; replacing puts the copy in its place.
    std::filesystem::create_directories(remote.folder() / "taken");
    std::ofstream(remote.folder() / "taken" / "old") << "old";
    // The copy is refused before anything at the target is touched. The empty callback shows that
    // a caller need not follow the progress.
    EXPECT_EQ(failureKind([&] { files.copyIn(source, remote.path("taken"), false, {}); }),
              ProjectFileError::Kind::exists);
    EXPECT_TRUE(std::filesystem::exists(remote.folder() / "taken" / "old"));
    const auto replaced = files.copyIn(source, remote.path("taken"), true, {});
    // The answer tells what became of the entry that was in the way: it was deleted. The old file
    // inside is gone too, so the copy replaces a folder and does not merge into it.
    EXPECT_EQ(replaced.replaced, (FileRemoval{FileRemoval::Kind::deleted, remote.path("taken")}));
    EXPECT_FALSE(std::filesystem::exists(remote.folder() / "taken" / "old"));
    EXPECT_EQ(fileText(remote.folder() / "taken/sub/large.txt"), large);
    // Permission to replace does not lift the protection of the agent's folder.
    EXPECT_EQ(failureKind([&] { files.copyIn(source, remote.path("agent/in"), true, {}); }),
              ProjectFileError::Kind::protected_);

    for (const auto &entry : std::filesystem::directory_iterator(remote.folder()))
        EXPECT_FALSE(RemoteStagingFile::isStagingName(entry.path().filename().string()))
            << entry.path();
    EXPECT_TRUE(
        remote.machineFiles().stagingFiles(MachineID::fromIdentity("linux:test:uid:0")).empty());
}

TEST(RemoteProjectFileSystemTests, ACopyCutOffByALostConnectionLeavesNoTarget) {
    CORVANE_START_SSH_SERVER(server);
    RemoteFiles remote(*server, smallChunks());
    ASSERT_TRUE(remote.ok());
    std::string large;
    const auto source = sourceTree(server->folder(), large);
    // The server is stopped from the first progress report, when part of the copy has been sent
    // but it is not finished. Any exception will do here, as the test does not settle which one a
    // cut connection gives.
    EXPECT_ANY_THROW(remote.files().copyIn(source, remote.path("copied"), false,
                                           [&](FileCopyProgress) { server->stop(); }));
    EXPECT_FALSE(std::filesystem::exists(remote.folder() / "copied"));
    // The half-written staging folder stays noted for the next connection to sweep.
    const auto noted =
        remote.machineFiles().stagingFiles(MachineID::fromIdentity("linux:test:uid:0"));
    // Exactly one note must be left, holding both the staging path and the target. Without it
    // nothing would tell a later connection which folder is a leftover.
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted.front().target, remote.path("copied"));
    EXPECT_TRUE(std::filesystem::is_directory(noted.front().path));
}

// Runs a copy's finishing script here, with a mv that refuses to move anything out of a staging
// folder except what `allowed` matches, as a busy or read-only target would.
struct RefusedCopy {
    explicit RefusedCopy(const std::string &allowed) {
        folder = temporary.path();
        // The new copy waits in staging/target, while the entry to be replaced is folder/target.
        // One holds a file named new and the other a file named old, so the outcome can be read
        // from the file names.
        staging = folder / (".corvane-save-" + std::string(32, 'a') + ".part");
        std::filesystem::create_directories(staging / "target");
        std::ofstream(staging / "target" / "new") << "new";
        std::filesystem::create_directories(folder / "target");
        std::ofstream(folder / "target" / "old") << "old";
        std::filesystem::create_directories(folder / "bin");
        // The script passes over options and judges the first other argument, the source of the
        // move. A source that matches `allowed` goes to the real mv, and another one inside a
        // staging folder is refused with status 1. Sources elsewhere are moved, so the old entry
        // can still be set aside. The allowed pattern has to come first, because it may also lie
        // inside a staging folder.
        std::ofstream(folder / "bin" / "mv") << "#!/bin/sh\n"
                                                "for a; do case $a in\n"
                                                "  -*) ;;\n  " +
                                                    allowed +
                                                    ") break ;;\n"
                                                    "  */.corvane-save-*) echo 'mv: refused' >&2; "
                                                    "exit 1 ;;\n"
                                                    "  *) break ;;\n"
                                                    "esac; done\n"
                                                    "exec /bin/mv \"$@\"\n";
        ::chmod((folder / "bin" / "mv").c_str(), 0755);
    }

    // The finishing script's failure.
    ProjectFileError finish() const {
        RemoteFileDialect dialect;
        dialect.system = {RemoteConnectReport::System::Kind::linux, {}};
        dialect.moveRefusesFolders = true;
        // The flag true asks for the existing target to be replaced, which is what makes the
        // script set the old entry aside first.
        const auto script = RemoteFileScripts::copyFinish(
            staging.string(), (folder / "target").string(), true, {}, {}, dialect);
        Command command;
        command.executable = "/bin/sh";
        // With -s the shell reads the script from its standard input, set on the next line.
        command.arguments = {"-s"};
        command.standardInput = script.script.data();
        // The replacement's folder stands first in PATH, so a plain mv in the script finds it
        // before the system's own.
        command.environment = {{"PATH", (folder / "bin").string() + ":/usr/bin:/bin"}};
        command.timeout = 30s;
        const auto ran = SystemCommandRunner(200ms).run(command);
        // What comes before the start mark is no part of the answer. If the mark is missing, the
        // parser is given empty bytes.
        const auto output = RemoteScript::output(ran.standardOutput, script.script.startMark);
        try {
            RemoteFileScripts::parseCopyFinish(output.value_or(Bytes{}));
        } catch (const ProjectFileError &error) {
            return error;
        }
        ADD_FAILURE() << "the copy was reported as done";
        // Reached when no error was thrown. The failure is already recorded, and this value only
        // gives the caller something to compare.
        return ProjectFileError::failed("done");
    }

    corvane::testing::TemporaryFolder temporary{corvane::testing::TemporaryFolder::shortBase()};
    std::filesystem::path folder;
    std::filesystem::path staging;
};

TEST(RemoteProjectFileSystemTests, ARefusedCopyPutsTheEntryItReplacesBack) {
    // The pattern lets through moves out of .corvane-replaced- entries inside the staging folder.
    // The old folder is moved aside, the new one is refused, and the old one may then be moved
    // back.
    const RefusedCopy refused("*/.corvane-save-*/.corvane-replaced-*");
    // The mv printed "mv: refused", so the error carries the tool's own words without the name of
    // the command.
    EXPECT_EQ(refused.finish(), ProjectFileError::denied("refused"));
    EXPECT_EQ(fileText(refused.folder / "target" / "old"), "old");
    EXPECT_FALSE(std::filesystem::exists(refused.folder / "target" / "new"));

    // When even putting it back fails, the answer says where it waits.
    const RefusedCopy stuck("nothing-allowed");
    const auto error = stuck.finish();
    ASSERT_TRUE(error.text());
    EXPECT_TRUE(error.text()->starts_with(RemoteFileScripts::keptAside)) << *error.text();
    // The text is a fixed beginning followed by the path, so cutting off that beginning leaves the
    // place where the old entry waits.
    const std::filesystem::path kept = error.text()->substr(RemoteFileScripts::keptAside.size());
    EXPECT_EQ(kept.parent_path(), stuck.staging);
    EXPECT_EQ(fileText(kept / "old"), "old");
}

TEST(RemoteProjectFileSystemTests, RunsNothingOnAMachineThatIsNotConnected) {
    CORVANE_REMOTE_FILES(remote);
    // No known state and a machine that is off are treated alike, while an unreachable machine has
    // an error kind of its own.
    const std::vector<std::pair<std::optional<MachineState>, ProjectFileError::Kind>> cases{
        {std::nullopt, ProjectFileError::Kind::machineNotConnected},
        {MachineState::off(), ProjectFileError::Kind::machineNotConnected},
        {MachineState::unreachable(Date{}, "gone"), ProjectFileError::Kind::machineUnreachable},
    };
    for (const auto &[state, kind] : cases) {
        // Only the reported state changes; the SSH connection stays up. The refusal therefore
        // comes from looking at the state first, not from a command that failed.
        remote.setState(state);
        EXPECT_EQ(failureKind([&] { remote.files().createEmpty(remote.path("never")); }), kind);
    }
    EXPECT_FALSE(std::filesystem::exists(remote.folder() / "never"));

    // Here the state says connected, but connected() was never called, so there is no runner.
    // Operations are refused all the same, while the plain questions answer with defaults: an
    // empty home and a case-sensitive system.
    RemoteProjectFileSystem unconnected(
        MachineID::fromIdentity("linux:x:uid:0"), nullptr, nullptr, {},
        [] { return MachineState::connected(); }, nullptr);
    EXPECT_FALSE(unconnected.hasConnected());
    EXPECT_EQ(unconnected.home(), "");
    EXPECT_TRUE(unconnected.isCaseSensitive());
    EXPECT_EQ(failureKind([&] { unconnected.stat("/tmp"); }),
              ProjectFileError::Kind::machineNotConnected);
}

// A copy whose caller stops it from a progress report gives up there and clears away what it had
// sent; names that a shell would take apart arrive whole.
TEST(RemoteProjectFileSystemTests, ACopyStoppedFromItsProgressLeavesNothingBehind) {
    CORVANE_START_SSH_SERVER(server);
    RemoteFiles remote(*server, smallChunks());
    ASSERT_TRUE(remote.ok());
    std::string large;
    const auto source = sourceTree(server->folder(), large);
    // The type has nothing to do with the file errors, so catching it again shows that the
    // callback's own exception reaches the caller unchanged.
    struct Stopped : std::exception {};
    EXPECT_THROW(remote.files().copyIn(source, remote.path("copied"), false,
                                       [](FileCopyProgress) { throw Stopped(); }),
                 Stopped);
    // The connection still works here, so the copy can clear its staging folder and its note
    // itself. After a lost connection both have to stay.
    EXPECT_FALSE(std::filesystem::exists(remote.folder() / "copied"));
    for (const auto &entry : std::filesystem::directory_iterator(remote.folder()))
        EXPECT_FALSE(RemoteStagingFile::isStagingName(entry.path().filename().string()))
            << entry.path();
    EXPECT_TRUE(
        remote.machineFiles().stagingFiles(MachineID::fromIdentity("linux:test:uid:0")).empty());

    // The source is always called one, so the difficult name is used only for the target on the
    // machine. The file holds that name as its contents, which ties each result to its own round
    // of the loop.
    for (const std::string name : {"-rf $(touch x) it's \"here\"", "line\nbreak"}) {
        std::ofstream(server->folder() / "one", std::ios::binary) << name;
        const auto copy =
            remote.files().copyIn(server->folder() / "one", remote.path(name), false, {});
        EXPECT_EQ(copy.to, remote.path(name));
        EXPECT_EQ(fileText(remote.folder() / name), name);
    }
    EXPECT_FALSE(std::filesystem::exists(remote.folder() / "x"));
}

} // namespace
} // namespace corvane::core
