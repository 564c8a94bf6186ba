#include "CorvaneCore/Remote/Files/RemoteProjectFileSystem.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "HostingTestSupport.h"

#include "Support/ManualClock.h"
#include "Support/QuietMirror.h"
#include "Support/TemporaryFolder.h"
#include "model/ProjectFileError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using corvane::testing::TemporaryFolder;
using testing::LocalShellRunner;

// This computer's shell as the machine, remembering the time-out and the input pace of every
// run; while `late`, each run fails as a run past its time-out does, naming that time-out.
class TimedMachine final : public RemoteRunning {
public:
    struct Run {
        std::size_t bytes = 0;
        std::chrono::nanoseconds timeout{};
        bool inputPaced = false;
    };

    explicit TimedMachine(std::map<std::string, std::string> environment = {})
        : shell_(std::move(environment)) {}

    RemoteRunResult run(const RemoteScript &script, std::chrono::nanoseconds timeout,
                        std::int64_t outputLimit, std::stop_token stop) override {
        return run(script, timeout, outputLimit, nullptr, nullptr, stop);
    }
    RemoteRunResult run(const RemoteScript &script, std::chrono::nanoseconds timeout,
                        std::int64_t outputLimit, std::shared_ptr<OutputPace> outputPace,
                        std::shared_ptr<OutputPace> inputPace, std::stop_token stop) override {
        static_cast<void>(outputPace);
        {
            std::lock_guard guard(lock_);
            runs_.push_back({script.text().size(), timeout, inputPace != nullptr});
        }
        if (late)
            throw RemoteError::timedOut(timeout);
        if (const auto error = lost(); error && runCount() > error->first)
            throw error->second;
        return shell_.run(script, timeout, outputLimit, stop);
    }
    std::unique_ptr<RemoteChannel> open(const RemoteScript &) override { return nullptr; }

    // The runs since the last call.
    std::vector<Run> taken() {
        std::lock_guard guard(lock_);
        return std::exchange(runs_, {});
    }

    std::atomic<bool> late = false;
    // From the run after the given count on, every run fails with the error, as on a link that
    // went down.
    void loseAfter(std::size_t runs, RemoteError error) {
        std::lock_guard guard(lock_);
        lost_.emplace(runs, std::move(error));
    }

private:
    std::optional<std::pair<std::size_t, RemoteError>> lost() {
        std::lock_guard guard(lock_);
        return lost_;
    }
    std::size_t runCount() {
        std::lock_guard guard(lock_);
        return runs_.size();
    }

    std::optional<std::pair<std::size_t, RemoteError>> lost_;
    LocalShellRunner shell_;
    std::mutex lock_;
    std::vector<Run> runs_;
};

// A mirror whose transfers share a link of a known rate.
class MeasuredLinkMirror final : public testing::QuietMirror {
public:
    explicit MeasuredLinkMirror(double rate) : rate_(rate) {}

    std::optional<TransferPace> beginTransfer(std::int64_t allowance) override {
        return TransferPace{std::make_shared<OutputPace>(rate_, allowance), rate_};
    }

private:
    double rate_;
};

// How a test's machine differs from the plain one.
struct LocalFilesSetUp {
    std::shared_ptr<MachineMirroring> mirror;
    // Whether the connect made Corvane's folder there.
    bool runtimeMade = true;
    // The temporary folder of its scripts; the test folder's "tmp" when absent.
    std::optional<std::filesystem::path> temporary;
    // Folders of stand-ins its scripts find first.
    std::optional<std::filesystem::path> standIns;
};

