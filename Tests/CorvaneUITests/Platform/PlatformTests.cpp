#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/Appearance.h"
#include "CorvaneUI/Platform/LauncherBadge.h"
#include "CorvaneUI/Platform/SingleInstance.h"
#include "CorvaneUI/Platform/SystemOpener.h"
#include "CorvaneUI/Platform/Trash.h"

#include "Support/ScopedUmask.h"
#include "Support/UnwritableFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <thread>

namespace corvane::ui {
namespace {

namespace fs = std::filesystem;

TEST(SystemOpener, OpensLinksAndTextButOnlyRevealsWhatCouldRun) {
    QTemporaryDir folder;
    const fs::path base = folder.path().toStdString();
    std::ofstream(base / "notes.md") << "# notes";
    std::ofstream(base / "run.sh") << "#!/bin/sh\necho hi\n";
    std::ofstream(base / "tool") << "binary";
    fs::permissions(base / "tool", fs::perms::owner_exec, fs::perm_options::add);
    std::ofstream(base / "app.desktop") << "[Desktop Entry]\n";
    fs::create_directories(base / "folder");

    using O = SystemOpener;
    const std::pair<std::string, O::Action> cases[] = {
        {"https://example.org/a b", O::OpenExternally{"https://example.org/a%20b"}},
        {"mailto:someone@example.org", O::OpenExternally{"mailto:someone@example.org"}},
        {(base / "notes.md").string(), O::OpenInEditor{base / "notes.md"}},
        {"file://" + (base / "notes.md").string(), O::OpenInEditor{base / "notes.md"}},
        {(base / "run.sh").string(), O::Reveal{base / "run.sh"}},
        {(base / "tool").string(), O::Reveal{base / "tool"}},
        {(base / "app.desktop").string(), O::Reveal{base / "app.desktop"}},
        {(base / "folder").string(), O::Reveal{base / "folder"}},
        {"javascript:alert(1)", O::Refuse{}},
        {"ssh://host/x", O::Refuse{}},
        {"relative/path", O::Refuse{}},
    };
    for (const auto &[link, expected] : cases)
        EXPECT_EQ(SystemOpener::decide(link), expected) << link;
}

TEST(Trash, AMoveThatCannotBeMadeFailsAndDeletesNothing) {
    EXPECT_THROW(Trash::move("/nonexistent/corvane-test-item"), Trash::Failure);
}

TEST(Trash, OnlyTheFilesFolderOfARealTrashCounts) {
    const fs::path data = "/home/u/.local/share";
    const std::pair<fs::path, bool> cases[] = {
        {"/home/u/.local/share/Trash/files/a b", true},
        {"/media/disk/.Trash-1000/files/x", true},
        {"/media/disk/.Trash/1000/files/x", true},
        {"/media/disk/.Trash-1001/files/x", false},
        {"/media/disk/.Trash/1001/files/x", false},
        {"/work/files/x", false},
        {"/home/u/.local/share/Trash/info/x", false},
        {"/home/u/.local/share/Trash/files/sub/x", false},
    };
    for (const auto &[place, expected] : cases)
        EXPECT_EQ(Trash::isTrashLocation(place, data, 1000), expected) << place;
}

// A home of the test's own without a data folder, entered for the life of the value, with
// the current folder elsewhere so that a trash filed under it shows.
struct HomeWithoutData {
    QTemporaryDir home, work;
    fs::path base{home.path().toStdString()};
    fs::path workFolder{work.path().toStdString()};
    QByteArray oldHome = qgetenv("HOME"), oldData = qgetenv("XDG_DATA_HOME");
    bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    fs::path oldFolder = fs::current_path();

