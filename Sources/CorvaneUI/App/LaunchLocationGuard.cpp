/*
 * Decides at start-up whether this process goes on or hands over to a better placed copy. settle
 * looks at the location, then for another open instance, then plans a copy, asks, performs and
 * opens it, acting on the world mostly through the given ports. The alert builders turn each
 * outcome into text, and their button order matters because settle reads the answer by index.
 * Paths that return false call terminate first.
 */
#include "CorvaneUI/App/LaunchLocationGuard.h"

#include "model/Log.h"

#include <type_traits>

namespace corvane::ui {

namespace {

// Meant for the two misplaced locations: settled would get the read-only text, but settle returns
// before it builds an alert for that.
std::string lead(LaunchLocation location) {
    if (location == LaunchLocation::translocated)
        return "Corvane is running from a temporary folder, which is emptied from time to time.";
    return "Corvane is running from a disk it can’t write to, most likely the disk image it came "
           "in.";
}

std::string offer(const ApplicationsCopy::Plan &plan, const std::string &folderName) {
    if (std::holds_alternative<ApplicationsCopy::OpenExisting>(plan)) {
        std::string name = folderName;
        // The name opens a sentence here. Only an ASCII lower-case first letter is raised; a name
        // starting with "/" or another character stays as it is.
        if (!name.empty() && name.front() >= 'a' && name.front() <= 'z')
            name.front() = static_cast<char>(name.front() - 'a' + 'A');
        return name + " already has a copy of Corvane at least as new as this one.";
    }
    // OpenExisting has returned above, so the plan holds CopyTo and this get does not throw.
    if (std::get<ApplicationsCopy::CopyTo>(plan).replacing)
        return "Corvane can copy itself to " + folderName +
               ", where the older copy goes to the Trash, and open from there.";
    return "Corvane can copy itself to " + folderName + " and open from there.";
}

// Whether the plan's copy is the running one: opening it would only start this copy again.
bool isThisCopy(const ApplicationsCopy::Plan &plan, const std::filesystem::path &bundle) {
    // The two kinds of plan keep their path under different names, so the type of the step picks
    // the member at compile time.
    const std::filesystem::path target = std::visit(
        [](const auto &step) -> std::filesystem::path {
            if constexpr (std::is_same_v<std::decay_t<decltype(step)>, ApplicationsCopy::CopyTo>)
                return step.destination;
            else
                return step.copy;
        },
        plan);
    // Compares the files themselves, so two spellings or a link to one folder count as equal. A
    // destination that does not exist yet gives false or an error, and both mean another copy.
    std::error_code error;
    return std::filesystem::equivalent(target, bundle, error) && !error;
}

} // namespace

AlertSpec LaunchLocationGuard::secondInstanceAlert(LaunchLocation location) {
    return {"Corvane is already open.",
            "This copy, from " + std::string(launchLocation::place(location)) +
                ", quits, and the one already open comes to the front.",
            {"OK"}};
}

AlertSpec LaunchLocationGuard::misplacedAlert(LaunchLocation location,
                                              const ApplicationsCopy::Plan &plan,
                                              const std::string &folderName) {
    std::string body = lead(location) +
                       " Sessions keep running after Corvane quits, and they need it to stay in "
                       "one place. It also can’t update itself from here.\n\n" +
                       offer(plan, folderName);
    if (location == LaunchLocation::readOnlyVolume)
        body += " You can eject the disk image afterwards.";
    const bool opens = std::holds_alternative<ApplicationsCopy::OpenExisting>(plan);
    // The acting button must stay first: settle takes answer 0 as consent and everything else as
    // Quit.
    return {"Corvane needs to be in " + folderName + ".", body,
            {opens ? "Open It" : "Copy to " + folderName, "Quit"}};
}

AlertSpec LaunchLocationGuard::copyFailedAlert(const std::string &error,
                                               const std::string &folderName) {
    return {"Corvane couldn’t copy itself to " + folderName + ".",
            error + "\n\nCopy Corvane to " + folderName +
                " with the file manager, then open it from there.",
            {"Quit"}};
}

AlertSpec LaunchLocationGuard::openFailedAlert(const std::string &error,
                                               const std::string &folderName) {
    return {"Corvane couldn’t open the copy in " + folderName + ".",
            error + "\n\nOpen it from " + folderName + " with the file manager.",
            {"Quit"}};
}

// Both parameters are taken by value, so they live in the coroutine's frame and stay valid across
// each suspension, whatever the caller does with its own.
QCoro::Task<bool> LaunchLocationGuard::settle(std::filesystem::path bundle, Ports ports) {
    const LaunchLocation location = ports.locate(bundle);
    if (location == LaunchLocation::settled)
        co_return true;
    Log::ui().notice("running from a misplaced copy: {}",
                     Log::pub(launchLocation::caseName(location)));

    // Comes before any planning, so nothing is copied while another instance stays open. The
    // alert's answer is ignored: however it closes, the other instance is raised and this one
    // ends.
    if (co_await ports.otherInstanceStaysOpen()) {
        co_await ports.ask(secondInstanceAlert(location));
        ports.raiseOtherInstance();
        ports.terminate();
        co_return false;
    }

    const std::filesystem::path folder = ports.installFolder();
    const std::string folderName = ApplicationsCopy::name(folder);
    const ApplicationsCopy::Plan plan = ApplicationsCopy::plan(bundle, folder);
    // Checked before asking, because the question only offers to open or make that copy, or to
    // quit.
    if (isThisCopy(plan, bundle)) {
        // Already the copy in the install folder: no answer could put it anywhere better.
        Log::ui().notice("the misplaced copy is the one in the install folder; it stays open");
        co_return true;
    }
    const auto answer = co_await ports.ask(misplacedAlert(location, plan, folderName));
    // A question closed without an answer gives an empty optional, which also differs from 0 and
    // so ends the process.
    if (answer != 0) {
        ports.terminate();
        co_return false;
    }

    std::optional<std::filesystem::path> copy;
    // Kept for after the handler, since C++ allows no co_await inside a catch block. Success is
    // judged by copy, not by this text, which may be empty even on a failure.
    std::string failure;
    try {
        copy = co_await ports.perform(plan);
    } catch (const std::exception &error) {
        failure = error.what();
    }
    if (!copy) {
        Log::ui().error("copying to the install folder failed: {}", Log::priv(failure));
        co_await ports.ask(copyFailedAlert(failure, folderName));
        ports.terminate();
        co_return false;
    }
    // Optional rather than a plain string, so an exception with an empty message still counts as a
    // failure.
    std::optional<std::string> openFailure;
    try {
        ports.open(*copy);
    } catch (const std::exception &error) {
        openFailure = error.what();
    }
    if (openFailure) {
        Log::ui().error("opening the copy in the install folder failed: {}",
                        Log::priv(*openFailure));
        co_await ports.ask(openFailedAlert(*openFailure, folderName));
    }
    // Reached whether or not the copy opened: this misplaced process ends in both cases.
    ports.terminate();
    co_return false;
}

} // namespace corvane::ui
