/*
 * Tests the fetch script and the watch channel over a real ssh server, without the mirror that
 * normally joins them. A small follower stands in for it: it compares each file with its copy,
 * builds append or whole requests, runs them as one batch and stores what the verdicts allow,
 * round after round until nothing is left to ask. It remembers an inode and a flag per file
 * between rounds, so a test must keep using the same follower. The last test lets the watch
 * channel name the changed files before the follower fetches them.
 */
#include "CorvaneCore/Remote/Connection/MachineConnection.h"
#include "CorvaneCore/Remote/Connection/SSHCommandRunner.h"
#include "CorvaneCore/Remote/Mirror/FetchAnswer.h"
#include "CorvaneCore/Remote/Mirror/FetchScript.h"
#include "CorvaneCore/Remote/Mirror/MirrorFiles.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Watch/RemoteWatch.h"
#include "CorvaneCore/Remote/Watch/WatchChannelScript.h"
#include "MirrorEndToEndSupport.h"
#include "Support/SSHServerFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sys/stat.h>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using testing::contents;
using testing::localRunner;
using testing::SSHServer;
using testing::writeFile;

// Needed after each start of the server, so both the set-up and the test that restarts it call
// this.
bool masterStarted(const SSHServer &server) {
    return MachineConnection::startMaster(server.transport(), *localRunner(), 30s).kind ==
           MachineConnection::MasterStart::Kind::up;
}

// Random bytes hardly shrink under compression, so the size of an answer can be foretold from the
// file sizes, which the cut-off test relies on. The seed makes each file repeatable and different
// from the others.
std::string incompressible(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text(size, '\0');
    for (char &c : text) {
        c = static_cast<char>(random());
    }
    return text;
}

// Keeps local copies of files "on the machine" with fetches over the test's sshd, the way the
// mirror stores what it fetched: appends after a matched overlap, whole fetches otherwise.
class CopyFollower {
public:
    CopyFollower(std::shared_ptr<RemoteRunning> runner, std::filesystem::path runtime,
                 std::filesystem::path copies)
        : runner_(std::move(runner)), runtime_(std::move(runtime)), copies_(std::move(copies)) {}

    // A hash of the whole path gives a flat file name, so slashes and spaces in the remote name do
    // not matter.
    std::filesystem::path copyOf(const std::string &remote) const {
        return copies_ / std::to_string(std::hash<std::string>{}(remote));
    }

    // One fetch batch for every file that is not caught up; how many bytes the answer had.
    std::size_t fetchOnce(const std::vector<std::string> &remotes, std::int64_t batch,
                          std::int64_t outputLimit = 1 << 26) {
        std::vector<RemoteFetchRequest> requests;
        for (const std::string &remote : remotes) {
            if (auto request = requestFor(remote, batch)) {
                requests.push_back(*request);
            }
        }
        // Zero means that there was nothing to ask, which is how follow() knows it is done.
        if (requests.empty()) {
            return 0;
        }
        const FetchScript fetch(requests, runtime_.string(), RemoteConnectReport::StatDialect::gnu,
                                RemoteToken::make("CORVANE_FETCH_"));
        // If this throws, no verdict is applied. Copies already emptied for a whole fetch are
        // asked for whole again in the next round.
        const auto result = runner_->run(fetch.script, 30s, outputLimit);
        // Only the chunks found in the answer come back. A file whose chunk was cut off keeps its
        // state and gets a new request next time.
        for (const RemoteFetchChunk &chunk : fetchedChunks(result.output, fetch, "test")) {
            // Path and offset together tie a chunk to the request it answers.
            const auto request = std::find_if(requests.begin(), requests.end(), [&](auto &r) {
                return r.path == chunk.path && r.offset == chunk.offset;
            });
            if (request == requests.end()) {
                continue;
            }
            const RemoteFetchVerdict verdict = request->judge(chunk);
            State &state = states_[chunk.path];
            // The inode is noted only once data has been kept, so it names the file that the copy
            // was taken from. A verdict to fetch whole writes nothing and leaves the work to the
            // next round.
            if (verdict.kind == RemoteFetchVerdict::Kind::keep) {
                MirrorFiles::write(verdict.data, copyOf(chunk.path), verdict.at, true);
                state.inode = request->inode;
            } else if (verdict.kind == RemoteFetchVerdict::Kind::fetchWhole) {
                state.needsWhole = true;
            }
        }
        // The size of the raw answer, not of the bytes kept: a round whose chunk was refused still
        // counts as work, so follow() goes on to the whole fetch.
        return result.output.size();
    }

