/*
 * Checks what MachineFiles keeps on disk: one install id for the root folder and, in a folder for
 * each machine, a connect record and a list of staging files. The fixture hands each test a fresh
 * temporary root. Tests either let MachineFiles write and then compare the raw text, or plant text
 * of their own and ask MachineFiles to read it. So they hold the format on disk (key order,
 * spacing, version) as well as the values.
 */
#include "CorvaneCore/Remote/Connection/MachineFiles.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace corvane::core {
namespace {

class MachineFilesTests : public ::testing::Test {
protected:
    void SetUp() override { root = temporary.path(); }

    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // failed comparison and not as an exception.
    std::string read(const std::filesystem::path &path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Creates the parent folders first, because ofstream does not. The stream is a temporary, so
    // it is closed, and its text is on disk, before the next statement reads the file.
    void write(const std::filesystem::path &path, const std::string &text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    corvane::testing::TemporaryFolder temporary{corvane::testing::TemporaryFolder::shortBase()};
    std::filesystem::path root;
    MachineID machine = MachineID::fromIdentity("linux:x:uid:0");
};

// Mixes present and absent values, so that a round trip must keep an empty path or version apart
// from a filled one.
MachineFacts sampleFacts() {
    MachineFacts facts;
    facts.system = "linux";
    facts.systemName = "Debian GNU/Linux 12 (bookworm)";
    facts.user = "ana";
    facts.home = "/home/ana";
    facts.tmux = RemoteTmuxSupport::holds(
        "3.3a", "/usr/bin/tmux",
        {RemoteTmuxSupport::TmuxLoss::links, RemoteTmuxSupport::TmuxLoss::themeQueries});
    facts.tools[ProviderID::claudeCode] = RemoteTool{"/usr/bin/claude", "2.1.0", false, false};
    facts.tools[ProviderID::codex] = RemoteTool{std::nullopt, std::nullopt, true, true};
    facts.gitPath = "/usr/bin/git";
    // -2.25 is exact in binary, as is the half second below, so the record can be compared with ==
    // after passing through JSON text.
    facts.clockSkew = -2.25;
    facts.connectedAt = date::fromSecondsSinceReferenceDate(780000000.5);
    return facts;
}

TEST_F(MachineFilesTests, TheInstallIDIsMadeOnceAndKept) {
    const MachineFiles files(root / "support");
    const auto id = files.installID();
    EXPECT_TRUE(MachineFiles::isInstallID(id)) << id;
    EXPECT_EQ(read(root / "support" / "install-id"), id + "\n");
    EXPECT_EQ(files.installID(), id);

    // Trailing blanks are ignored when the id is read, and a file with a valid id is not tidied:
    // its two spaces are still there afterwards.
    write(root / "support" / "install-id", "00000000abcd  \n");
    EXPECT_EQ(files.installID(), "00000000abcd");
    EXPECT_EQ(read(root / "support" / "install-id"), "00000000abcd  \n");

    // Upper case, eleven characters, thirteen characters and an empty file are each refused. A new
    // id then replaces the file's text, where the valid one above was left alone.
    for (const char *bad : {"00000000ABCD\n", "00000000abc\n", "00000000abcde\n", ""}) {
        write(root / "support" / "install-id", bad);
        const auto replaced = files.installID();
        EXPECT_TRUE(MachineFiles::isInstallID(replaced)) << bad;
        EXPECT_EQ(read(root / "support" / "install-id"), replaced + "\n") << bad;
    }
}

TEST_F(MachineFilesTests, AnInstallIDThatCannotBeKeptIsStillGiven) {
    // Permission bits do not stop root, so the failed write that this test needs could not be
    // brought about.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    ::chmod(root.c_str(), 0500);
    const MachineFiles files(root / "support");
    const auto first = files.installID();
    EXPECT_TRUE(MachineFiles::isInstallID(first));
    // Nothing was stored and the object does not remember its answer, so the second call makes
    // another id. A caller that needs one stable id here has to hold on to the first.
    EXPECT_NE(files.installID(), first);
}

TEST_F(MachineFilesTests, ConnectRecordsGoAndComeBackWhole) {
    const MachineFiles files(root);
    const ConnectRecord record(
        sampleFacts(), "linux:x:uid:0",
        {{"CODEX_HOME", "/c"}, {"CLAUDE_CONFIG_DIR", "/d"}, {"PATH", "/bin"}});
    // The constructor drops PATH and keeps the other two variables, so what is stored is less than
    // what was passed in.
    EXPECT_EQ(record.rootEnvironment, (std::map<std::string, std::string>{
                                          {"CLAUDE_CONFIG_DIR", "/d"}, {"CODEX_HOME", "/c"}}));
    files.writeConnectRecord(record, machine);
    const auto path = files.folder(machine) / "connect.json";
    const auto first = read(path);
    // Writing an equal record again must give the same bytes, which needs a fixed order of keys
    // and a fixed form for numbers.
    files.writeConnectRecord(record, machine);
    EXPECT_EQ(read(path), first);
    // Keys sorted, one member a line.
    EXPECT_LT(first.find("\"clockSkew\""), first.find("\"connectedAt\""));
    EXPECT_NE(first.find("\n  \"home\": \"/home/ana\",\n"), std::string::npos);

    const auto back = files.readConnectRecord(machine);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, record);
    EXPECT_EQ(back->facts(), sampleFacts());
}

TEST_F(MachineFilesTests, ConnectRecordsOfAnotherShapeReadAsAbsentOrLeniently) {
    const MachineFiles files(root);
    EXPECT_FALSE(files.readConnectRecord(machine));
    const auto path = files.folder(machine) / "connect.json";
    // Left open after a comma on purpose: each case below adds its own last members and the
    // closing brace.
    const std::string base = R"({"identity":"i","system":"linux","systemName":"n","user":"u",
        "home":"/h","clockSkew":0,"connectedAt":0,)";
    // Complete but for its version, 2 instead of 1, so the version alone makes the record count as
    // absent.
    write(
        path,
        base +
            R"("version":2,"tmux":{"kind":"missing","losses":[]},"tools":{},"rootEnvironment":{}})");
    EXPECT_FALSE(files.readConnectRecord(machine));
    // The right version, but without "tools". That member is required, so the whole record is
    // refused and not filled in with an empty map.
    write(path,
          base + R"("version":1,"tmux":{"kind":"missing","losses":[]},"rootEnvironment":{}})");
    EXPECT_FALSE(files.readConnectRecord(machine));
    write(path, "{not json");
    EXPECT_FALSE(files.readConnectRecord(machine));