// A Linux machine named "devbox" whose file system is this computer's, under the test's folder,
// with Corvane's folder there at "run".
class LocalFiles {
public:
    explicit LocalFiles(LocalFilesSetUp machine = {})
        : machine_(std::make_shared<TimedMachine>(environment(machine))) {
        const bool runtimeMade = machine.runtimeMade;
        auto mirror = std::move(machine.mirror);
        std::filesystem::create_directories(folder() / "tmp");
        if (runtimeMade)
            std::filesystem::create_directories(folder() / "run");
        RemoteConnectReport report;
        report.system = {RemoteConnectReport::System::Kind::linux, {}};
        report.userland = RemoteConnectReport::Userland::gnu;
        report.stat = RemoteConnectReport::StatDialect::gnu;
        report.fileTools = RemoteFileTools{};
        report.fileTools->resolver = RemoteFileTools::Resolver::realpath;
        report.fileTools->digest = RemoteFileTools::Digest::sha256sum;
        report.fileTools->base64Decode = "-d";
        report.runtimeFolder = (folder() / "run").string();
        report.runtimeState.kind = runtimeMade ? RemoteConnectReport::RuntimeState::Kind::ready
                                               : RemoteConnectReport::RuntimeState::Kind::failed;
        // Listings leave at once, and a read that found the file changed tries again at once:
        // nothing here drives the clock for their pauses.
        RemoteProjectFileSystem::Tuning tuning;
        tuning.listingGather = std::chrono::nanoseconds::zero();
        tuning.rereadPause = std::chrono::nanoseconds::zero();
        files_ = std::make_shared<RemoteProjectFileSystem>(
            MachineID::fromIdentity("linux:acts"), std::move(mirror), nullptr, tuning,
            [] { return MachineState::connected(); }, std::make_shared<ManualClock>(),
            [] { return std::string("devbox"); });
        files_->connected(machine_, report, {});
    }

    RemoteProjectFileSystem &files() { return *files_; }
    TimedMachine &machine() { return *machine_; }
    std::filesystem::path folder() const { return temporary_.path(); }
    std::string path(const std::string &name) const { return (folder() / name).string(); }

private:
    std::map<std::string, std::string> environment(const LocalFilesSetUp &machine) const {
        std::map<std::string, std::string> variables{
            {"TMPDIR", machine.temporary.value_or(folder() / "tmp").string()}};
        if (machine.standIns)
            variables["PATH"] = machine.standIns->string() + ":/usr/bin:/bin";
        return variables;
    }

    TemporaryFolder temporary_;
    std::shared_ptr<TimedMachine> machine_;
    std::shared_ptr<RemoteProjectFileSystem> files_;
};

std::string actFailure(const std::function<void()> &act) {
    try {
        act();
    } catch (const ProjectFileError &error) {
        return error.text().value_or("(no text)");
    }
    return "(no failure)";
}

std::vector<std::chrono::nanoseconds> timeoutsOf(const std::vector<TimedMachine::Run> &runs) {
    std::vector<std::chrono::nanoseconds> timeouts;
    for (const auto &run : runs)
        timeouts.push_back(run.timeout);
    return timeouts;
}

using Timeouts = std::vector<std::chrono::nanoseconds>;

// A machine that does not answer in time: each act waits as long as its kind of script may take
// (a move or a removal and then the look at whether it landed anyway), and says how long.
TEST(RemoteFileActs, EachActWaitsAsLongAsItsKindMayTakeAndSaysHowLong) {
    LocalFiles local;
    auto &files = local.files();
    local.machine().late = true;
    const std::string a = local.path("a");
    const struct {
        const char *act;
        std::function<void()> run;
        Timeouts timeouts;
    } cases[] = {
        {"create a file", [&] { files.createEmpty(a); }, {15s}},
        {"create a folder", [&] { files.createFolder(a); }, {15s}},
        {"move", [&] { files.moveEntry(a, local.path("b")); }, {300s, 15s}},
        {"remove", [&] { files.removeEntry(a); }, {300s, 15s}},
        {"stat", [&] { files.stat(a); }, {15s}},
        {"read a preview", [&] { files.read(a, 0); }, {20s}},
        {"read the whole file",
         [&] { files.read(a, std::numeric_limits<std::int64_t>::max()); },
         {52s}},
        {"list a folder", [&] { files.list(local.folder().string(), false); }, {20s}},
        {"copy in", [&] { files.copyIn(local.folder() / "run", a, false, {}); }, {20s}},
    };
    for (const auto &[act, run, timeouts] : cases) {
        EXPECT_EQ(actFailure(run),
                  "no answer within " + std::to_string(timeouts.front() / 1s) + " s")
            << act;
        EXPECT_EQ(timeoutsOf(local.machine().taken()), timeouts) << act;
    }
    // A save without an answer may have landed: it says so instead of failing.
    EXPECT_EQ(
        files.save(bytes::fromText("x"), a, SaveExpectation::contents(std::nullopt), false, false),
        SaveOutcome::unknown());
    EXPECT_EQ(timeoutsOf(local.machine().taken()), Timeouts{52s});
}

