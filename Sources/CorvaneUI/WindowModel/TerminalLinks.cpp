/*
 * Settles where a link clicked in a terminal leads, and refuses local files dropped on a terminal
 * of another computer. A link from a shell on this computer goes to openLocalLink; one from
 * another computer goes through openRemoteLink to lookUp, which starts a detached coroutine and
 * answers at once. That task gets the computer's file system, picks a folder to resolve against
 * and peeks at the target, then shows it, searches the panel's project, copies the path or rings.
 * The workspace's project lookup hands out the token that tells a resumed task whether its answer
 * is still wanted.
 */
#include "CorvaneUI/WindowModel/TerminalLinks.h"

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/WindowModel/RemoteNotes.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "model/Unicode.h"

#include <QPointer>
#include <QUrl>

namespace corvane::ui {

namespace {

// The shell with that identity among the shells; none without them.
std::optional<SessionShells::Shell> shellOf(const SessionShells *shells, const ExecutionID &shell) {
    if (!shells)
        return std::nullopt;
    return shells->shell(shell);
}

// The computer a shell runs on: its host's; none for this computer or a shell not known.
std::optional<MachineID> machineOf(const SessionShells *shells, const ExecutionID &shell) {
    // An empty result covers both a shell on this computer and an unknown one, so callers treat
    // the two alike.
    const auto found = shellOf(shells, shell);
    return found ? found->execution.host().machine() : std::nullopt;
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

// The facets are references, so the four window parts have to outlive this object.
TerminalLinks::TerminalLinks(Services services, Facets facets)
    : services_(std::move(services)), facets_(facets) {}

void TerminalLinks::ring() const {
    facets_.files.ring();
}

TerminalLinks::LinkHandler TerminalLinks::linkOpener(const ExecutionID &shell) {
    // The terminal may keep the handler longer than the window lives, hence the guarded pointer
    // instead of a plain this.
    QPointer<TerminalLinks> self(this);
    return [self, shell](const std::string &text) {
        return self && self->openTerminalLink(text, shell);
    };
}

bool TerminalLinks::openTerminalLink(const std::string &text, const ExecutionID &shell) {
    // Only a shell known to run on another computer takes the remote way. An unknown shell falls
    // through to the local one.
    if (const auto machine = machineOf(services_.shells, shell))
        return openRemoteLink(text, *machine, shell);
    const SessionShells *shells = services_.shells;
    return openLocalLink &&
           openLocalLink(text, shells ? shells->workingDirectory(shell) : std::nullopt);
}

std::optional<std::string> TerminalLinks::remotePath(const std::string &text) {
    if (const auto link = core::FileLink::parse(text))
        return link->path;
    return fileUrlPath(text);
}

std::optional<MachineID> TerminalLinks::terminalMachine(const SessionKey &session) const {
    const RunLookup *lookup = services_.lookup;
    // The run's host wins over the key. A run whose host names no computer does not settle the
    // question, and the key's computer is returned.
    const auto run = lookup ? lookup->running(session) : std::nullopt;
    if (run)
        if (const auto &machine = run->execution.host().machine())
            return machine;
    return session.machine();
}

bool TerminalLinks::openRemoteLink(const std::string &text, const MachineID &machine,
                                   const ExecutionID &shell) {
    std::optional<std::string> folder;
    std::optional<ProcessRef> process;
    // The shell's own folder goes first in the list given to lookUp, before the front session's
    // and the panel's. An unknown shell leaves the folder and the process empty, and the other two
    // folders can still serve.
    if (const auto found = shellOf(services_.shells, shell)) {
        folder = core::FilePaths::key(found->execution.workingDirectory());
        process = found->execution.pid();
    }
    const auto [front, root] = sessionFolders(machine);
    return lookUp(text, machine, process, {folder, front, root});
}

bool TerminalLinks::openRemoteLink(const std::string &text, const MachineID &machine,
                                   const SessionKey &session) {
    const RunLookup *lookup = services_.lookup;
    const auto run = lookup ? lookup->running(session) : std::nullopt;
    std::optional<std::string> folder;
    std::optional<ProcessRef> process;
    if (run) {
        // The run's folder only counts where it is on the link's computer.
        if (run->execution.host().machine() == machine)
            folder = core::FilePaths::key(run->execution.workingDirectory());
        process = run->execution.pid();
    }
    const auto [front, root] = sessionFolders(machine);
    return lookUp(text, machine, process, {folder, front, root});
}

std::array<std::optional<std::string>, 2>
TerminalLinks::sessionFolders(const MachineID &machine) const {
    // The slots have a fixed order, the front session first and the panel's root second, and each
    // stays empty when its folder is on a different computer, where the path would mean something
    // else.
    std::array<std::optional<std::string>, 2> folders;
    const std::optional<SessionSummary> &front = facets_.tabs.openSession();
    if (front && front->machine() == machine && front->workingDirectory())
        folders[0] = core::FilePaths::key(*front->workingDirectory());
    const auto &root = facets_.files.root().location();
    if (root && root->machine == machine)
        folders[1] = root->path;
    return folders;
}

bool TerminalLinks::lookUp(const std::string &text, const MachineID &machine,
                           const std::optional<ProcessRef> &process, const Folders &folders) {
    const auto path = remotePath(text);
    if (!path)
        return false;
    // Text that parses as a file link is kept whole, so that what it carries besides the path is
    // not lost. Otherwise the path of a "file" URL stands in for it, and that path must parse as a
    // link in turn.
    const std::string linkText = core::FileLink::parse(text) ? text : *path;
    auto link = core::FileLink::parse(linkText);
    if (!link)
        return false;
    WorkspaceFiles &files = facets_.files;
    // This comes after the parsing, so a click on text that is no link leaves a pending lookup
    // alone. The new lookup's token then goes to the task.
    files.projectLookup().cancel();
    // Only a process there has its folder there.
    std::optional<std::int32_t> pid;
    if (process && process->machine() == machine)
        pid = process->number();
    // The first folder present is taken: with no shell folder, "/srv/a" from the front session and
    // "/srv/b" from the panel, it is "/srv/a".
    std::optional<std::string> firstFolder;
    for (const auto &folder : folders)
        if (folder) {
            firstFolder = folder;
            break;
        }
    detach(lookUpTask(QPointer<TerminalLinks>(this), files.projectLookup().begin(), machine,
                      linkText, std::move(*link), pid, std::move(firstFolder)),
           "looking up a link on a computer");
    // True means that the lookup started, not that the link led anywhere; the outcome shows later
    // in the panel, a note or a ring.
    return true;
}

// Static, with its parameters taken by value, because the object and the caller's arguments may be
// gone when the coroutine resumes. After each wait self has to be checked before it is used again.
QCoro::Task<> TerminalLinks::lookUpTask(QPointer<TerminalLinks> self, Token token,
                                        MachineID machine, std::string linkText,
                                        core::FileLink link, std::optional<std::int32_t> pid,
                                        std::optional<std::string> firstFolder) {
    if (!self)
        co_return;
    WorkspaceFiles::FileSystem fileSystem =
        co_await self->facets_.files.root().remoteFileSystem(machine);
    if (!self)
        co_return;
    if (!fileSystem) {
        // Not connected, or unknown: the user still gets the path.
        self->copyMachinePath(link.path, machine);
        co_return;
    }
    Background &background = *self->services_.background;
    std::optional<std::string> folder = firstFolder;
    // The folder the process is in, when the computer can tell it, takes precedence over the first
    // folder known; a failure or an empty answer keeps that one. The work run off the main thread
    // captures only the file system and the number, so it does not touch self.
    if (pid) {
        auto ask = [fileSystem, number = *pid] { return fileSystem->folderOfProcess(number); };
        std::optional<std::string> ofProcess;
        try {
            ofProcess = co_await offMain(background, std::move(ask));
        } catch (const std::exception &) {
            ofProcess.reset(); // the first folder known stands in
        }
        if (ofProcess)
            folder = std::move(ofProcess);
    }
    // An ended token means that this lookup was given up during the wait, so its answer is dropped
    // without a sound.
    if (!self || !token.alive())
        co_return;
    const auto target = core::FileLink::machinePath(linkText, folder, fileSystem->home());
    // When no path on the computer can be made from the link, its text may still match the end of
    // a project file's path.
    if (!target) {
        co_await findInMachineProject(self, token, std::move(link), machine);
        co_return;
    }
    auto peekAt = [fileSystem, path = target->path] { return fileSystem->peek(path); };
    std::optional<FilePeek> peek;
    // Kept apart from the peek itself: an empty peek is an answer that destinationOnMachine
    // judges, while an exception means the computer could not be asked, and then the path is
    // copied.
    bool peeked = true;
    try {
        peek = co_await offMain(background, std::move(peekAt));
    } catch (const std::exception &) {
        peeked = false;
    }
    if (!self || !token.alive())
        co_return;
    if (!peeked) {
        self->copyMachinePath(target->path, machine);
        co_return;
    }
    std::optional<std::string> project;
    // The panel's root counts as the project only when it is on the link's computer.
    if (const auto &root = self->facets_.files.root().location(); root && root->machine == machine)
        project = root->path;
    const auto destination =
        core::FileLink::destinationOnMachine(target->path, target->location, peek, project);
    if (std::holds_alternative<core::FileLink::Destination::NothingThere>(destination.value)) {
        co_await findInMachineProject(self, token, std::move(link), machine);
        co_return;
    }
    // The panel or editor did not take the destination, so the ring tells the user that the click
    // led nowhere.
    if (!self->facets_.files.go(destination, machine))
        self->ring();
}

QCoro::Task<> TerminalLinks::findInMachineProject(QPointer<TerminalLinks> self, Token token,
                                                  core::FileLink link, MachineID machine) {
    if (!self)
        co_return;
    WorkspaceFiles &files = self->facets_.files;
    const auto suffix = link.projectSuffix();
    // A copy, not a reference: the panel may change its root during the search, and openFound
    // needs the root that was searched.
    const std::optional<FileLocation> root = files.root().location();
    WorkspaceFiles::FileSystem fileSystem = files.root().fileSystem();
    // The search needs a suffix to match and a panel root on this computer with a file system to
    // read; lacking one of them, the click ends in a ring.
    if (!suffix || !root || root->machine != machine || !fileSystem) {
        self->ring();
        co_return;
    }
    std::vector<std::string> paths = co_await files.projectFiles(*suffix, *root, fileSystem);
    // The panel moving on to another folder meanwhile ended the token: the answer would be
    // about a project not shown.
    if (!self || !token.alive())
        co_return;
    // The paths are passed on as found, even when there are none, so openFound has to deal with an
    // empty list.
    if (self->openFound)
        self->openFound(*root, *suffix, link, paths);
}

void TerminalLinks::copyMachinePath(const std::string &path, const MachineID &machine) {
    if (services_.copyText)
        services_.copyText(path);
    facets_.remoteNotes.note("Copied a path on " + computerName(machine));
}

std::string TerminalLinks::computerName(const MachineID &machine) const {
    const auto badge = facets_.machines.machineBadge(machine);
    return badge ? badge->name : std::string("another computer");
}

std::function<void()> TerminalLinks::dropRefusal(const SessionKey &session) {
    return refusalOn(terminalMachine(session));
}

std::function<void()> TerminalLinks::dropRefusal(const ExecutionID &shell) {
    return refusalOn(machineOf(services_.shells, shell));
}

std::function<void()> TerminalLinks::refusalOn(const std::optional<MachineID> &machine) {
    // The empty function is the sign that the drop is taken, so callers test it before calling.
    if (!machine)
        return {};
    QPointer<TerminalLinks> self(this);
    // The computer is fixed when the action is made, while its name is looked up only when the
    // drop is refused.
    return [self, machine = *machine] {
        if (self)
            self->refuseDrop(machine);
    };
}

void TerminalLinks::refuseDrop(const MachineID &machine) {
    ring();
    facets_.remoteNotes.note("A file on this computer can't be handed to a session on " +
                             computerName(machine) + " yet.");
}

} // namespace corvane::ui
