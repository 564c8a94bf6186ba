/*
 * Connects the launch guard to the real system: processes, the single-instance lock, the trash and
 * a background thread. standard captures what each port needs by value, and settler binds the
 * finished ports to the bundle for start-up to call. Ports that wait, ask or quit consult the
 * token, so they do nothing further once the application is going away. The Sleeper is held by
 * pointer and must outlive the tasks that use it.
 */
#include "CorvaneUI/App/LaunchLocationPorts.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Platform/SingleInstance.h"
#include "CorvaneUI/Platform/Trash.h"

#include "model/Log.h"

#include <QProcess>

#include <memory>
#include <stdexcept>

namespace corvane::ui {

namespace fs = std::filesystem;

namespace {

// The copy, on a pool of its own that lives with this task: it may take seconds, and may still
// run when the application's windows and their pool are gone.
QCoro::Task<fs::path> copiedOffMain(ApplicationsCopy::Plan plan, fs::path running) {
    // Held in the coroutine's frame, so the pool exists until the awaited copy has finished.
    auto pool = std::make_unique<Background>(1);
    auto copy = [plan, running] {
        const fs::path copied =
            ApplicationsCopy::perform(plan, running, ApplicationsCopy::FileOperations::standard(),
                                      [](const fs::path &item) { return Trash::move(item); });
        if (const auto *made = std::get_if<ApplicationsCopy::CopyTo>(&plan)) {
            // The launchers are a convenience: the copy is in place and opens without them.
            try {
                // The launchers go by the folder two levels above the destination: for p/a/b that
                // is p.
                ApplicationsCopy::linkLaunchers(copied,
                                                made->destination.parent_path().parent_path());
            } catch (const std::exception &error) {
                Log::ui().error("linking the launchers of the copy failed: {}",
                                Log::priv(std::string(error.what())));
            }
        }
        return copied;
    };
    co_return co_await offMain(*pool, copy);
}

// Stands in for the search when there is no sleeper. The port is a plain lambda returning a task;
// as a coroutine itself it would reach its captures through the lambda object, which may be gone
// after a suspension.
QCoro::Task<bool> noOtherInstance() {
    co_return false;
}

// The guard's copy question reads this empty answer as Quit, since it differs from 0.
QCoro::Task<std::optional<int>> noAnswer() {
    co_return std::nullopt;
}

} // namespace

QCoro::Task<bool> LaunchLocationPorts::otherInstanceStaysOpen(
    std::function<bool()> isRunning, Sleeper &sleeper, Token token,
    std::function<std::chrono::steady_clock::time_point()> now) {
    const auto deadline = now() + otherInstanceGrace;
    // The lock is looked at before the clock, so an instance that is gone at the last look still
    // gives false. One that stays is seen at 0 s, 0.2 s, 0.4 s and so on, and gives true at the
    // first look at or after 5 s.
    while (isRunning()) {
        if (now() >= deadline)
            co_return true;
        // A sleep that reports false ends the wait at once, as if no instance were open.
        if (!co_await sleeper.sleep(otherInstancePoll, token))
            co_return false;
    }
    co_return false;
}

void LaunchLocationPorts::startDetached(const fs::path &bundle, const fs::path &workingFolder) {
    QProcess process;
    process.setProgram(toQString((bundle / "corvane").string()));
    process.setWorkingDirectory(toQString(workingFolder.string()));
    if (!process.startDetached())
        throw std::runtime_error(process.errorString().toStdString());
}

LaunchLocationGuard::Ports LaunchLocationPorts::standard(Needs needs) {
    LaunchLocationGuard::Ports ports;
    ports.locate = [home = needs.home](const fs::path &bundle) {
        return launchLocation::ofCopy(bundle, home);
    };
    ports.otherInstanceStaysOpen = [support = needs.supportFolder, sleeper = needs.sleeper,
                                    token = needs.token] {
        if (!sleeper)
            return noOtherInstance();
        // Each look builds a new SingleInstance and drops it, so no state is carried from one poll
        // to the next.
        return otherInstanceStaysOpen(
            [support] { return SingleInstance(support).anotherIsRunning(); }, *sleeper, token,
            [] { return std::chrono::steady_clock::now(); });
    };
    ports.raiseOtherInstance = [support = needs.supportFolder] {
        // A failed request is only logged; the guard ends this process either way.
        if (!SingleInstance::askToRaise(support))
            Log::ui().error("the instance already open did not answer the request to come forward");
    };
    ports.ask = [ask = needs.ask, token = needs.token](AlertSpec spec) {
        // Nothing is asked of an application that is going away.
        if (!token.alive() || !ask)
            return noAnswer();
        return ask(std::move(spec));
    };
    ports.installFolder = [home = needs.home] {
        return ApplicationsCopy::folder(ApplicationsCopy::systemPrefix, home,
                                        ApplicationsCopy::FileOperations::standard());
    };
    ports.perform = [bundle = needs.bundle](ApplicationsCopy::Plan plan) {
        return copiedOffMain(std::move(plan), bundle);
    };
    // Started in the home, the copy does not inherit this process's working folder, which could
    // keep a disk image's mount busy.
    ports.open = [home = needs.home](const fs::path &bundle) { startDetached(bundle, home); };
    ports.terminate = [terminate = needs.terminate, token = needs.token] {
        // With the token ended the application is already closing, so a second quit is not
        // requested.
        if (token.alive() && terminate)
            terminate();
    };
    return ports;
}

std::function<QCoro::Task<bool>()> LaunchLocationPorts::settler(Needs needs) {
    // Copied out first, because needs is moved from in the capture below.
    const fs::path bundle = needs.bundle;
    return [bundle, ports = standard(std::move(needs))] {
        return LaunchLocationGuard::settle(bundle, ports);
    };
}

} // namespace corvane::ui
