/*
 * Checks how MachineReading turns shell scripts run on a machine into typed answers. Most tests
 * run the real scripts through a LocalShellRunner in a temporary home, so the shell's own quoting
 * and tests take part. FailingMachine stands in for a machine that gives no answer, and shows that
 * silence becomes an "unknown" or "unreachable" result with a reason, never a plain "not there".
 * The facts are worked out from a report alone, with no runner.
 */
#include "CorvaneCore/Remote/Machines/MachineReading.h"

#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "Support/IndexingTestSupport.h"
#include "Support/LocalShellRunner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using corvane::testing::TemporaryFolder;

// Each script runs with this computer's /bin/sh, as the machine's would, in a home of its own.
testing::LocalShellRunner shellIn(const std::filesystem::path &home) {
    // HOME points at the test's folder, which is what makes a typed "~" resolve to a path the test
    // can predict.
    return testing::LocalShellRunner({{"HOME", home.string()}, {"PATH", "/usr/bin:/bin"}});
}

// A machine that answers no run: each fails with `error`.
class FailingMachine final : public RemoteRunning {
public:
    explicit FailingMachine(std::exception_ptr error) : error_(std::move(error)) {}

    using RemoteRunning::run;
    // The using line above keeps the base's other run overloads visible; declaring this one would
    // otherwise hide them.
    RemoteRunResult run(const RemoteScript &, std::chrono::nanoseconds, std::int64_t,
                        std::stop_token) override {
        // Rethrowing from the pointer keeps the exception's own type, so one class can play both a
        // RemoteError and an ordinary runtime_error.
        std::rethrow_exception(error_);
    }
    std::unique_ptr<RemoteChannel> open(const RemoteScript &) override { return nullptr; }

private:
    std::exception_ptr error_;
};

TEST(MachineReadingTests, AFailedRunBecomesTheReasonShownToThePerson) {
    // Errors that carry a message pass it on unchanged. A timeout is worded from its duration, so
    // 30s gives "no answer within 30 s", and an error of another type gives its what() text.
    const std::vector<std::pair<std::exception_ptr, std::string>> cases{
        {std::make_exception_ptr(RemoteError::unreachable("the master is gone")),
         "the master is gone"},
        {std::make_exception_ptr(RemoteError::timedOut(30s)), "no answer within 30 s"},
        {std::make_exception_ptr(RemoteError::refused("too many sessions")), "too many sessions"},
        {std::make_exception_ptr(RemoteError::unreadable("garbled")), "garbled"},
        {std::make_exception_ptr(RemoteError::notConnected()), "not connected"},
        {std::make_exception_ptr(std::runtime_error("ssh could not be started")),
         "ssh could not be started"},
    };
    for (const auto &[error, reason] : cases)
        EXPECT_EQ(MachineReading::reason(error), reason);
}

TEST(MachineReadingTests, ATypedFolderIsLookedAtAsExactlyThatPath) {
    TemporaryFolder home;
    std::filesystem::create_directories(home / "projects" / "it's here");
    std::ofstream(home / "notes.txt") << "a file";
    auto runner = shellIn(home.path());
    using Answer = RemoteFolderAnswer;
    // Only "~" alone or before a slash stands for the home folder. "$HOME" and "~other/x" are
    // taken as literal names, and no such folder exists. A plain file is Missing too, since the
    // question is about folders, and the quote in "it's here" must reach the shell intact.
    const std::vector<std::pair<std::string, Answer>> cases{
        {"~", Answer{Answer::Exists{home.path().string()}}},
        {"~/projects", Answer{Answer::Exists{(home / "projects").string()}}},
        {(home / "projects" / "it's here").string(),
         Answer{Answer::Exists{(home / "projects" / "it's here").string()}}},
        {"~/notes.txt", Answer{Answer::Missing{}}},
        {"~/nothing", Answer{Answer::Missing{}}},
        {"$HOME", Answer{Answer::Missing{}}},
        {"~other/x", Answer{Answer::Missing{}}},
    };
    for (const auto &[path, answer] : cases)
        EXPECT_EQ(MachineReading::folder(runner, path, "devbox"), answer) << path;

    // Root can enter a folder whatever its permissions, so this case means something only for
    // other users.
    if (::geteuid() != 0) {
        std::filesystem::create_directory(home / "locked");
        std::filesystem::permissions(home / "locked", std::filesystem::perms::none);
        EXPECT_EQ(MachineReading::folder(runner, "~/locked", "devbox"),
                  Answer{Answer::Unknown{"it cannot be entered"}});
        // A folder without permissions cannot be listed or emptied, so they are given back before
        // the test ends.
        std::filesystem::permissions(home / "locked", std::filesystem::perms::owner_all);
    }
    FailingMachine late(std::make_exception_ptr(RemoteError::timedOut(10s)));
    EXPECT_EQ(MachineReading::folder(late, "~", "devbox"),
              Answer{Answer::Unknown{"no answer within 10 s"}});
}

// The least a report needs for these tests: a Linux system, GNU stat, a PATH and the given tool
// paths. Home, user and clock are left for the tests that care about them.
RemoteConnectReport reportWithPaths(std::map<std::string, std::string> paths) {
    RemoteConnectReport report;
    report.system.kind = RemoteConnectReport::System::Kind::linux;
    report.stat = RemoteConnectReport::StatDialect::gnu;
    report.toolPaths = std::move(paths);
    report.environment = {{"PATH", "/usr/bin:/bin"}};
    return report;
}

