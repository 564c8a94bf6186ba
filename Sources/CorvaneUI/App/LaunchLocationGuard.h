#pragma once

#include "CorvaneUI/App/ApplicationsCopy.h"
#include "CorvaneUI/App/LaunchLocation.h"
#include "CorvaneUI/Kit/AlertSpec.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvane::ui {

// The first step of start-up: a copy that runs from a temporary folder or a read-only mount
// hands over to an instance that is already open, or offers to copy itself into the install
// folder and open that copy. In every such case this process ends.
namespace LaunchLocationGuard {

// What the guard does to the world, given by start-up (and by tests).
struct Ports {
    std::function<LaunchLocation(const std::filesystem::path &bundle)> locate;
    // Whether another instance is still running after the grace period.
    std::function<QCoro::Task<bool>()> otherInstanceStaysOpen;
    std::function<void()> raiseOtherInstance;
    std::function<QCoro::Task<std::optional<int>>(AlertSpec)> ask;
    std::function<std::filesystem::path()> installFolder;
    // Runs ApplicationsCopy::perform off the main thread; throws its failure.
    std::function<QCoro::Task<std::filesystem::path>(ApplicationsCopy::Plan)> perform;
    // Starts the copy as a new instance; throws when it cannot.
    std::function<void(const std::filesystem::path &bundle)> open;
    std::function<void()> terminate;
};

// True when start-up may go on; false when this process is ending.
QCoro::Task<bool> settle(std::filesystem::path bundle, Ports ports);

AlertSpec secondInstanceAlert(LaunchLocation location);
AlertSpec misplacedAlert(LaunchLocation location, const ApplicationsCopy::Plan &plan,
                         const std::string &folderName);
AlertSpec copyFailedAlert(const std::string &error, const std::string &folderName);
AlertSpec openFailedAlert(const std::string &error, const std::string &folderName);

} // namespace LaunchLocationGuard
} // namespace corvane::ui
