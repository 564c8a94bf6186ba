#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

class QLocalServer;
class QLockFile;

namespace corvane::ui {

// One running instance per user: the first holds a lock file in the support folder and listens
// on a local socket beside it; a later start asks it to raise its window and quits.
class SingleInstance : public QObject {
public:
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
    // Asks the running instance to raise its window; false when none answered.
    static bool askToRaise(const std::filesystem::path &supportFolder);

    std::function<void()> onRaiseRequested;

private:
    std::filesystem::path supportFolder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::error_code failure_;
};

} // namespace corvane::ui
