#pragma once

#include "Files/FakeMachineFiles.h"

#include "CorvaneUI/Files/Buffers/BufferStore.h"
#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "Support/ManualSleeper.h"

#include "CorvaneCore/Files/LocalProjectFileSystem.h"

#include "Support/ManualClock.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvane::ui::testing {

// File services over a temporary folder of this computer and, for tests that want one, a
// computer whose files the test lays out. Waits run on a manual clock; file system calls on a
// real pool, which `run` and `until` wait for.
struct FileServicesFixture {
    // Without `watchesLocal` no watch follows a folder of this computer: a buffer's folder is
    // still filed, so the hints a test gives reach its buffers, and no watch's first look does.
    explicit FileServicesFixture(bool watchesLocal = true) : watchesLocal(watchesLocal) {}

    bool watchesLocal;
    QTemporaryDir folder;
    std::filesystem::path root{folder.path().toStdString()};
    Background background{2};
    ManualClock clock;
    ManualSleeper sleeper{clock};
    std::shared_ptr<core::LocalProjectFileSystem> local =
        std::make_shared<core::LocalProjectFileSystem>(
            nullptr, nullptr, std::vector<std::filesystem::path>{root / "agent"}, root, true);
    // The computers that answer, by their id's text.
    std::map<std::string, std::shared_ptr<core::ProjectFileSystem>> remotes;
    FileSystems fileSystems = makeFileSystems();
    FileServices services{fileSystems, nullptr, 12};

    FileSystems makeFileSystems() {
        FileSystems systems;
        systems.local = local;
        systems.watchesLocal = watchesLocal;
        systems.background = &background;
        systems.sleeper = &sleeper;
        systems.remote = [this](MachineID machine) -> QCoro::Task<FileSystems::FileSystem> {
            return answer(remotes, machine);
        };
        return systems;
    }
    static QCoro::Task<FileSystems::FileSystem>
    answer(std::map<std::string, std::shared_ptr<core::ProjectFileSystem>> &remotes,
           MachineID machine) {
        auto found = remotes.find(machine.rawValue());
        co_return found == remotes.end() ? FileSystems::FileSystem() : found->second;
    }

    // The buffers go first, which ends their waits, so that no task outlives the test.
    ~FileServicesFixture() {
        std::vector<BufferStore::Buffer> open;
        for (const auto &[key, buffer] : store().buffers())
            open.push_back(buffer);
        for (const auto &buffer : open)
            store().forget(buffer);
        open.clear();
        settle();
    }

    BufferStore &store() { return services.buffers(); }

    std::filesystem::path write(const std::string &name, const std::string &bytes) {
        const std::filesystem::path path = root / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string contents(const std::filesystem::path &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Lets the pool and the loop run until neither has anything left.
    void settle() {
        for (int round = 0; round < 20; ++round) {
            background.pool().waitForDone();
            EventLoop::drain();
        }
    }

    template <class Predicate> static bool until(Predicate done) {
        // Generous: only a failing test waits it out, and a loaded machine is slow.
        return QTest::qWaitFor(
            [&] {
                EventLoop::drain();
                return done();
            },
            30'000);
    }
    // Runs a task to its end, turning the loop meanwhile.
    template <class T> static T run(QCoro::Task<T> task) {
        std::optional<T> result;
        bool finished = false;
        detach(collect(std::move(task), result, finished), "test task");
        EXPECT_TRUE(until([&] { return finished; }));
        return std::move(*result);
    }
    static void run(QCoro::Task<> task) {
        bool finished = false;
        detach(finish(std::move(task), finished), "test task");
        EXPECT_TRUE(until([&] { return finished; }));
    }
    template <class T>
    static QCoro::Task<> collect(QCoro::Task<T> task, std::optional<T> &result, bool &finished) {
        result.emplace(co_await std::move(task));
        finished = true;
    }
    static QCoro::Task<> finish(QCoro::Task<> task, bool &finished) {
        co_await std::move(task);
        finished = true;
    }

    // An edit typed at the end of the buffer's text.
    static void typeAtEnd(EditorBuffer &buffer, const std::string &text) {
        QTextCursor cursor(&buffer.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QString::fromStdString(text));
    }

    // Opens a file of this computer into a buffer held by a fresh holder.
    BufferStore::Buffer open(const std::filesystem::path &path, Uuid holder = Uuid::random()) {
        BufferStore::OpenedFile opened = run(store().open(path, holder, std::nullopt));
        const BufferStore::Buffer *buffer = opened.buffer();
        return buffer ? *buffer : nullptr;
    }
};

} // namespace corvane::ui::testing
