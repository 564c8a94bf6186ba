#pragma once

#include "CorvaneCore/Files/ProjectFileSystem.h"

#include "model/MachineID.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane::ui {

class Background;
class Sleeper;

// How editor buffers reach the files they show: this computer's file system, the lookup of
// another computer's one, and where their blocking calls and waits run. A plain value shared by
// the file services, the buffer store and every buffer. Main thread.
struct FileSystems {
    using FileSystem = std::shared_ptr<core::ProjectFileSystem>;
    // Another computer's file system; none when it has none now (not connected, say).
    using Remote = std::function<QCoro::Task<FileSystem>(MachineID machine)>;

    // This computer's files; always present.
    FileSystem local;
    // None: no other computer is ever reached.
    Remote remote;
    // False where this computer's files have no watcher: its open files are then never watched.
    bool watchesLocal = true;
    // Runs the file systems' blocking calls off the main thread; required.
    Background *background = nullptr;
    // The debounces and cue timers of buffers; required.
    Sleeper *sleeper = nullptr;

    // The file system of a computer, this one for none.
    QCoro::Task<FileSystem> fileSystem(std::optional<MachineID> machine) const;
};

// The plain clause naming an error's cause, to be embedded in a sentence: no capital at the start,
// no full stop at the end.
std::string underlyingText(const std::exception &error);

} // namespace corvane::ui
