#include "CorvaneUI/WindowModel/TerminalLinks.h"

#include "CorvaneUI/Files/WorkspaceFiles.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/FrontFiles.h"
#include "CorvaneUI/WindowModel/NewSessionEntry.h"
#include "CorvaneUI/WindowModel/RemoteNotes.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "model/Unicode.h"

#include <QPointer>
#include <QUrl>

namespace corvane::ui {

namespace {

// The computer a shell runs on: its session's; none for this computer or a shell not known.
std::optional<MachineID> machineOf(const AppModel &app, const ExecutionID &shell) {
    const SessionRunner *runner = app.context().runner;
    if (!runner)
        return std::nullopt;
    const auto owner = runner->shells().owner(shell);
    return owner ? owner->machine() : std::nullopt;
}

// The path of a "file" URL.
std::optional<std::string> fileUrlPath(const std::string &text) {
    const QUrl url(QString::fromStdString(unicode::trimmingWhitespace(text)));
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("file"))
        return std::nullopt;
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

} // namespace

TerminalLinks::TerminalLinks(AppModel &app) : app_(app) {}

void TerminalLinks::ring() const {
    if (const auto &beep = app_.files().beep)
        beep();
}

TerminalLinks::LinkHandler TerminalLinks::linkOpener(const ExecutionID &shell) {
    QPointer<TerminalLinks> self(this);
    return [self, shell](const std::string &text) {
        return self && self->openTerminalLink(text, shell);
    };
}

bool TerminalLinks::openTerminalLink(const std::string &text, const ExecutionID &shell) {
    if (const auto machine = machineOf(app_, shell))
        return openRemoteLink(text, *machine, shell);
    SessionRunner *runner = app_.context().runner;
    std::optional<std::filesystem::path> folder;
    if (runner)
        folder = runner->shells().workingDirectory(shell);
    if (!folder)
        if (const auto &front = app_.tabs().openSession())
            folder = front->workingDirectory();
    if (!folder)
        folder = app_.files().rootURL();
    return app_.frontFiles().openTerminalLink(text, folder);
}

std::optional<std::string> TerminalLinks::remotePath(const std::string &text) {
    if (const auto link = core::FileLink::parse(text))
        return link->path;
    return fileUrlPath(text);
}

bool TerminalLinks::openRemoteLink(const std::string &text, const MachineID &machine,
                                   const ExecutionID &) {
    return copyRemoteLink(text, machine);
}

bool TerminalLinks::openRemoteLink(const std::string &text, const MachineID &machine,
                                   const SessionKey &) {
    return copyRemoteLink(text, machine);
}

bool TerminalLinks::copyRemoteLink(const std::string &text, const MachineID &machine) {
    auto link = core::FileLink::parse(text);
    if (!link)
        if (const auto path = fileUrlPath(text))
            link = core::FileLink::parse(*path);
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
    const auto machine = machineOf(app_, shell);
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
