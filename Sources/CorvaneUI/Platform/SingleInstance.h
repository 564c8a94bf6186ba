#pragma once

#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace corvane::ui {

// One running instance per user: the first holds a lock file in the support folder and listens
// on a local socket beside it; a later start asks it to raise its window and quits. An instance
// whose quit has begun says so instead, and keeps the later start's connection open until it has
// let go of the lock, so that the later start can wait for it and become the instance.
class SingleInstance : public QObject {
public:
    // A later start's request to the instance that holds the lock. Usable on any one thread
    // without an event loop: every wait blocks.
    class RaiseRequest {
    public:
        enum class Answer {
            // The instance brought its window forward.
            raised,
            // The instance is quitting; waitForQuit() waits for it to let go of the lock.
            quitting,
            // No instance listens, or it did not answer in time.
            none,
        };

        // Connects and asks.
        explicit RaiseRequest(const std::filesystem::path &supportFolder);
        ~RaiseRequest();
        RaiseRequest(const RaiseRequest &) = delete;
        RaiseRequest &operator=(const RaiseRequest &) = delete;

        // The instance's answer, waited for up to `patience`.
        Answer answer(std::chrono::milliseconds patience);
        // After a `quitting` answer: whether the instance let go of the lock within `patience`
        // (it closes the connection once it has).
        bool waitForQuit(std::chrono::milliseconds patience);

    private:
        std::unique_ptr<QLocalSocket> socket_;
        bool asked_ = false;
    };

    explicit SingleInstance(std::filesystem::path supportFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        // This process is now the instance.
        claimed,
        // Another process holds the lock.
        heldByAnother,
        // No lock can be made: the support folder cannot be made or written to (see failure()).
        impossible,
    };
    Claim claim();
    // Why the lock could not be made, once claim() answered `impossible`.
    std::error_code failure() const { return failure_; }
    // Whether the instance that holds the lock is still running (a stale lock does not count).
    bool anotherIsRunning() const;
    // Asks the running instance to raise its window; false when it did not (none answered, or
    // it is quitting).
    static bool askToRaise(const std::filesystem::path &supportFolder);
    // The quit has been decided: from now on a request to raise is answered with the quit, and
    // its connection held until the lock is let go, when this object goes.
    void quitting();

    std::function<void()> onRaiseRequested;

private:
    std::filesystem::path supportFolder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::error_code failure_;
    bool quitting_ = false;
};

} // namespace corvane::ui