    void follow(const std::vector<std::string> &remotes, std::int64_t batch) {
        // Several rounds are normal, since a batch can be smaller than the file and a refused
        // append costs a round of its own. The bound turns a copy that never settles into a
        // failure instead of an endless loop.
        for (int round = 0; round < 20; ++round) {
            if (fetchOnce(remotes, batch) == 0) {
                return;
            }
        }
        ADD_FAILURE() << "the copies never caught up";
    }

private:
    // What is remembered of a file between rounds. A file seen for the first time needs a whole
    // fetch.
    struct State {
        std::uint64_t inode = 0;
        bool needsWhole = true;
    };

    // What the watch channel would list for the file, and the request that follows it.
    std::optional<RemoteFetchRequest> requestFor(const std::string &remote, std::int64_t batch) {
        struct stat status {};
        // A file that is not there yields no request, and its copy is left alone.
        if (::stat(remote.c_str(), &status) != 0) {
            return std::nullopt;
        }
        State &state = states_[remote];
        // A copy that does not exist yet reads as empty text, so its size is 0.
        const std::string copy = contents(copyOf(remote));
        const auto copySize = static_cast<std::int64_t>(copy.size());
        // Caught up means the same inode, the same size and no whole fetch pending; contents are
        // not compared here.
        if (state.inode == status.st_ino && !state.needsWhole && copySize == status.st_size) {
            return std::nullopt;
        }
        // An append makes sense only if the copy can be the beginning of this very file. Another
        // inode, a copy longer than the file, such as 48 bytes against 12, or an empty copy rules
        // that out.
        if (state.needsWhole || state.inode != status.st_ino || copySize > status.st_size ||
            copySize == 0) {
            // The flag is cleared before the fetch has succeeded. That loses nothing, because the
            // copy is emptied too, and an empty copy leads back here if the answer never arrives.
            state.needsWhole = false;
            MirrorFiles::write({}, copyOf(remote), 0, true);
            // There are no bytes to fetch and the copy is already empty. Noting the inode makes
            // the next round find the file caught up.
            if (status.st_size == 0) {
                state.inode = status.st_ino;
                return std::nullopt;
            }
            return RemoteFetchRequest::whole(remote, status.st_size, status.st_ino, batch);
        }
        // The end of the copy, up to 64 bytes, goes along as the overlap: a copy of 16 bytes sends
        // all of them, one of 150,000 its last 64. It is never empty here, as empty copies were
        // dealt with above.
        const std::size_t tail = std::min<std::size_t>(copy.size(), 64);
        return RemoteFetchRequest::append(remote, copySize,
                                          bytes::fromText(copy.substr(copy.size() - tail)),
                                          status.st_size, status.st_ino, batch);
    }

    std::shared_ptr<RemoteRunning> runner_;
    std::filesystem::path runtime_;
    std::filesystem::path copies_;
    std::map<std::string, State> states_;
};

// Sets up the server, the runtime folder and a follower whose copies lie beside the machine
// folder, not inside it.
class MirrorFetchEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = SSHServer::start();
        if (!server_->isRunning()) {
            GTEST_SKIP() << server_->skipReason();
        }
        ASSERT_TRUE(masterStarted(*server_));
        machine_ = server_->folder() / "machine";
        std::filesystem::create_directories(machine_ / "run");
        std::filesystem::create_directories(machine_ / "projects");
        runner_ = std::make_shared<SSHCommandRunner>(server_->transport(), localRunner());
        follower_ =
            std::make_unique<CopyFollower>(runner_, machine_ / "run", server_->folder() / "copies");
    }

    // Runs after a skipped or failed set-up too, hence the checks before the server is used.
    void TearDown() override {
        if (server_ && server_->isRunning()) {
            const auto transport = server_->transport();
            Command exit;
            exit.executable = transport.executable;
            exit.arguments = transport.exitArguments();
            exit.inheritsEnvironment = true;
            exit.timeout = 5s;
            // Only a courtesy to the connection: the server stops with the fixture either way,
            // and a loaded machine may take longer than the timeout to answer.
            try {
                localRunner()->run(exit);
            } catch (const std::exception &) {
            }
        }
    }

    std::string remote(const std::string &name) const { return (machine_ / "projects" / name); }

    std::unique_ptr<SSHServer> server_;
    std::filesystem::path machine_;
    std::shared_ptr<SSHCommandRunner> runner_;
    std::unique_ptr<CopyFollower> follower_;
};