// Paced behind the mirror's fetches, a read, a save and each chunk of a copy may take three times
// what their bytes need at the link's rate, and 20 s more, when that is longer than their own
// time-out; the script's input is paced only past the unpaced allowance.
TEST(RemoteFileActs, PacedTransfersWaitForTheirBytesAtTheLinksRate) {
    constexpr double rate = 65536;
    LocalFilesSetUp measured;
    measured.mirror = std::make_shared<MeasuredLinkMirror>(rate);
    LocalFiles local(measured);
    auto &files = local.files();
    const auto paced = [&](double bytes, std::chrono::nanoseconds own) {
        return std::max(own, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::duration<double>(3 * bytes / rate) + 20s));
    };

    local.machine().late = true;
    // Two tries of 2 MiB: 192 s at the rate, more than the read's own 28 s.
    EXPECT_EQ(actFailure([&] { files.read(local.path("a"), 2 * 1024 * 1024); }),
              "no answer within 212 s");
    EXPECT_EQ(timeoutsOf(local.machine().taken()), Timeouts{212s});
    EXPECT_EQ(actFailure([&] { files.read(local.path("a"), 0); }), "no answer within 20 s");
    local.machine().taken();

    for (const std::size_t size : {std::size_t{1}, std::size_t{1024 * 1024}}) {
        files.save(Bytes(size, 'x'), local.path("a"), SaveExpectation::contents(std::nullopt),
                   false, false);
        const auto runs = local.machine().taken();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].timeout, paced(static_cast<double>(runs[0].bytes), size == 1 ? 52s : 54s))
            << size;
        EXPECT_EQ(runs[0].inputPaced, size > 256 * 1024) << size;
    }

    local.machine().late = false;
    std::filesystem::create_directories(local.folder() / "source");
    std::ofstream(local.folder() / "source" / "large") << std::string(600 * 1024, 'y');
    files.copyIn(local.folder() / "source", local.path("copied"), false, {});
    EXPECT_EQ(std::filesystem::file_size(local.folder() / "copied" / "large"), 600u * 1024);
    bool chunkSeen = false;
    for (const auto &run : local.machine().taken()) {
        // Only the chunk carries the file's bytes.
        if (run.bytes < 600 * 1024)
            continue;
        chunkSeen = true;
        EXPECT_EQ(run.timeout, paced(static_cast<double>(run.bytes), 20s));
        EXPECT_TRUE(run.inputPaced);
    }
    EXPECT_TRUE(chunkSeen);
}

// A copy's log line tells a begin the machine refused from one that never started, and says
// when a copy stopped after it began.
TEST(RemoteFileActs, ACopysLogLineSaysHowFarItGot) {
    if (std::filesystem::exists("/run/systemd/journal/socket"))
        GTEST_SKIP() << "log lines go to the journal here";
    LocalFiles local;
    auto &files = local.files();
    std::filesystem::create_directories(local.folder() / "source");
    std::ofstream(local.folder() / "source" / "one") << "one";
    std::filesystem::create_directories(local.folder() / "taken");
    struct Stopped : std::exception {};
    const struct {
        const char *copy;
        std::function<void()> run;
        std::string line;
    } cases[] = {
        {"onto an entry that is there",
         [&] { files.copyIn(local.folder() / "source", local.path("taken"), false, {}); },
         ": a copy was refused: exists\n"},
        {"stopped by its caller",
         [&] {
             files.copyIn(local.folder() / "source", local.path("new"), false,
                          [](FileCopyProgress) { throw Stopped(); });
         },
         ": a copy stopped: other\n"},
        {"without an answer",
         [&] {
             local.machine().late = true;
             files.copyIn(local.folder() / "source", local.path("new"), false, {});
         },
         ": a copy did not start: failed\n"},
    };
    for (const auto &[copy, run, line] : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_ANY_THROW(run()) << copy;
        const std::string logged = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(logged.find(line), std::string::npos) << copy << ":\n" << logged;
    }
    EXPECT_FALSE(std::filesystem::exists(local.folder() / "new"));
}

