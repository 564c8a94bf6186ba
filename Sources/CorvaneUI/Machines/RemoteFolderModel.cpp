/*
 * Follows a typed folder path through a check on the remote computer and, on request, the making
 * of a missing folder. Each edit of the path cancels the check under way, clears the old answer
 * and starts a new check after a pause; submit() checks without the pause. The answer then decides
 * what chosen(), folderToMake() and message() return. Making a folder ends in another check, so an
 * existing folder is known only from the computer's answer. Paths are compared trimmed, while the
 * text is kept as typed.
 */
#include "CorvaneUI/Machines/RemoteFolderModel.h"

#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include "model/Unicode.h"

#include <vector>

namespace corvane::ui {

namespace {

// Splits at slashes and drops empty pieces, so //a//b/ gives a and b. Without a further slash the
// end is the path's size, and the next start lies past it, which ends the loop.
std::vector<std::string> parts(const std::string &path) {
    std::vector<std::string> list;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            list.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return list;
}

// True for ~name and ~name/x, whose home cannot be worked out here; false for ~ and ~/x, which
// mean the known home.
bool startsWithOtherUsersHome(const std::string &path) {
    return path.starts_with('~') && path != "~" && !path.starts_with("~/");
}

using Guard = std::shared_ptr<MachineServiceGuard>;

// The arguments are taken by value since the coroutine outlives the call that started it.
QCoro::Task<core::RemoteFolderAnswer> lookUpOffMain(Guard service, Background *background,
                                                    std::string path, MachineID machine) {
    auto asking = [service, path, machine] {
        return service->with([&](MachineServicePort &port) { return port.folder(path, machine); })
            .value_or(core::RemoteFolderAnswer{core::RemoteFolderAnswer::Unknown{}});
    };
    co_return co_await offMain(*background, std::move(asking));
}

QCoro::Task<> makeOffMain(Guard service, Background *background, std::string path,
                          MachineID machine) {
    auto making = [service, path, machine] {
        service->run([&](MachineServicePort &port) { port.makeFolder(path, machine); });
    };
    co_await offMain(*background, std::move(making));
}

} // namespace

// Only stores the path. No check runs until setPath() brings a different one or submit() is
// called.
RemoteFolderModel::RemoteFolderModel(MachineID machine, std::string machineName, std::string path,
                                     std::optional<std::string> home, Make make, LookUp lookUp,
                                     Sleeper &sleeper, QObject *parent)
    : ObservableObject(parent), machine_(std::move(machine)), machineName_(std::move(machineName)),
      path_(std::move(path)), answer_{Answer::None{}}, home_(std::move(home)),
      lookUp_(std::move(lookUp)), make_(std::move(make)), sleeper_(sleeper) {}

std::unique_ptr<RemoteFolderModel>
RemoteFolderModel::overService(MachineID machine, std::string machineName, std::string path,
                               Guard service, bool makesFolders, std::optional<std::string> home,
                               Background &background, Sleeper &sleeper) {
    Guard port = std::move(service);
    // Kept as a bare pointer in both functions, so the background has to outlive the model and its
    // running calls.
    Background *pool = &background;
    LookUp lookUp = [port, pool](std::string p, MachineID m) {
        return lookUpOffMain(port, pool, std::move(p), std::move(m));
    };
    // Left empty where making is not allowed; makesFolders(), folderToMake() and message() test
    // for just that.
    Make make;
    if (makesFolders)
        make = [port, pool](std::string p, MachineID m) {
            return makeOffMain(port, pool, std::move(p), std::move(m));
        };
    return std::make_unique<RemoteFolderModel>(std::move(machine), std::move(machineName),
                                               std::move(path), std::move(home), std::move(make),
                                               std::move(lookUp), sleeper);
}

std::string RemoteFolderModel::trimmedPath() const {
    return unicode::trimmingWhitespace(path_);
}

void RemoteFolderModel::setPath(std::string path) {
    // Setting the same text again keeps the answer and does not restart the pause.
    if (!assign(path_, std::move(path), &RemoteFolderModel::pathChanged))
        return;
    // Cancelled before the answer is cleared, so that an older check cannot fill it in again.
    check_.cancel();
    asked_.reset();
    assign(answer_, Answer{Answer::None{}}, &RemoteFolderModel::answerChanged);
    assign(makeFailure_, std::optional<std::string>(), &RemoteFolderModel::makeFailureChanged);
    if (!trimmedPath().empty())
        detach(checkLater(this, check_.begin(), true), "checking a remote folder");
}

void RemoteFolderModel::submit() {
    detach(checkLater(this, check_.begin(), false), "checking a remote folder");
}

QCoro::Task<> RemoteFolderModel::checkLater(QPointer<RemoteFolderModel> self, Token token,
                                            bool afterPause) {
    if (afterPause) {
        // Fetched before the wait; afterwards self may be null and must be tested first.
        Sleeper &sleeper = self->sleeper_;
        co_await sleeper.sleep(typingPause, token);
        if (!self || !token.alive())
            co_return;
    }
    const std::string asking = self->trimmedPath();
    // Reached through submit(), which does not test for an empty path as setPath() does.
    if (asking.empty()) {
        self->assign(self->answer_, Answer{Answer::None{}}, &RemoteFolderModel::answerChanged);
        co_return;
    }
    self->asked_ = asking;
    self->assign(self->answer_, Answer{Answer::Checking{}}, &RemoteFolderModel::answerChanged);
    // A copy, so the function and what it captured stay alive during the call even if the model is
    // destroyed.
    LookUp lookUp = self->lookUp_;
    const core::RemoteFolderAnswer found = co_await lookUp(asking, self->machine_);
    // Answers for a path that has changed since, or for a cancelled check, are dropped.
    if (!self || !token.alive() || self->asked_ != asking || self->trimmedPath() != asking)
        co_return;
    self->assign(self->answer_, Answer{found}, &RemoteFolderModel::answerChanged);
}

// Gives the path the computer reported, which need not be the typed text. While a check runs, or
// after any other answer, there is none.
std::optional<std::string> RemoteFolderModel::chosen() const {
    const auto *found = std::get_if<core::RemoteFolderAnswer>(&answer().value);
    if (!found)
        return std::nullopt;
    if (const auto *exists = std::get_if<core::RemoteFolderAnswer::Exists>(&found->value))
        return exists->path;
    return std::nullopt;
}

// Tied to the current path: editing it away from the one being made turns this false, and typing
// it back turns it true while the work still runs.
bool RemoteFolderModel::isMaking() const {
    return makingPath() && *makingPath() == unicode::trimmingWhitespace(path());
}

// Needs leave to make folders, no making under way for this path, and an answer of missing. Even
// then absolute() may refuse the path.
std::optional<std::string> RemoteFolderModel::folderToMake() const {
    if (!make_ || isMaking())
        return std::nullopt;
    const auto *found = std::get_if<core::RemoteFolderAnswer>(&answer().value);
    if (!found || !std::holds_alternative<core::RemoteFolderAnswer::Missing>(found->value))
        return std::nullopt;
    return absolute(unicode::trimmingWhitespace(path()), home_);
}

std::optional<std::string> RemoteFolderModel::message() const {
    const auto *found = std::get_if<core::RemoteFolderAnswer>(&answer().value);
    if (!found)
        return std::nullopt;
    if (const auto *unknown = std::get_if<core::RemoteFolderAnswer::Unknown>(&found->value)) {
        if (unknown->reason.empty())
            return machineName_ + " didn't answer, so the folder could not be checked.";
        return machineName_ +
               " didn't answer, so the folder could not be checked: " + unknown->reason;
    }
    if (!std::holds_alternative<core::RemoteFolderAnswer::Missing>(found->value))
        return std::nullopt;
    // A failed attempt says more than the bare fact that the folder is missing, so it goes first.
    if (makeFailure())
        return *makeFailure();
    const std::string missing = "No folder at that path on " + machineName_ + ".";
    const std::string typed = unicode::trimmingWhitespace(path());
    // The reason is added only where making is on offer but this path cannot be made.
    if (!make_ || absolute(typed, home_))
        return missing;
    return missing + " " + unmakeable(typed, home_, machineName_);
}

void RemoteFolderModel::makeFolder() {
    const std::optional<std::string> target = folderToMake();
    if (!target)
        return;
    // The typed text is kept beside the target because later edits are compared with it, while the
    // computer is given the absolute path.
    const std::string typed = trimmedPath();
    assign(makingPath_, std::optional(typed), &RemoteFolderModel::makingPathChanged);
    assign(makeFailure_, std::optional<std::string>(), &RemoteFolderModel::makeFailureChanged);
    detach(make(this, typed, *target), "making a remote folder");
}

// Runs the making, then updates only what still belongs to this path. It always touches the model
// through self after the wait.
QCoro::Task<> RemoteFolderModel::make(QPointer<RemoteFolderModel> self, std::string typed,
                                      std::string target) {
    Make making = self->make_;
    // Kept beyond the catch so that success and failure go through the same checks below.
    std::exception_ptr failure;
    try {
        co_await making(target, self->machine_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Another making may have begun meanwhile. If a was started, the path edited and b started,
    // the end of a must leave the mark of b alone.
    if (self->makingPath_ == typed)
        self->assign(self->makingPath_, std::optional<std::string>(),
                     &RemoteFolderModel::makingPathChanged);
    // The path was edited meanwhile: the new path has its own check.
    if (self->trimmedPath() != typed)
        co_return;
    self->assign(self->makeFailure_,
                 failure ? std::optional(self->whyNotMade(failure, target)) : std::nullopt,
                 &RemoteFolderModel::makeFailureChanged);
    // After success the new check finds the folder and lets chosen() return it. After a failure
    // the reason stays, as submit() does not clear it, and message() shows it if the folder is
    // still missing.
    self->submit();
}

// With the home /home/u, ~/src//app/ first becomes /home/u//src//app/ and then /home/u/src/app,
// and a plain src becomes /home/u/src.
std::optional<std::string> RemoteFolderModel::absolute(const std::string &typed,
                                                       const std::optional<std::string> &home) {
    std::string path = typed;
    if (!path.starts_with('/')) {
        if (startsWithOtherUsersHome(path))
            return std::nullopt;
        // A relative path can only be placed under a known, absolute home.
        if (!home || !home->starts_with('/'))
            return std::nullopt;
        path = *home + "/" + (path.starts_with('~') ? path.substr(1) : path);
    }
    // A null character would cut the path short in any C call, naming a different folder.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    const auto list = parts(path);
    // The root alone has no parts, and there is nothing to make.
    if (list.empty())
        return std::nullopt;
    std::string result;
    for (const std::string &part : list) {
        // Refused rather than worked out from the text, since with symbolic links the parent may
        // be another folder than the text suggests.
        if (part == "." || part == "..")
            return std::nullopt;
        result += "/" + part;
    }
    return result;
}

// Meant for a path that absolute() refused. Dots are tested first, so ~name/../x is told about the
// dots and not about its start.
std::string RemoteFolderModel::unmakeable(const std::string &typed,
                                          const std::optional<std::string> &,
                                          const std::string &machineName) {
    for (const std::string &part : parts(typed)) {
        if (part == "." || part == "..")
            return "Make Folder can't make a path with \u201c.\u201d or \u201c..\u201d in it.";
    }
    if (startsWithOtherUsersHome(typed))
        return "Make Folder needs a path that starts with / or ~/.";
    return machineName + "'s home folder isn't known yet, so Make Folder needs a path that starts "
                         "with /.";
}

std::string RemoteFolderModel::whyNotMade(const std::exception_ptr &failure,
                                          const std::string &target) const {
    std::optional<ProjectFileError> error;
    try {
        // Thrown again because an exception pointer shows its type only to a catch. The specific
        // error comes first and keeps its own kind; other standard exceptions carry over their
        // text.
        std::rethrow_exception(failure);
    } catch (const ProjectFileError &e) {
        error = e;
    } catch (const std::exception &e) {
        error = ProjectFileError::failed(e.what());
    } catch (...) {
        error = ProjectFileError::failed("it was stopped before " + machineName_ + " answered");
    }
    const auto list = parts(target);
    // Names only the last part in the message: for /srv/app that is app.
    const std::string entry = list.empty() ? std::string() : list.back();
    return "The folder could not be made: " +
           MachineWording::whyNotChanged(*error, entry, machineName_, std::nullopt) + ".";
}

} // namespace corvane::ui