    HomeWithoutData() {
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_DATA_HOME");
        fs::current_path(workFolder);
    }
    ~HomeWithoutData() {
        fs::current_path(oldFolder);
        qputenv("HOME", oldHome);
        if (hadData)
            qputenv("XDG_DATA_HOME", oldData);
        // Byte for byte: the temporary folder's own removal reads names as text and leaves
        // those that are not UTF-8 behind.
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};

std::optional<fs::path> trashed(const fs::path &item) {
    try {
        return Trash::move(item);
    } catch (const Trash::Failure &) {
        return std::nullopt;
    }
}

// With no data folder under the home, the item must still reach the home trash, never a
// "files" folder under the current folder.
TEST(Trash, AHomeWithoutADataFolderStillGetsItsTrash) {
    HomeWithoutData f;
    const fs::path item = f.base / "a $(x) 'q'";
    std::ofstream(item) << "kept";
    const std::optional<fs::path> place = trashed(item);
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->parent_path(), f.base / ".local/share/Trash/files");
    EXPECT_TRUE(fs::exists(*place));
    EXPECT_FALSE(fs::exists(item));
    EXPECT_FALSE(fs::exists(f.workFolder / "files"));
}

// A name that is not UTF-8 reaches the trash byte for byte, and its information file gives
// the path to restore it to, every byte of it.
TEST(Trash, ANameThatIsNotUtf8IsTrashedAsItIs) {
    HomeWithoutData f;
    const fs::path item = f.base / "bad\xff\xfe.txt";
    std::ofstream(item) << "kept";
    const std::optional<fs::path> place = trashed(item);
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->native(), (f.base / ".local/share/Trash/files/bad\xff\xfe.txt").native());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(std::ifstream(*place).rdbuf()), {}),
              "kept");
    EXPECT_FALSE(fs::exists(item));
    const fs::path info = f.base / ".local/share/Trash/info/bad\xff\xfe.txt.trashinfo";
    const std::string described(std::istreambuf_iterator<char>(std::ifstream(info).rdbuf()), {});
    EXPECT_NE(described.find("Path=" + f.base.native() + "/bad%FF%FE.txt\n"), std::string::npos)
        << described;

    // A second item of that name takes another name beside it.
    std::ofstream(item) << "again";
    const std::optional<fs::path> second = trashed(item);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, *place);
    EXPECT_TRUE(fs::exists(*place));
}

// When the home trash cannot be made at all, the item stays where it was and the move fails.
TEST(Trash, AnItemThatMissesTheTrashIsPutBack) {
    HomeWithoutData f;
    std::ofstream(f.base / ".local") << "not a folder";
    const fs::path item = f.base / "-n\\nname";
    std::ofstream(item) << "kept";
    EXPECT_EQ(trashed(item), std::nullopt);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(std::ifstream(item).rdbuf()), {}), "kept");
    EXPECT_FALSE(fs::exists(f.workFolder / "files" / item.filename()));
}

TEST(LauncherBadge, CarriesTheCountToTheDockAndTheTitles) {
    std::vector<std::optional<std::string>> titles;
    LauncherBadge badge([&](const std::optional<std::string> &label) { titles.push_back(label); });
    badge.setBadgeLabel("3");
    badge.setBadgeLabel(std::nullopt);
    EXPECT_EQ(titles, (std::vector<std::optional<std::string>>{"3", std::nullopt}));
    EXPECT_EQ(badge.badgeLabel(), std::nullopt);
    EXPECT_EQ(LauncherBadge::properties("3").value("count").toLongLong(), 3);
    EXPECT_TRUE(LauncherBadge::properties("3").value("count-visible").toBool());
    EXPECT_FALSE(LauncherBadge::properties(std::nullopt).value("count-visible").toBool());
    // The count names waiting sessions, after the session's title and its project.
    EXPECT_EQ(LauncherBadge::title("Corvane", "2"), "Corvane (2 sessions waiting)");
    EXPECT_EQ(LauncherBadge::title("Codex session — proj", "1"),
              "Codex session — proj (1 session waiting)");
    EXPECT_EQ(LauncherBadge::title("Corvane", std::nullopt), "Corvane");
}

TEST(Appearance, ThePortalsPreferenceWinsOverThePalette) {
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    EXPECT_TRUE(Appearance::isDark(1u, light));
    EXPECT_FALSE(Appearance::isDark(2u, dark));
    EXPECT_TRUE(Appearance::isDark(0u, dark));
    EXPECT_FALSE(Appearance::isDark(std::nullopt, light));
}