// A copy whose finish step finds the computer gone leaves its staging folder for the sweep of the
// next connect: no step to abandon it goes out on the dead link. An error the computer answers
// with still has the folder abandoned.
TEST(RemoteFileActs, ACopyThatLosesItsComputerAtTheFinishTriesNoAbandon) {
    const struct {
        const char *finish;
        RemoteError error;
        ProjectFileError::Kind thrown;
        bool abandons;
    } cases[] = {
        {"finds no link", RemoteError::notConnected(), ProjectFileError::Kind::machineNotConnected,
         false},
        {"loses the link", RemoteError::unreachable("reset"),
         ProjectFileError::Kind::machineUnreachable, false},
        {"times out", RemoteError::timedOut(30s), ProjectFileError::Kind::failed, true},
    };
    for (const auto &c : cases) {
        LocalFiles local;
        std::filesystem::create_directories(local.folder() / "source");
        std::ofstream(local.folder() / "source" / "one") << "one";
        // The begin step and the one chunk of the small source.
        const std::size_t sent = 2;
        local.machine().loseAfter(sent, c.error);
        try {
            local.files().copyIn(local.folder() / "source", local.path("copied"), false, {});
            ADD_FAILURE() << c.finish << ": the copy landed";
        } catch (const ProjectFileError &error) {
            EXPECT_EQ(error.kind(), c.thrown) << c.finish;
        }
        const auto runs = local.machine().taken();
        // A finish that may have run is looked after once; then comes the abandon, if any.
        const std::size_t looked = c.error.kind() == RemoteError::Kind::notConnected ? 0 : 1;
        EXPECT_EQ(runs.size(), sent + 1 + looked + (c.abandons ? 1 : 0)) << c.finish;
        EXPECT_FALSE(std::filesystem::exists(local.folder() / "copied")) << c.finish;
    }
}

// A reader of the written paths that falls behind finds the newest 256, in their order: the stream
// holds no more however much is written meanwhile.
TEST(RemoteFileActs, AWrittenPathsReaderBehindFindsTheNewest) {
    LocalFiles local;
    auto written = local.files().writes();
    const std::size_t made = 300;
    std::vector<std::string> paths;
    for (std::size_t n = 0; n < made; ++n) {
        paths.push_back(local.path("made " + std::to_string(n)));
        local.files().createEmpty(paths.back());
    }
    std::vector<std::string> read;
    std::stop_source drained;
    drained.request_stop();
    while (auto path = written.next(drained.get_token()))
        read.push_back(*path);
    EXPECT_EQ(read, std::vector<std::string>(paths.end() - 256, paths.end()));
}

