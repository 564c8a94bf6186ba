#pragma once

#include "CorvaneUI/App/LaunchLocationGuard.h"
#include "CorvaneUI/Kit/MainTask.h"

#include <chrono>
#include <filesystem>
#include <functional>

namespace corvane::ui::LaunchLocationPorts {

// What the guard's ports on this desktop are made from. The alert and the quit belong to the
// application's windows, so they are given; the rest is the system's.
struct Needs {
    // The running program's folder (ApplicationsCopy's bundle).
    std::filesystem::path bundle;
    std::filesystem::path home;
    // Where the single-instance lock of a running instance is.
    std::filesystem::path supportFolder;
    std::function<QCoro::Task<std::optional<int>>(AlertSpec)> ask;
    // Ends the application the way its quit does.
    std::function<void()> terminate;
    // Paces the look for another instance; without one, none is looked for.
    Sleeper *sleeper = nullptr;
    // Alive while the application is: once it ends, the guard waits for nothing more and asks
    // nothing.
    Token token;
};

// How long an instance found running may take to end before it counts as open, and how often
// it is looked at meanwhile: one that is just quitting is not handed over to.
inline constexpr std::chrono::seconds otherInstanceGrace{5};
inline constexpr std::chrono::milliseconds otherInstancePoll{200};

// The guard's ports on Linux: the location of the program's folder; another instance through the
// single-instance lock, raised through its socket; the install folder of "/usr/local" or the
// home; the copy made on a thread of its own with the older copy sent to the trash and the
// launchers linked; the copy's program started as a process of its own.
LaunchLocationGuard::Ports standard(Needs needs);
// Start-up's first step over those ports: the guard settling the bundle.
std::function<QCoro::Task<bool>()> settler(Needs needs);

// Whether another instance keeps running through the grace period. None found answers false at
// once; one that ends within the grace answers false when it is gone; one that keeps running
// answers true once the grace has passed. An ended token answers false.
QCoro::Task<bool>
otherInstanceStaysOpen(std::function<bool()> isRunning, Sleeper &sleeper, Token token,
                       std::function<std::chrono::steady_clock::time_point()> now);

// Starts the program of the copy at `bundle` as a process of its own, not a child that ends with
// this one; throws with the system's reason when it cannot.
void startDetached(const std::filesystem::path &bundle, const std::filesystem::path &workingFolder);

} // namespace corvane::ui::LaunchLocationPorts
