#include "StartedApplication.h"

#include "Support/Eventually.h"

#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneUI/App/IndexStatus.h"
#include "CorvaneUI/Kit/DetachedTasks.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;

// Reads of the store that the test holds open until it lets them go, or until the store has
// gone, which a quit must never let happen under a read.
struct HeldReads {
    std::weak_ptr<const core::SQLiteSessionStore> alive;
    std::atomic<bool> letGo = false;
    std::atomic<int> holding = 0;
    std::atomic<int> asked = 0;
    std::mutex lock;
    // How each read ended: the error's code, or 0 for none; and whether the store had gone.
    std::vector<int> codes;
    int endedAfterTheStore = 0;

    // A read that goes on until it is broken off, let go, or the store goes; through a plain
    // pointer to the store, as the list's tiers read its activity on the pool.
    void read(const core::SQLiteSessionStore *store, bool holds) {
        ++asked;
        int code = 0;
        try {
            store->database().writer.read([&](core::SQLiteConnection &db) {
                if (!holds)
                    return db.fetchValue<std::int64_t>("SELECT count(*) FROM sessions");
                bool counted = false;
                db.registerFunction("held", 0, false, [&](std::span<const core::DatabaseValue>) {
                    if (!counted) {
                        counted = true;
                        ++holding;
                    }
                    std::this_thread::sleep_for(1ms);
                    return core::DatabaseValue(std::int64_t(!letGo && !alive.expired()));
                });
                return db.fetchValue<std::int64_t>(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE held()) "
                    "SELECT count(*) FROM n");
            });
        } catch (const core::DatabaseError &error) {
            code = error.code();
        }
        std::lock_guard guard(lock);
        codes.push_back(code);
        if (alive.expired())
            ++endedAfterTheStore;
    }
};

// The quit lets go of the core's services, the store's last owner among them, while jobs on the
// pool may still read the store through plain pointers. Every read under way there, on other
// threads, and waiting for a reader, ends with an error before the store goes; a read after the
// quit fails with that error as well.
TEST(QuitOrder, ReadsUnderWayOrWaitingForAReaderEndBeforeTheStoreGoes) {
    testing::StartedApplication app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor([&] { return app.startUp().indexStatus().hasSettled(); }));
    auto reads = std::make_shared<HeldReads>();
    const core::SQLiteSessionStore *store = app.startUp().services()->store().get();
    reads->alive = app.startUp().services()->store();
    // Keeps the pool's shared state, not the store, past the quit: a read after it can be tried,
    // and a read that outlived the store does not reach freed memory.
    const core::DatabasePool pool = store->database().writer;

    // Two held on the pool and three on threads of their own take every reader (five); two more
    // on the pool wait for one.
    const int readers = 5;
    QThreadPool &jobs = app.scenes->background()->pool();
    for (int job = 0; job < 2; ++job)
        jobs.start([reads, store] { reads->read(store, true); });
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < readers - 2; ++thread)
        threads.emplace_back([reads, store] { reads->read(store, true); });
    ASSERT_TRUE(app.waitFor([&] { return reads->holding == readers; }, 30'000));
    for (int job = 0; job < 2; ++job)
        jobs.start([reads, store] { reads->read(store, false); });
    ASSERT_TRUE(app.waitFor([&] { return reads->asked == readers + 2; }, 30'000));

    // The quit, as `main` makes it once the loop has ended: the scenes go, the pool is closed,
    // the tasks that return after them run out, and the pool waits for its jobs as it goes.
    std::shared_ptr<Background> background = app.scenes->background();
    for (MainWindow *window : app.scenes->windows())
        window->hide();
    app.scenes.reset();
    background->close();
    endDetachedTasks(10s);
    reads->letGo = true;
    background.reset();
    threads.clear();

    std::lock_guard guard(reads->lock);
    EXPECT_EQ(reads->endedAfterTheStore, 0) << "reads ran on after the store had gone";
    EXPECT_EQ(reads->codes, std::vector<int>(readers + 2, SQLITE_INTERRUPT));
    EXPECT_THROW(pool.read([](core::SQLiteConnection &db) {
        return db.fetchValue<std::int64_t>("SELECT count(*) FROM sessions");
    }),
                 core::DatabaseError);
}

// Whether the process runs (a zombie has ended) with exactly these arguments, NUL-separated as
// /proc shows them.
bool runs(pid_t pid, const std::string &arguments) {
    const std::filesystem::path entry = "/proc/" + std::to_string(pid);
    std::ifstream file(entry / "cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(file)), {});
    std::ifstream stat(entry / "stat");
    std::string number, command, state;
    stat >> number >> command >> state;
    return line == arguments && !state.empty() && state != "Z";
}

// The quit comes while the agent's version run still waits for its answer: the run is ended
// with the quit, not left to its own time limit (`probeTimeout`, 20 s) on the pool the program's
// end waits for. The run is known by the pid it writes, not by its arguments, which another
// test's program may share.
TEST(QuitOrder, TheAgentsProbeEndsWithTheQuit) {
    testing::StartedApplication app;
    const auto program = app.root / "bin" / "claude";
    const auto pidFile = app.root / "version-run.pid";
    std::filesystem::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\n"
                              "case \"$1\" in\n"
                              "  --version) echo $$ > '" << pidFile.string() << "'; exec sleep 600 ;;\n"
                              "  *) echo 'Usage: claude [options]' ;;\n"
                              "esac\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    app.defaults.setString("Executable.claude", program.string());
    app.begin();
    const std::string asked = std::string("sleep") + '\0' + "600" + '\0';
    pid_t probe = 0;
    ASSERT_TRUE(app.waitFor([&] {
        std::ifstream(pidFile) >> probe;
        return probe > 0 && runs(probe, asked);
    }));

    std::shared_ptr<Background> background = app.scenes->background();
    for (MainWindow *window : app.scenes->windows())
        window->hide();
    app.scenes.reset();
    background->close();
    endDetachedTasks(5s);
    EXPECT_TRUE(corvane::testing::eventually([&] { return !runs(probe, asked); }, 10s))
        << "the version run outlived the quit";
    background.reset();
}

} // namespace
} // namespace corvane::ui