// The later start asks from a thread of its own, as another process would, while the first
// instance answers on the main thread's loop.
TEST(SingleInstance, ALaterStartRaisesTheFirstOrWaitsForItsQuitAndThenBecomesTheInstance) {
    using Request = SingleInstance::RaiseRequest;
    struct Case {
        const char *name;
        bool firstIsQuitting;
        Request::Answer answer;
        int raised;
    };
    const Case cases[] = {
        {"running", false, Request::Answer::raised, 1},
        {"quitting", true, Request::Answer::quitting, 0},
    };
    for (const Case &c : cases) {
        QTemporaryDir folder;
        const fs::path support = fs::path(folder.path().toStdString()) / "Corvane";
        auto first = std::make_unique<SingleInstance>(support);
        ASSERT_EQ(first->claim(), SingleInstance::Claim::claimed) << c.name;
        int raised = 0;
        first->onRaiseRequested = [&] { ++raised; };
        if (c.firstIsQuitting)
            first->quitting();

        SingleInstance second(support);
        EXPECT_EQ(second.claim(), SingleInstance::Claim::heldByAnother) << c.name;
        EXPECT_TRUE(second.anotherIsRunning()) << c.name;

        std::atomic<bool> answered = false;
        std::atomic<bool> done = false;
        Request::Answer answer = Request::Answer::none;
        bool quitSeen = false;
        std::thread asker([&] {
            Request request(support);
            answer = request.answer(std::chrono::seconds(20));
            answered = true;
            if (answer == Request::Answer::quitting)
                quitSeen = request.waitForQuit(std::chrono::seconds(20));
            done = true;
        });
        const auto runLoopUntil = [](const std::atomic<bool> &flag) {
            const QDeadlineTimer cap(20000);
            while (!flag && !cap.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        };
        runLoopUntil(answered);
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(raised, c.raised) << c.name;
        if (c.firstIsQuitting) {
            // Still waiting: the quitting instance holds the connection while it holds the lock.
            EXPECT_FALSE(done) << c.name;
            first.reset();
        }
        runLoopUntil(done);
        asker.join();
        if (c.firstIsQuitting) {
            EXPECT_TRUE(quitSeen) << c.name;
            EXPECT_EQ(second.claim(), SingleInstance::Claim::claimed) << c.name;
        }
    }
}

// The lock is the user's alone whatever the umask, and so is one taken over from an instance that
// died holding it.
TEST(SingleInstance, TheLockIsTheUsersAloneWhateverTheUmask) {
    QTemporaryDir folder;
    const fs::path support = fs::path(folder.path().toStdString()) / "Corvane";
    const fs::path lock = support / "instance.lock";
    const corvane::testing::ScopedUmask everyone(0);
    {
        SingleInstance first(support);
        ASSERT_EQ(first.claim(), SingleInstance::Claim::claimed);
        EXPECT_EQ(corvane::testing::permissionsOf(lock), 0600u);
    }
    // What an instance that died holding the lock leaves: a lock naming no live process.
    std::ofstream(lock) << "999999999\ncorvane\n\n";
    ASSERT_EQ(::chmod(lock.c_str(), 0666), 0);
    SingleInstance after(support);
    ASSERT_EQ(after.claim(), SingleInstance::Claim::claimed);
    EXPECT_EQ(corvane::testing::permissionsOf(lock), 0600u);
}

TEST(SingleInstance, NobodyAnswersWithoutARunningInstance) {
    QTemporaryDir folder;
    const fs::path support = fs::path(folder.path().toStdString()) / "Corvane";
    SingleInstance alone(support);
    EXPECT_FALSE(alone.anotherIsRunning());
    EXPECT_FALSE(SingleInstance::askToRaise(support));
}

// A start that can make no lock is not told that another instance runs: it is told why.
TEST(SingleInstance, AFolderThatCannotBeMadeOrWrittenIsNoRunningInstance) {
    QTemporaryDir folder;
    const fs::path base = folder.path().toStdString();
    std::ofstream(base / "data") << "a file where the data folder's parent should be";
    SingleInstance blocked(base / "data" / "Corvane");
    EXPECT_EQ(blocked.claim(), SingleInstance::Claim::impossible);
    EXPECT_EQ(blocked.failure(), std::errc::not_a_directory);
    EXPECT_FALSE(blocked.anotherIsRunning());

    const fs::path locked = base / "Corvane";
    fs::create_directories(locked);
    corvane::testing::UnwritableFile unwritable(locked);
    if (!unwritable.held())
        GTEST_SKIP() << "writing could not be taken away from this process";
    SingleInstance refused(locked);
    EXPECT_EQ(refused.claim(), SingleInstance::Claim::impossible);
    // Its mode for a user; the immutable attribute for the superuser.
    const int cause = refused.failure().value();
    EXPECT_TRUE(cause == EACCES || cause == EPERM) << refused.failure().message();
    EXPECT_FALSE(refused.anotherIsRunning());
    EXPECT_TRUE(fs::is_empty(locked));
}

} // namespace
} // namespace corvane::ui
