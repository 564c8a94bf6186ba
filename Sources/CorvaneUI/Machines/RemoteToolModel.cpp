/*
 * Holds the typed text, the latest answer about it and the last refusal, and reports changes to
 * all three through one signal. An edit runs setPath, checkLater, check; Return runs save, saving,
 * check, update. Service calls go through offMain, and after each wait the coroutines test a
 * QPointer before touching members, because the model may be gone by then. An answer counts only
 * while the trimmed text still equals the path that was asked about. The static functions at the
 * end turn states into sentences and use no model.
 */
#include "CorvaneUI/Machines/RemoteToolModel.h"

#include "CorvaneUI/Machines/AddMachineModel.h"
#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include <QPointer>

namespace corvane::ui {

RemoteToolModel::RemoteToolModel(ProviderID provider, MachineID machine,
                                 MachineServicePort &service, Background &background,
                                 Sleeper &sleeper, QObject *parent)
    : ObservableObject(parent), provider_(provider), machine_(std::move(machine)),
      service_(service), background_(background), sleeper_(sleeper) {}

void RemoteToolModel::setPath(const std::string &path) {
    assign(path_, path, &RemoteToolModel::changed);
    // Comes before the return for empty text, so clearing the field also drops a check still
    // waiting out its pause.
    pause_.cancel();
    // The old answer and refusal describe the previous text, so both go now, not when the next
    // check starts.
    assign(checked_, Checked{}, &RemoteToolModel::changed);
    assign(notSaved_, std::optional<std::string>(), &RemoteToolModel::changed);
    const std::string trimmed = AddMachineModel::trimmed(path);
    if (trimmed.empty())
        return;
    detach(checkLater(trimmed, pause_.begin()), "an agent path check");
}

// Groups keystrokes: each edit cancels the wait of the one before, so six quick ones leave five
// dead waits and a single question, for the final text.
QCoro::Task<> RemoteToolModel::checkLater(std::string path, Token token) {
    QPointer<RemoteToolModel> self(this);
    if (!co_await sleeper_.sleep(pause, token) || !self || !token.alive())
        co_return;
    co_await check(std::move(path));
}

// `path` must arrive trimmed, since it is compared with the trimmed field afterwards. When the
// text has changed meanwhile, nothing is stored.
QCoro::Task<> RemoteToolModel::check(std::string path) {
    QPointer<RemoteToolModel> self(this);
    assign(checked_, Checked{Checked::Kind::checking}, &RemoteToolModel::changed);
    // The closure runs elsewhere and may outlast the model, so it carries the service pointer and
    // copies, not `this`.
    MachineServicePort *service = &service_;
    auto asking = [service, path, provider = provider_, machine = machine_] {
        return service->checkExecutable(path, provider, machine);
    };
    const core::RemoteExecutableCheck answer = co_await offMain(background_, std::move(asking));
    // A newer edit owns the line.
    if (!self || AddMachineModel::trimmed(path_) != path)
        co_return;
    Checked checked;
    if (const auto *found = std::get_if<core::RemoteExecutableCheck::Found>(&answer.value))
        checked = {Checked::Kind::found, found->tool, {}};
    else if (const auto *unknown = std::get_if<core::RemoteExecutableCheck::Unknown>(&answer.value))
        checked = {Checked::Kind::unknown, {}, unknown->reason};
    else
        checked = {Checked::Kind::notThere, {}, {}};
    assign(checked_, checked, &RemoteToolModel::changed);
}

void RemoteToolModel::save(const std::string &name) {
    // The text is fixed at the moment of Return, which lets saving() notice a later edit.
    detach(saving(AddMachineModel::trimmed(path_), name), "saving an agent path");
}

QCoro::Task<> RemoteToolModel::saving(std::string path, std::string name) {
    QPointer<RemoteToolModel> self(this);
    if (path.empty()) {
        co_await update(std::nullopt);
        co_return;
    }
    // Asks afresh, because Return may come within the pause, when checked_ is still none.
    co_await check(path);
    // check() may have stored nothing, leaving checked_ about another text. If "/a" is edited to
    // "/b" during the wait, neither is saved here.
    if (!self || AddMachineModel::trimmed(path_) != path)
        co_return;
    if (checked_.kind == Checked::Kind::found) {
        co_await update(path);
        co_return;
    }
    assign(notSaved_, notSavedReason(checked_, name), &RemoteToolModel::changed);
}

QCoro::Task<> RemoteToolModel::update(std::optional<std::string> path) {
    QPointer<RemoteToolModel> self(this);
    MachineServicePort *service = &service_;
    const core::MachineChange change{core::MachineChange::Executable{provider_, path}};
    std::optional<std::string> failure;
    // Anything derived from std::exception becomes text for the person instead of leaving the
    // coroutine.
    try {
        auto updating = [service, machine = machine_, change] { service->update(machine, change); };
        co_await offMain(background_, std::move(updating));
    } catch (const std::exception &error) {
        failure = std::string("Not saved: ") + error.what();
    }
    // After a success `failure` is empty, so this also removes a refusal left by an earlier Return
    // on the same text.
    if (self)
        assign(notSaved_, failure, &RemoteToolModel::changed);
}

std::pair<std::string, bool> RemoteToolModel::line(const Checked &checked,
                                                   const std::string &name) {
    switch (checked.kind) {
    case Checked::Kind::found:
        if (checked.tool.version)
            return {"Found: " + *checked.tool.version + ". Takes effect at the next connect.",
                    false};
        return {"Found. Takes effect at the next connect.", false};
    case Checked::Kind::unknown:
        return {name + " didn't answer, so this can't be checked now: " + checked.reason, true};
    case Checked::Kind::checking:
        return {"Checking on " + name + "…", false};
    case Checked::Kind::notThere:
        return {"Not there, or cannot be run, on " + name + ".", true};
    case Checked::Kind::none:
        break;
    }
    return {"A path on " + name + ". Takes effect at the next connect.", false};
}

std::optional<std::string> RemoteToolModel::notSavedReason(const Checked &checked,
                                                           const std::string &name) {
    // Only the two answers that refuse a save have a sentence; the other three give none.
    switch (checked.kind) {
    case Checked::Kind::unknown:
        return "Not saved: " + name +
               " didn't answer, so the path couldn't be checked. Press Return again once it is "
               "connected.";
    case Checked::Kind::notThere:
        return "Not saved: nothing that can be run is at that path on " + name + ".";
    case Checked::Kind::none:
    case Checked::Kind::checking:
    case Checked::Kind::found:
        break;
    }
    return std::nullopt;
}

std::string RemoteToolModel::inUse(const std::optional<core::MachineFacts> &facts,
                                   ProviderID provider) {
    if (!facts)
        return "Not known until it connects";
    // A missing entry means nothing is known about this agent, while an entry without a path means
    // it was looked for and not found.
    const auto found = facts->tools.find(provider);
    if (found == facts->tools.end())
        return "Not known until it connects";
    if (!found->second.path)
        return "Not found on the login shell's PATH";
    std::string text = MachineWording::abbreviated(*found->second.path, facts->home);
    if (found->second.version)
        text += " · " + *found->second.version;
    return text;
}

} // namespace corvane::ui
