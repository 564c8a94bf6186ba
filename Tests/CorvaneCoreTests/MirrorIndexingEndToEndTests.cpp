// A remote computer's conversations reach the store: the machines service connects to the test
// sshd, its mirror copies the agent's transcripts, and the indexer reads them through the
// machine's provider instance.

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Indexer.h"
#include "CorvaneCore/Remote/Mirror/Mirror.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/System/SystemFileSystem.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "CorvaneCore/System/SystemWallClock.h"
#include "Support/Eventually.h"
#include "Support/RemoteMachinesTestSupport.h"
#include "Support/SSHServerFixture.h"

#include <algorithm>
#include <fstream>

namespace corvane::core {
namespace {

using corvane::testing::eventually;

using namespace std::chrono_literals;
using testing::awaitStatuses;
using testing::ServiceHarness;
using testing::SSHServer;

// An agent keeping one conversation per "projects/<project>/<id>.jsonl", one prompt a line,
// read whole through the port it is given: for a remote computer, the mirror's copies.
class TranscriptProvider final : public corvane::testing::FakeProvider {
public:
    // The base class is initialised first, so {root} copies the path before root_ takes it by
    // move.
    TranscriptProvider(ProviderID provider, std::filesystem::path root,
                       std::shared_ptr<FileSystemReading> files)
        : FakeProvider(provider, {root}), root_(std::move(root)), files_(std::move(files)) {
        // The callback holds a plain this, so it is valid only while this object lives.
        onDiscover([this](const auto &since, const auto &) { return discoverAll(since); });
    }

    // Has to agree with the walk in discoverAll: two levels under "projects" is a project folder
    // and then a file, as in "projects/p/s1.jsonl". If only one of them changed, the walk would
    // look for files the layout does not name.
    std::vector<StoragePattern> storageLayout() const override {
        return {StoragePattern("projects", 2, "*.jsonl", StoragePattern::Kind::appendOnly)};
    }

private:
    // A folder that cannot be listed, for instance because the mirror is still pending, counts as
    // empty. One such folder then does not stop the others from being discovered, and a later run
    // asks again.
    std::vector<std::filesystem::path> listed(const std::filesystem::path &folder) const {
        try {
            return files_->contentsOfDirectory(folder);
        } catch (const std::exception &) {
            return {};
        }
    }

    // Reads every transcript anew on each call; since does not narrow the walk and is only handed
    // back in the batch.
    DiscoveryBatch discoverAll(const std::optional<IndexCursor> &since) {
        std::vector<DiscoveredSession> sessions;
        std::vector<QueryChunk> chunks;
        for (const auto &project : listed(root_ / "projects")) {
            for (const auto &listedFile : listed(project)) {
                const std::filesystem::path file = listedFile.string();
                // This also drops folders listed with a trailing slash: their file name is empty,
                // so they have no extension, whatever the folder is called.
                if (file.extension() != ".jsonl") {
                    continue;
                }
                std::optional<FileMetadata> metadata;
                std::string text;
                // Either call may throw while a copy is not ready. The file is then left out of
                // this batch instead of being reported with no prompts.
                try {
                    metadata = files_->metadata(file);
                    text = bytes::toText(files_->read(file));
                } catch (const std::exception &) {
                    continue;
                }
                // An unknown path gives empty metadata without throwing, so the catch above does
                // not cover it.
                if (!metadata) {
                    continue;
                }
                const std::string id = file.stem().string();
                // Names no machine. The test looks the session up as "claude:s1@" plus the
                // machine's ID, so that suffix is added outside this provider.
                const SessionKey key = *SessionKey::fromRawValue("claude:" + id);
                std::vector<UserQuery> prompts;
                std::size_t start = 0;
                // Takes complete lines only; text after the last newline is left for a later read.
                // For "an earlier prompt\n" the newline is at 17, so one prompt is taken and start
                // ends at 18.
                for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
                     start = end + 1) {
                    // The size before the insertion serves as the prompt's number, counting from
                    // 0.
                    prompts.emplace_back(static_cast<int>(prompts.size()),
                                         text.substr(start, end - start));
                }
                QueryChunk chunk;
                chunk.source = {"lines:" + id, ProviderID::claudeCode,
                                QuerySource::Kind::transcript, file};
                chunk.queries[key] = std::move(prompts);
                // The chunk holds all prompts of the file, so it must replace the stored ones;
                // adding them would store earlier prompts again on every run.
                chunk.mode = QueryChunk::Mode::replaceAll;
                // start is now the offset just past the last complete line, so the cursor does not
                // count an unfinished tail as read.
                chunk.cursor = IngestCursor{
                    metadata->inode, metadata->size, metadata->modifiedAt, start, {}, std::nullopt};
                chunks.push_back(std::move(chunk));
                sessions.push_back(DiscoveredSession{
                    key, ProviderID::claudeCode, ProviderSessionID(id), project, std::nullopt, file,
                    std::nullopt, std::nullopt, std::nullopt, metadata->modifiedAt,
                    SessionOrigin::interactive, SessionAvailability::ok, std::nullopt});
            }
        }
        return DiscoveryBatch(std::move(sessions), std::move(chunks), since.value_or(IndexCursor{}),
                              false, {});
    }