TEST_F(MirrorFetchEndToEnd, AppendedTruncatedAndReplacedTranscriptsReachTheCopies) {
    const std::string a = remote("a session.jsonl");
    const std::string b = remote("b.jsonl");
    writeFile(a, "{\"n\":1}\n{\"n\":2}\n", false);
    writeFile(b, "", false);
    // A batch of 5 is smaller than the 16 bytes of the first file, so its copy has to be put
    // together over several rounds. The empty file never leads to a request.
    follower_->follow({a, b}, 5);
    EXPECT_EQ(contents(follower_->copyOf(a)), contents(a));
    EXPECT_EQ(contents(follower_->copyOf(b)), "");

    writeFile(a, "{\"n\":3}\n", true);
    writeFile(b, "{\"first\":true}\n", true);
    // The first file grows from 16 to 24 bytes and is appended to; the second has an empty copy
    // and is fetched whole.
    follower_->follow({a, b}, 1 << 20);
    EXPECT_EQ(contents(follower_->copyOf(a)), contents(a));
    EXPECT_EQ(contents(follower_->copyOf(b)), contents(b));

    // Rewritten in place, longer than before, under the same inode: the overlap gives it away.
    writeFile(a, "{\"rewritten\":1}\n{\"rewritten\":2}\n{\"rewritten\":3}\n", false);
    // The file now has 48 bytes against a copy of 24 under the same inode, so an append is tried
    // first. Its overlap does not match, which sets the flag, and the next round fetches the file
    // whole.
    follower_->follow({a}, 1 << 20);
    EXPECT_EQ(contents(follower_->copyOf(a)), contents(a));

    // Cut shorter, then replaced by a new file under the same name.
    writeFile(a, "{\"short\":1}\n", false);
    follower_->follow({a}, 1 << 20);
    EXPECT_EQ(contents(follower_->copyOf(a)), contents(a));
    writeFile(a + ".new", "{\"replaced\":true}\n{\"more\":1}\n", false);
    // The new file is longer than the 12 bytes copied before, so its size alone would pass for
    // growth; the changed inode is what asks for a whole fetch.
    std::filesystem::rename(a + ".new", a);
    follower_->follow({a}, 1 << 20);
    EXPECT_EQ(contents(follower_->copyOf(a)), contents(a));
    // The fetches must clear away whatever they put into the runtime folder.
    EXPECT_TRUE(std::filesystem::is_empty(machine_ / "run"));
}

