#pragma once

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/App/FirstStop.h"
#include "CorvaneUI/App/IndexStatus.h"
#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WindowPeers.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "Support/ManualSleeper.h"

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include "Support/ManualClock.h"
#include "model/Bytes.h"
#include "model/Json.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace corvane::ui::testing {

// A registry stand-in: answers whether the application terminates.
struct FakePeers : WindowPeers {
    bool terminating = false;
    bool isTerminating() const override { return terminating; }
    AppModel *modelShowing(const SessionKey &) const override { return nullptr; }
    std::vector<AppModel *> modelsInOrder() const override { return {}; }
};

// Window models over a real store on an in-memory database, with a clock and sleeper the test
// moves and a real pool for the store calls.
struct WindowFixture {
    QTemporaryDir folder;
    core::CorvaneDatabase database = core::CorvaneDatabase::inMemory();
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(date::fromSecondsSinceReferenceDate(800'000'000));
    core::SQLiteSessionStore store{database, clock};
    ManualSleeper sleeper{*clock};
    Background background{2};
    IndexStatus indexStatus;
    WelcomeState welcome{nullptr};
    FirstStop firstStop{nullptr};
    OpenSessions openSessions;
    FakePeers peers;

    // The windows a test made are gone by now (declared after the fixture), but their tasks end
    // only on the next turn of the loop: let them, while the sleeper and the pool they use live.
    ~WindowFixture() { settle(); }

    WindowContext context() {
        WindowContext context;
        context.store = &store;
        context.clock = clock.get();
        context.sleeper = &sleeper;
        context.background = &background;
        context.indexStatus = &indexStatus;
        context.welcome = &welcome;
        context.firstStop = &firstStop;
        context.openSessions = &openSessions;
        return context;
    }

    std::unique_ptr<AppModel> makeWindow(const WindowID &id = WindowID::primary()) {
        auto model = std::make_unique<AppModel>(id, context());
        model->setWindows(&peers);
        return model;
    }

    // Starts the window and lets its restore run to its end.
    std::unique_ptr<AppModel> restoredWindow(const WindowID &id = WindowID::primary()) {
        auto model = makeWindow(id);
        model->start();
        settle();
        return model;
    }

    // Lets the pool's store calls finish and their continuations run.
    void settle() {
        for (int round = 0; round < 6; ++round) {
            background.pool().waitForDone();
            EventLoop::drain();
        }
    }

    // The store's list observation delivers from a thread of its own: wait for what it brings.
    template <class Predicate> bool waitFor(Predicate done) {
        // Generous: only a failing test waits it out, and a loaded machine is slow.
        return QTest::qWaitFor(
            [&] {
                settle();
                return done();
            },
            30'000);
    }

    void advance(std::chrono::milliseconds by) {
        settle();
        sleeper.advance(by);
        settle();
    }

    std::optional<std::string> saved(const std::string &key) {
        auto bytes = store.uiState(key);
        if (!bytes)
            return std::nullopt;
        return bytes::toText(*bytes);
    }

    std::optional<WindowState> savedState(const std::string &key) {
        auto text = saved(key);
        if (!text)
            return std::nullopt;
        return WindowState::fromJson(json::parse(*text));
    }

    void putSaved(const std::string &key, const std::string &text) {
        store.setUIState(bytes::fromText(text), key);
    }

    // A session row of the index on this computer; `created` orders the pinned query.
    void addSession(const std::string &key, const std::string &created,
                    const std::optional<std::string> &conversation = std::nullopt,
                    bool pinned = false) {
        database.writer.write([&](core::SQLiteConnection &db) {
            db.execute("INSERT INTO sessions (session_key, provider, cwd, created_at, "
                       "last_activity_at, first_query, origin, availability, conversation_id) "
                       "VALUES (?, 'claude', '/work/app', ?, ?, 'hello', 'interactive', 'ok', ?)",
                       key, created, created, conversation);
            return 0;
        });
        if (pinned)
            store.setPinned(true, *SessionKey::fromRawValue(key));
    }

    // An indexed session whose project folder the switcher lists as a folder with sessions,
    // found by its folder's name as the index finds it.
    void addSessionInProject(const std::string &key, const std::string &folder) {
        const std::string name = std::filesystem::path(folder).filename().string();
        database.writer.write([&](core::SQLiteConnection &db) {
            db.execute("INSERT INTO projects (machine, path, name, missing) VALUES ('', ?, ?, 0)",
                       folder, name);
            db.execute("INSERT INTO sessions (session_key, provider, cwd, created_at, "
                       "last_activity_at, first_query, origin, availability, machine, "
                       "project_id) VALUES (?, 'claude', ?, '2026-12-16 09:00:00.000', "
                       "'2026-12-16 09:00:00.000', 'hello', 'interactive', 'ok', '', "
                       "(SELECT id FROM projects WHERE machine = '' AND path = ?))",
                       key, folder, folder);
            db.execute("INSERT INTO meta_fts (rowid, display_name, project_name, project_path, "
                       "repo_name, branch, cwd) SELECT id, 'hello', ?, ?, '', '', ? FROM sessions "
                       "WHERE session_key = ?",
                       name, folder, folder, key);
            return 0;
        });
    }

    // A transient database failure of the UI-state table: its rows stay intact meanwhile.
    void breakUIState() { execute("ALTER TABLE ui_state RENAME TO ui_state_away"); }
    void mendUIState() { execute("ALTER TABLE ui_state_away RENAME TO ui_state"); }

private:
    void execute(const std::string &sql) {
        database.writer.write([&](core::SQLiteConnection &db) {
            db.execute(sql);
            return 0;
        });
    }
};

} // namespace corvane::ui::testing