    std::filesystem::path root_;
    std::shared_ptr<FileSystemReading> files_;
};

// Creates the folders first because ofstream does not. The stream is a temporary that closes at
// the end of the statement, so the text is written out before the function returns.
void append(const std::filesystem::path &file, const std::string &text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

TEST(MirrorIndexingEndToEnd, ATranscriptWrittenOnTheMachineReachesTheStore) {
    CORVANE_START_SSH_SERVER(server);
    ServiceHarness harness(server->ssh(), server->controlDirectory());
    harness.parts.inspector = std::make_shared<SystemProcessInspector>();
    MirrorTuning tuning;
    // The test waits for the mirror to notice each append, so the ticks bear directly on how long
    // the eventually() calls take.
    tuning.fastTick = 200ms;
    tuning.slowTick = 200ms;
    harness.parts.mirrors = Mirror::factory(tuning);
    harness.parts.providers = [](ProviderID provider, const ProviderContext &context) {
        // Only the Claude instance has transcripts here; the Codex one watches an empty root.
        const char *folder = provider == ProviderID::claudeCode ? ".claude" : ".codex";
        // context.fileSystem is what leads the reads through the mirror. The machine shares this
        // computer's disk, so a provider using the local file system would find the transcripts
        // too and the test would prove nothing about copying.
        return std::make_shared<TranscriptProvider>(provider, context.homeDirectory / folder,
                                                    context.fileSystem);
    };
    const auto store = std::make_shared<SQLiteSessionStore>(
        CorvaneDatabase::open(harness.support.path() / "corvane.sqlite"),
        std::make_shared<SystemWallClock>());
    const auto indexer = std::make_shared<Indexer>(
        store, harness.registry,
        std::make_shared<ProjectResolver>(std::make_shared<SystemCommandRunner>(100ms),
                                          std::make_shared<SystemFileSystem>(), GitCommands{}),
        harness.parts.resolvers);
    harness.index(indexer);
    const auto service = harness.make();
    service->start();
    indexer->start();
    // Subscribed before the machine is added, so one stream shows it connect and, at the end,
    // disappear.
    auto statuses = service->statuses();

    const MachineID machine = testing::addChecked(*service, SSHServer::alias, "Test box");
    // The home folder comes from the machine's facts, so the transcript's path can be built only
    // once it is connected.
    const auto connected = awaitStatuses(statuses, [](const auto &list) {
        return list.size() == 1 && list[0].state.kind == MachineState::Kind::connected;
    });
    ASSERT_TRUE(connected[0].facts);
    const std::filesystem::path transcript =
        std::filesystem::path(connected[0].facts->home) / ".claude" / "projects" / "p" / "s1.jsonl";
    append(transcript, "an earlier prompt\n");

    const SessionKey key = *SessionKey::fromRawValue("claude:s1@" + machine.rawValue());
    // Queries the store anew on each call, which lets eventually() poll it.
    auto prompts = [&] {
        std::vector<std::string> texts;
        for (const auto &query : store->queries(key, 100)) {
            texts.push_back(query.previewText);
        }
        return texts;
    };
    ASSERT_TRUE(eventually([&] { return prompts().size() == 1; }));
    EXPECT_EQ(prompts(), std::vector<std::string>{"an earlier prompt"});

    // A line added later reaches the store through the mirror's change signal.
    append(transcript, "fix the failing test\n");
    // Two prompts, not three: the second run reads both lines again and replaces what the first
    // run stored.
    ASSERT_TRUE(eventually([&] { return prompts().size() == 2; }));
    auto both = prompts();
    // Sorted because the order in which the store returns prompts is not under test.
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (std::vector<std::string>{"an earlier prompt", "fix the failing test"}));

    service->remove(machine, false);
    // Waits for the removal to show in the statuses before the service stops.
    awaitStatuses(statuses, [](const auto &list) { return list.empty(); });
    service->stop();
    indexer->stop();
}

} // namespace
} // namespace corvane::core
