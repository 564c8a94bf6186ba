#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace corvane::ui {

// One running instance per user: the first holds a lock file in the support folder and listens
// on a local socket beside it; a later start asks it to raise its window and quits.
class SingleInstance : public QObject {
public:
    explicit SingleInstance(std::filesystem::path supportFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the instance; false when another holds the lock.
    bool claim();
    // Whether the instance that holds the lock is still running (a stale lock does not count).
    bool anotherIsRunning() const;
    // Asks the running instance to raise its window; false when none answered.
    static bool askToRaise(const std::filesystem::path &supportFolder);

    std::function<void()> onRaiseRequested;

private:
    std::filesystem::path supportFolder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace corvane::ui
