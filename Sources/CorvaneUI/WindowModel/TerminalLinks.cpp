#include "CorvaneUI/WindowModel/TerminalLinks.h"

#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/NewSessionEntry.h"
#include "CorvaneUI/WindowModel/RemoteNotes.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QPointer>
#include <QUrl>

namespace corvane::ui {

namespace {

std::optional<SessionShells::Shell> shellOf(const AppModel &app, const ExecutionID &shell) {
    const SessionRunner *runner = app.context().runner;
    if (!runner)
        return std::nullopt;
    const SessionShells &shells = runner->shells();
    for (const SessionKey &session : shells.sessions())
        for (const SessionShells::Shell &found : shells.shells(session))
            if (found.id() == shell)
                return found;
    return std::nullopt;
}

// The computer of a host in another computer's tmux or on a direct connection to it.
std::optional<MachineID> remoteMachine(const ExecutionHost &host) {
    using Kind = ExecutionHost::Kind;
    const bool remote = host.kind() == Kind::remoteTmux ||
                        host.kind() == Kind::remoteForeignTmux || host.kind() == Kind::remoteDirect;
    return remote ? host.machine() : std::nullopt;
}

std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

TerminalLinks::TerminalLinks(AppModel &app) : app_(app) {}

void TerminalLinks::ring() const {
    if (beep)
        beep();
}

TerminalLinks::LinkHandler TerminalLinks::linkOpener(const ExecutionID &shell) {
    QPointer<TerminalLinks> self(this);
    return [self, shell](const std::string &text) {
        return self && self->openTerminalLink(text, shell);
    };
}

bool TerminalLinks::openTerminalLink(const std::string &text, const ExecutionID &shell) {
    SessionRunner *runner = app_.context().runner;
    if (runner) {
        const auto owner = runner->shells().owner(shell);
        if (owner && owner->machine())
            return openRemoteLink(text, *owner->machine(), shell);
    }
    std::optional<std::filesystem::path> folder;
    if (runner)
        folder = runner->shells().workingDirectory(shell);
    if (!folder)
        if (const auto &front = app_.tabs().openSession())
            folder = front->workingDirectory();
    return openLocalLink(text, folder);
}

bool TerminalLinks::openLocalLink(const std::string &text,
                                  const std::optional<std::filesystem::path> &workingDirectory) {
    // No file panel shows a project yet, so a link is never taken as one of its files.
    const Destination destination =
        core::FileLink::destination(text, workingDirectory, std::nullopt, app_.context().home, {});
    if (go && go(destination))
        return true;
    if (std::holds_alternative<Destination::NothingThere>(destination.value)) {
        // Nothing there, and no project to look for it in.
        ring();
        return true;
    }
    return false;
}

std::optional<std::string> TerminalLinks::remotePath(const std::string &text) {
    if (const auto link = core::FileLink::parse(text))
        return link->path;
    const QUrl url(QString::fromStdString(trimmed(text)));
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("file"))
        return std::nullopt;
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

bool TerminalLinks::openRemoteLink(const std::string &text, const MachineID &machine,
                                   const ExecutionID &) {
    const auto path = remotePath(text);
    if (!path)
        return false;
    const bool isLink = core::FileLink::parse(text).has_value();
    const auto link = core::FileLink::parse(isLink ? text : *path);
    if (!link)
        return false;
    // This window has no file system of other computers to look the path up in: the user
    // still gets the path.
    copyMachinePath(link->path, machine);
    return true;
}

void TerminalLinks::copyMachinePath(const std::string &path, const MachineID &machine) {
    if (app_.context().copyText)
        app_.context().copyText(path);
    app_.remoteNotes().note("Copied a path on " + computerName(machine));
}

std::string TerminalLinks::computerName(const MachineID &machine) const {
    const auto badge = NewSessionEntry::of(app_).machineBadge(machine);
    return badge ? badge->name : std::string("another computer");
}

std::function<void()> TerminalLinks::dropRefusal(const ExecutionID &shell) {
    const auto found = shellOf(app_, shell);
    if (!found)
        return {};
    const auto machine = remoteMachine(found->execution.host());
    if (!machine)
        return {};
    QPointer<TerminalLinks> self(this);
    return [self, machine = *machine] {
        if (self)
            self->refuseDrop(machine);
    };
}

void TerminalLinks::refuseDrop(const MachineID &machine) {
    ring();
    app_.remoteNotes().note("A file on this computer can't be handed to a session on " +
                            computerName(machine) + " yet.");
}

} // namespace corvane::ui