TEST(MachineReadingTests, ProbingFindsOnlyProgramsThatAreThere) {
    TemporaryFolder home;
    auto runner = shellIn(home.path());

    const auto nothing = MachineReading::probeTools(runner, reportWithPaths({}), {});
    ASSERT_TRUE(nothing.isRead());
    EXPECT_TRUE(runner.scripts().empty()) << "nothing to probe runs no script";
    // Each provider has an entry even when nothing was probed, so callers may use at() without
    // looking first.
    for (const auto provider : allProviderIDs)
        EXPECT_EQ(nothing.read().tools.at(provider), RemoteTool{});

    // /bin/sh plays the part of claude because it is sure to exist. The override for codex names a
    // file that does not, so one probe covers both outcomes.
    auto report = reportWithPaths({{"claude", "/bin/sh"}});
    report.codexAppServer = RemoteConnectReport::CodexAppServerAnswer{0, bytes::fromText("{}")};
    const auto probed = MachineReading::probeTools(
        runner, report, {{ProviderID::codex, (home / "missing-codex").string()}});
    ASSERT_TRUE(probed.isRead());
    const auto &claude = probed.read().tools.at(ProviderID::claudeCode);
    EXPECT_EQ(claude.path, "/bin/sh");
    EXPECT_FALSE(claude.isOverride);
    EXPECT_FALSE(claude.runsInBackgroundService) << "only Codex runs an app server";
    // An override that leads nowhere still gives an entry, without path or version, and the path
    // that was tried is not listed among the executables.
    EXPECT_EQ(probed.read().tools.at(ProviderID::codex),
              (RemoteTool{std::nullopt, std::nullopt, true, false}));
    EXPECT_EQ(probed.read().executables.size(), 1u);
    EXPECT_TRUE(probed.read().executables.contains("/bin/sh"));

    FailingMachine silent(std::make_exception_ptr(RemoteError::timedOut(45s)));
    const auto late = MachineReading::probeTools(silent, report, {});
    // When the script itself gets no answer the whole probe is unread; it does not come back as a
    // set of missing tools.
    ASSERT_FALSE(late.isRead());
    EXPECT_EQ(late.unreachable(), "no answer within 45 s");
}

TEST(MachineReadingTests, AnExecutableCheckAnswersFoundNotThereOrWhy) {
    TemporaryFolder home;
    auto runner = shellIn(home.path());
    const auto report = reportWithPaths({});
    const auto found =
        MachineReading::executable(runner, report, "/bin/sh", ProviderID::codex, "devbox");
    // get_if gives null when another alternative is held, so the assertion must come before the
    // first use of the pointer.
    const auto *tool = std::get_if<RemoteExecutableCheck::Found>(&found.value);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->tool.path, "/bin/sh");
    // The path was given by hand and not found by the machine's own search, so it counts as an
    // override even though it exists.
    EXPECT_TRUE(tool->tool.isOverride);
    EXPECT_EQ(MachineReading::executable(runner, report, (home / "nope").string(),
                                         ProviderID::claudeCode, "devbox"),
              RemoteExecutableCheck{RemoteExecutableCheck::NotThere{}});
    // A typed path is a word for the machine's shell, never shell text.
    const auto planted = home / "planted";
    // Two spellings of command substitution, and a quote that would end a single-quoted word. If
    // any of them were run as shell text, the file "planted" would appear; each must instead be
    // looked up as one odd file name.
    for (const std::string &typed :
         {"$(touch " + planted.string() + ")", "`touch " + planted.string() + "`",
          "/bin/sh'; touch '" + planted.string()}) {
        EXPECT_EQ(MachineReading::executable(runner, report, typed, ProviderID::codex, "devbox"),
                  RemoteExecutableCheck{RemoteExecutableCheck::NotThere{}})
            << typed;
        EXPECT_FALSE(std::filesystem::exists(planted)) << typed;
    }
    FailingMachine late(std::make_exception_ptr(RemoteError::timedOut(30s)));
    EXPECT_EQ(MachineReading::executable(late, report, "/bin/sh", ProviderID::codex, "devbox"),
              RemoteExecutableCheck{RemoteExecutableCheck::Unknown{"no answer within 30 s"}});
}

TEST(MachineReadingTests, FactsTakeTheReportsFieldsAndAClockSkewOfZeroWithoutAClock) {
    auto report = reportWithPaths({{"git", "/usr/bin/git"}});
    // Trailing slashes are cut, so this becomes "/home/ada". The bare "/" further down must stay
    // as it is, or the home would be empty.
    report.home = "/home/ada//";
    report.user = "ada";
    // The present time is passed in, so the skew is an exact number and does not depend on when
    // the test runs.
    const auto now = date::fromSecondsSince1970(1'700'000'000);
    auto facts = MachineReading::facts(report, {}, now);
    EXPECT_EQ(facts.system, "linux");
    EXPECT_EQ(facts.home, "/home/ada");
    EXPECT_EQ(facts.gitPath, "/usr/bin/git");
    EXPECT_EQ(facts.clockSkew, 0);
    // The machine's clock minus ours: 1,700,000,012 - 1,700,000,000 = 12, so a positive skew means
    // that the machine is ahead.
    report.now = 1'700'000'012;
    report.home = "/";
    facts = MachineReading::facts(report, {}, now);
    EXPECT_EQ(facts.clockSkew, 12);
    EXPECT_EQ(facts.home, "/");
}

} // namespace
} // namespace corvane::core
