/*
 * Checks how the list of protected paths on a remote machine is built from the configured roots,
 * the physical paths a mirror reports and the forms that links resolve to. Resolution runs real
 * scripts through a local shell on real symbolic links, and a counting runner shows when it
 * happens. The list must hold no path twice, stay cached for the life of a connection and not be
 * stored when resolving fails.
 */
#include "CorvaneCore/Remote/Files/RemoteProjectFileSystem.h"
#include "CorvaneCore/Remote/Hosting/HostingTick.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "HostingTestSupport.h"

#include "Support/IndexingTestSupport.h"
#include "Support/ManualClock.h"
#include "Support/QuietMirror.h"
#include "model/ProjectFileError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace corvane;
using namespace corvane::core;
using corvane::core::testing::LocalShellRunner;
using corvane::testing::TemporaryFolder;

namespace {

// A mirror that knows nothing but the physical paths of the roots it watches.
class PhysicalRootsMirror final : public corvane::core::testing::QuietMirror {
public:
    explicit PhysicalRootsMirror(std::map<std::string, std::string> roots)
        : roots_(std::move(roots)) {}

    std::map<std::string, std::string> physicalRoots() override { return roots_; }

private:
    std::map<std::string, std::string> roots_;
};

// Counts the scripts run, and can fail them.
class CountingRemoteRunner final : public RemoteRunning {
public:
    RemoteRunResult run(const RemoteScript &script, std::chrono::nanoseconds timeout,
                        std::int64_t outputLimit, std::stop_token stop) override {
        // Counted before the failure check, so failed attempts raise the number too.
        ++runs;
        if (fails)
            throw RemoteError::unreachable("gone");
        return shell.run(script, timeout, outputLimit, stop);
    }
    std::unique_ptr<RemoteChannel> open(const RemoteScript &) override { return nullptr; }

    LocalShellRunner shell;
    std::atomic<int> runs = 0;
    std::atomic<bool> fails = false;
};

// Describes a GNU Linux machine that resolves links with realpath. The scripts run on the local
// machine, so what is named here has to exist there.
RemoteConnectReport linuxReport() {
    RemoteConnectReport report;
    report.system = {RemoteConnectReport::System::Kind::linux, {}};
    report.userland = RemoteConnectReport::Userland::gnu;
    report.fileTools = RemoteFileTools{};
    report.fileTools->resolver = RemoteFileTools::Resolver::realpath;
    return report;
}

} // namespace

TEST(RemoteProtectedRoots, HoldTheRootsTheirPhysicalPathsAndResolvedFormsOnce) {
    TemporaryFolder folder;
    const std::string root = folder.path().string();
    std::filesystem::create_directories(folder.path() / "data");
    std::filesystem::create_directories(folder.path() / "other");
    // agent leads to data and second to other. The mirror below knows the first target, while the
    // second can only be found by a script.
    std::filesystem::create_symlink(folder.path() / "data", folder.path() / "agent");
    std::filesystem::create_symlink(folder.path() / "other", folder.path() / "second");

    // The mirror names the first root and its physical path with trailing slashes.
    auto mirror = std::make_shared<PhysicalRootsMirror>(
        std::map<std::string, std::string>{{root + "/agent/", root + "/data/"}});
    auto runner = std::make_shared<CountingRemoteRunner>();
    RemoteProjectFileSystem files(
        MachineID::fromIdentity("linux:box"), mirror, nullptr, {},
        [] { return MachineState::connected(); }, std::make_shared<ManualClock>());
    files.connected(runner, linuxReport(), {root + "/agent/", root + "/second"});

    // Writes started together after a connect share one resolution (one script per root).
    auto first = std::async(std::launch::async, [&] { return files.currentProtectedRoots(); });
    auto second = std::async(std::launch::async, [&] { return files.currentProtectedRoots(); });
    // Configured roots come first without trailing slashes, then the rest. data is both the
    // mirror's path and the resolved form of agent, yet appears once.
    const std::vector<std::string> expected{root + "/agent", root + "/second", root + "/data",
                                            root + "/other"};
    EXPECT_EQ(first.get(), expected);
    EXPECT_EQ(second.get(), expected);
    // Two callers and two roots make two runs, not four.
    EXPECT_EQ(runner->runs, 2);
    EXPECT_EQ(files.currentProtectedRoots(), expected);
    EXPECT_EQ(runner->runs, 2) << "the resolved forms are kept for the connection";

    // A new connection resolves again; a failed resolution stores nothing and is retried.
    files.connected(runner, linuxReport(), {root + "/agent", root + "/second"});
    runner->fails = true;
    EXPECT_THROW(files.currentProtectedRoots(), ProjectFileError);
    // This getter runs no script: it lists the roots and the mirror's path, and lacks other, which
    // the failed resolution did not deliver.
    EXPECT_EQ(files.protectedRoots(),
              (std::vector<std::string>{root + "/agent", root + "/second", root + "/data"}));
    runner->fails = false;
    // Succeeds on the same connection, so the failure was not remembered as a result.
    EXPECT_EQ(files.currentProtectedRoots(), expected);
}