std::vector<std::string> entriesOf(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Every byte value, over and over, to 8 MiB.
Bytes eightMebibytes() {
    Bytes bytes(8 * 1024 * 1024);
    for (std::size_t at = 0; at < bytes.size(); ++at)
        bytes[at] = static_cast<std::uint8_t>(at * 7 + at / 256);
    return bytes;
}

// With Corvane's folder there removed since the connect (and not made again for a while), every
// act of the file panel still works: a read keeps its bytes in the temporary folder instead, and
// leaves nothing there.
TEST(RemoteFileActs, EveryActWorksWhileCorvanesFolderThereIsGone) {
    LocalFiles local;
    auto &files = local.files();
    const std::string readme = local.path("README.md");
    const Bytes notes = bytes::fromText("# Notes\n\nRead me first.\n");
    const Bytes large = eightMebibytes();
    const auto write = [](const std::string &path, const Bytes &data) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(data.data()),
                   static_cast<std::streamsize>(data.size()));
    };
    write(readme, notes);
    write(local.path("large.bin"), large);
    std::filesystem::create_directories(local.folder() / "source");
    std::ofstream(local.folder() / "source" / "one") << "one";
    std::filesystem::remove_all(local.folder() / "run");
    constexpr auto whole = std::numeric_limits<std::int64_t>::max();

    const struct {
        const char *act;
        std::function<void()> run;
    } cases[] = {
        {"a small file read",
         [&] {
             const auto reading = files.read(readme, whole);
             ASSERT_TRUE(reading);
             EXPECT_EQ(reading->data, notes);
             EXPECT_TRUE(reading->isWhole);
         }},
        {"an 8 MiB file read",
         [&] {
             const auto reading = files.read(local.path("large.bin"), whole);
             ASSERT_TRUE(reading);
             EXPECT_TRUE(reading->data == large);
             EXPECT_TRUE(reading->isWhole);
         }},
        {"a preview read",
         [&] {
             const auto reading = files.read(local.path("large.bin"), 0);
             ASSERT_TRUE(reading);
             EXPECT_TRUE(Bytes(large.begin(), large.begin() + FileReading::peekLength) ==
                         reading->data);
             EXPECT_FALSE(reading->isWhole);
         }},
        {"a save",
         [&] {
             EXPECT_EQ(files
                           .save(bytes::fromText("saved\n"), readme,
                                 SaveExpectation::contents(notes), false, false)
                           .kind(),
                       SaveOutcome::Kind::saved);
         }},
        {"a save over a change there, which reads the change back",
         [&] {
             write(readme, bytes::fromText("changed there\n"));
             EXPECT_EQ(files.save(bytes::fromText("mine\n"), readme,
                                  SaveExpectation::contents(bytes::fromText("saved\n")), false,
                                  false),
                       SaveOutcome::changedOnDisk(bytes::fromText("changed there\n")));
         }},
        {"a stat, a peek and a resolve",
         [&] {
             EXPECT_TRUE(files.stat(readme));
             EXPECT_TRUE(files.peek(readme));
             EXPECT_EQ(files.resolve(readme), readme);
         }},
        {"a listing and Open File's list",
         [&] {
             const auto listing = files.list(local.folder().string(), false);
             EXPECT_TRUE(std::any_of(listing.entries.begin(), listing.entries.end(),
                                     [](const auto &entry) { return entry.name == "README.md"; }));
             const auto project = files.listProject(local.folder().string(), false);
             EXPECT_EQ(project.notice, std::nullopt);
             EXPECT_NE(std::find(project.paths.begin(), project.paths.end(), "README.md"),
                       project.paths.end());
         }},
        {"a create, a move and a removal",
         [&] {
             files.createFolder(local.path("made"));
             files.createEmpty(local.path("made/new"));
             files.moveEntry(local.path("made/new"), local.path("made/moved"));
             files.removeEntry(local.path("made"));
             EXPECT_FALSE(std::filesystem::exists(local.folder() / "made"));
         }},
        {"a copy in",
         [&] {
             files.copyIn(local.folder() / "source", local.path("copied"), false, {});
             EXPECT_TRUE(std::filesystem::exists(local.folder() / "copied" / "one"));
         }},
    };
    for (const auto &[act, run] : cases) {
        try {
            run();
        } catch (const std::exception &error) {
            ADD_FAILURE() << act << ": " << error.what();
        }
        EXPECT_EQ(entriesOf(local.folder() / "tmp"), std::vector<std::string>{}) << act;
        EXPECT_FALSE(std::filesystem::exists(local.folder() / "run")) << act;
    }
}