TEST_F(MirrorFetchEndToEnd, AFetchCutOffOrLostResumesWithoutLosingOrRepeatingBytes) {
    const std::vector<std::string> files = {remote("x.jsonl"), remote("y.jsonl"),
                                            remote("z.jsonl")};
    for (std::size_t index = 0; index < files.size(); ++index) {
        writeFile(files[index], incompressible(150'000, static_cast<unsigned>(index)), false);
    }
    // The answer stops partway through the second frame: the first is kept, the rest dropped.
    follower_->fetchOnce(files, 1 << 20, 200'000);
    EXPECT_EQ(contents(follower_->copyOf(files[0])), contents(files[0]));
    // Emptied when its request was made and not written since: a frame that is cut short leaves no
    // partial data in the copy.
    EXPECT_EQ(contents(follower_->copyOf(files[1])), "");

    // The computer goes away while lines keep arriving there.
    server_->stop();
    writeFile(files[1], "{\"while\":\"away\"}\n", true);
    // The first file is complete and not asked for again; the requests for the other two fail, and
    // their copies stay empty.
    EXPECT_THROW(follower_->fetchOnce(files, 1 << 20), std::exception);
    ASSERT_TRUE(server_->restart()) << server_->skipReason();
    ASSERT_TRUE(masterStarted(*server_));
    writeFile(files[0], "{\"after\":\"return\"}\n", true);
    // The first file only needs its new line appended, while the others start from nothing. With
    // 100,000 as the batch, files of 150,000 bytes take more than one round.
    follower_->follow(files, 100'000);
    for (const std::string &file : files) {
        EXPECT_EQ(contents(follower_->copyOf(file)), contents(file)) << file;
    }
}

} // namespace
} // namespace corvane::core

namespace corvane::core {
namespace {

// Follows the ticks of a watch channel until they have named every expected file change. The
// bound is time, not a count of ticks: on a loaded machine the channel can hold many ticks made
// before the change, and those name nothing.
bool ticksName(RemoteChannel &channel, RemoteWatchRecordParser &parser,
               std::set<std::pair<std::string, RemoteWatchChange::Kind>> expected) {
    // A steady clock, so that setting the system time cannot stretch or shorten the wait.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!expected.empty() && std::chrono::steady_clock::now() < deadline) {
        const auto chunk = channel.next();
        // The channel has ended, so the changes still expected can no longer come.
        if (!chunk) {
            return false;
        }
        for (const RemoteWatchTick &tick : parser.feed(*chunk)) {
            for (const RemoteWatchChange &change : tick.changes) {
                if (change.section == RemoteWatchSection::file) {
                    // Erasing what is not expected does nothing, so repeated or unrelated changes
                    // do no harm and the order does not matter. The set is a copy belonging to
                    // this call.
                    expected.erase({change.key, change.kind});
                }
            }
        }
    }
    return expected.empty();
}

TEST_F(MirrorFetchEndToEnd, TheWatchChannelSaysWhichTranscriptsToFetch) {
    const std::string a = remote("a.jsonl");
    writeFile(a, "{\"n\":1}\n", false);
    WatchChannelScript::Parameters parameters;
    // Covers transcripts that lie directly in the projects folder, which is where remote() puts
    // them.
    parameters.patterns = {{machine_.string(), "projects", 1, "*.jsonl"}};
    parameters.runtimeFolder = (machine_ / "run").string();
    // Frequent ticks with a full listing at every second one keep the waits for new and removed
    // files short.
    parameters.interval = 0.1;
    parameters.fullListingEvery = 2;
    const WatchChannelScript script(parameters, false, RemoteToken::make("CORVANE_WATCH_"),
                                    WatchProgramTexts::standard());
    auto channel = runner_->open(script.script);
    RemoteWatchRecordParser parser(script.script.startMark);
    // The channel hands over only what followed the start mark.
    parser.feed(bytes::fromText(script.script.startMark + "\n"));
    using Kind = RemoteWatchChange::Kind;

    // The file existed before the channel was opened, and the first listing reports it as set just
    // like a later change.
    ASSERT_TRUE(ticksName(*channel, parser, {{a, Kind::set}}));
    follower_->follow({a}, 1 << 20);
    writeFile(a, "{\"n\":2}\n", true);
    const std::string b = remote("b.jsonl");
    writeFile(b, "{\"b\":1}\n", false);
    // Growth and creation are both reported as set. The same parser is used throughout, as it
    // reads one continuous channel.
    ASSERT_TRUE(ticksName(*channel, parser, {{a, Kind::set}, {b, Kind::set}}));
    follower_->follow({a, b}, 1 << 20);
    EXPECT_EQ(contents(follower_->copyOf(a)), contents(a));
    EXPECT_EQ(contents(follower_->copyOf(b)), contents(b));

    std::filesystem::remove(b);
    EXPECT_TRUE(ticksName(*channel, parser, {{b, Kind::removed}}));
    // Checked at the end, so that it covers every record fed to the parser since the start mark.
    EXPECT_EQ(parser.malformedLines(), 0);
    channel->close();
}

} // namespace
} // namespace corvane::core