    // Here the reader is lenient: the loss "sparkles", the tool "gemini" and the member "unknown"
    // are skipped, the absent gitPath stays empty, and the absent tmux version and path become
    // empty strings.
    write(path, base + R"("version":1,"tmux":{"kind":"holds","losses":["links","sparkles"]},
        "tools":{"claude":{"isOverride":false,"runsInBackgroundService":false},
                 "gemini":{"path":"/g","isOverride":false,"runsInBackgroundService":false}},
        "rootEnvironment":{},"unknown":true})");
    const auto record = files.readConnectRecord(machine);
    ASSERT_TRUE(record);
    const auto facts = record->facts();
    EXPECT_EQ(facts.gitPath, std::nullopt);
    EXPECT_EQ(facts.tmux, RemoteTmuxSupport::holds("", "", {RemoteTmuxSupport::TmuxLoss::links}));
    EXPECT_EQ(facts.tools.size(), 1u);
    EXPECT_EQ(StoredTmux(RemoteTmuxSupport::tooOld("3.1")).support(),
              RemoteTmuxSupport::tooOld("3.1"));
    // A kind that the code does not know falls back to missing, so an odd record cannot claim that
    // tmux is there.
    StoredTmux strange;
    strange.kind = "sideways";
    EXPECT_EQ(strange.support(), RemoteTmuxSupport::missing());

    files.deleteFolder(machine);
    EXPECT_FALSE(std::filesystem::exists(files.folder(machine)));
    // Deleting a folder that is already gone must pass quietly.
    files.deleteFolder(machine);
}

TEST_F(MachineFilesTests, StagingEntriesAreRecordedOnceAndForgotten) {
    const MachineFiles files(root);
    const RemoteStagingFile first{"/p/.corvane-save-1.part", "/p/a"};
    const RemoteStagingFile second{"/p/.corvane-save-2.part", "/p/b"};
    const auto path = files.folder(machine) / "staging-files.json";
    files.recordStagingFile(first, machine);
    files.recordStagingFile(second, machine);
    struct stat before {};
    ::stat(path.c_str(), &before);
    files.recordStagingFile(first, machine);
    struct stat after {};
    ::stat(path.c_str(), &after);
    // The same inode shows that recording a known entry did not put a new file in place of the old
    // one.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(files.stagingFiles(machine), (std::vector<RemoteStagingFile>{first, second}));
    EXPECT_EQ(read(path), R"([{"path":"/p/.corvane-save-1.part","target":"/p/a"},)"
                          R"({"path":"/p/.corvane-save-2.part","target":"/p/b"}])");

    // An entry is forgotten only when path and target both match; the right path with another
    // target removes nothing.
    files.forgetStagingFiles({{first.path, "/elsewhere"}}, machine);
    EXPECT_EQ(files.stagingFiles(machine).size(), 2u);
    files.forgetStagingFiles({first, second}, machine);
    // Forgetting the last entry removes the file itself instead of leaving an empty list, while
    // the machine's folder stays.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(files.folder(machine)));

    // Text that is no list reads as empty, yet recording throws instead of writing over it, and
    // forgetting leaves it as it was.
    write(path, "not a list");
    EXPECT_TRUE(files.stagingFiles(machine).empty());
    EXPECT_THROW(files.recordStagingFile(first, machine), std::exception);
    files.forgetStagingFiles({}, machine);
    files.forgetStagingFiles({first}, machine);
    EXPECT_EQ(read(path), "not a list");
}

} // namespace
} // namespace corvane::core