// Corvane's folder there goes while a file is read through it: the read takes the file again
// into the temporary folder.
TEST(RemoteFileActs, AReadWhoseFolderGoesMidwayEndsInTheTemporaryFolder) {
    TemporaryFolder standIns;
    LocalFilesSetUp machine;
    machine.standIns = standIns.path();
    LocalFiles local(machine);
    // The first head finds the folder and removes it as it reads.
    std::ofstream(standIns.path() / "head")
        << "#!/bin/sh\n[ -d '" << (local.folder() / "run").string() << "' ] && rm -rf -- '"
        << (local.folder() / "run").string() << "'\nexec /usr/bin/head \"$@\"\n";
    std::filesystem::permissions(standIns.path() / "head", std::filesystem::perms::owner_all);
    std::ofstream(local.path("README.md")) << "# Notes\n";
    const auto reading = local.files().read(local.path("README.md"), 1024);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->data, bytes::fromText("# Notes\n"));
    EXPECT_FALSE(std::filesystem::exists(local.folder() / "run"));
    EXPECT_EQ(entriesOf(local.folder() / "tmp"), std::vector<std::string>{});
}

// The disk under the read's copy of the file fills up while the file is copied: the read says
// that the folder it copies through is full, not that the file could not be read whole, and
// leaves no part of the copy behind.
TEST(RemoteFileActs, AReadOnAFullDiskSaysItsTemporaryFolderIsFull) {
    TemporaryFolder standIns;
    LocalFilesSetUp machine;
    machine.standIns = standIns.path();
    LocalFiles local(machine);
    // A head whose output fills the disk after its first bytes.
    std::ofstream(standIns.path() / "head")
        << "#!/bin/sh\n/usr/bin/head -c 3\nexec /usr/bin/head \"$@\" > /dev/full\n";
    std::filesystem::permissions(standIns.path() / "head", std::filesystem::perms::owner_all);
    std::ofstream(local.path("notes.txt")) << std::string(100000, 'n');
    const std::string full =
        "the temporary folder there, " + (local.folder() / "run").string() + ", is full";
    EXPECT_EQ(actFailure([&] { local.files().read(local.path("notes.txt"), 1 << 20); }), full);
    // A save that finds the file changed reads it back the same way.
    EXPECT_EQ(actFailure([&] {
                  local.files().save(bytes::fromText("mine\n"), local.path("notes.txt"),
                                     SaveExpectation::contents(bytes::fromText("old\n")), false,
                                     false);
              }),
              full);
    EXPECT_EQ(entriesOf(local.folder() / "run"), std::vector<std::string>{});
    EXPECT_EQ(entriesOf(local.folder() / "tmp"), std::vector<std::string>{});
}

// A read needs no folder of Corvane's, only somewhere to keep its bytes; where there is none,
// it says which folder it lacked: the one removed since the connect, in the words a launch
// there uses, or the one the connect could not make.
TEST(RemoteFileActs, AReadSaysWhichFolderItLackedOnlyWhenNothingCouldKeepItsBytes) {
    const std::string removed = "Corvane's folder on devbox was removed; the next connect, "
                                "within five minutes, makes it again, so try again then";
    const std::string neverMade = "the computer has no runtime folder to read files through";
    const struct {
        const char *machine;
        bool runtimeMade;
        bool temporaryWritable;
        std::string failure;
    } cases[] = {
        {"the folder never made", false, true, "(no failure)"},
        {"the folder removed, no temporary folder", true, false, removed},
        {"the folder never made, no temporary folder", false, false, neverMade},
    };
    for (const auto &c : cases) {
        TemporaryFolder nowhere;
        LocalFilesSetUp machine;
        machine.runtimeMade = c.runtimeMade;
        if (!c.temporaryWritable)
            machine.temporary = nowhere.path() / "missing";
        LocalFiles local(machine);
        std::filesystem::remove_all(local.folder() / "run");
        std::ofstream(local.path("README.md")) << "# Notes\n";
        EXPECT_EQ(actFailure([&] { local.files().read(local.path("README.md"), 1024); }), c.failure)
            << c.machine;
        if (!c.runtimeMade)
            continue;
        // A save that finds the file changed reads it back the same way.
        EXPECT_EQ(actFailure([&] {
                      local.files().save(bytes::fromText("mine\n"), local.path("README.md"),
                                         SaveExpectation::contents(bytes::fromText("old\n")), false,
                                         false);
                  }),
                  c.failure)
            << c.machine;
    }
}

} // namespace
} // namespace corvane::core
