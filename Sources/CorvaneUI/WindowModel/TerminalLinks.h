#pragma once

#include "CorvaneUI/Kit/MainTask.h"

#include "CorvaneCore/Files/FileLink.h"

#include "model/ExecutionID.h"
#include "model/FileLocation.h"
#include "model/MachineID.h"
#include "model/ProcessRef.h"
#include "model/SessionKey.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class WindowTabs;
class WorkspaceFiles;
class RemoteNotes;
class WindowMachines;
class Background;
class RunLookup;
class SessionShells;

// What a file link clicked in a shell's terminal opens, links clicked in terminals of another
// computer, and the refusal of files of this computer dropped on a terminal that runs on another
// computer. Links on this computer go the front files' way; a link on a computer is looked up
// through that computer's file system and opens in the editor or the panel, or its path is
// copied when it cannot be shown. Reads the runs and shells and the front session when
// called; keeps no state beyond the workspace's pending lookup. Main thread.
class TerminalLinks : public QObject {
    Q_OBJECT
public:
    // A handler for a terminal's clicked text: true when the click was taken care of.
    using LinkHandler = std::function<bool(const std::string &text)>;

    struct Facets {
        WindowTabs &tabs;
        WorkspaceFiles &files;
        RemoteNotes &remoteNotes;
        WindowMachines &machines;
    };

    // The runs and shells a link was clicked in, where a computer's lookup waits off the main
    // thread, and the platform's copying of a path nothing can show.
    struct Services {
        const RunLookup *lookup = nullptr;
        const SessionShells *shells = nullptr;
        Background *background = nullptr;
        std::function<void(const std::string &text)> copyText;
    };

    TerminalLinks(Services services, Facets facets);

    // What the front files do with a link, set by the window before any terminal shows: open a
    // link clicked on this computer against the shell's folder (true when taken care of), and
    // open what a search of the project under `root` found for a link. Unset: nothing opens.
    std::function<bool(const std::string &text,
                       std::optional<std::filesystem::path> workingDirectory)>
        openLocalLink;
    std::function<void(const FileLocation &root, const std::string &suffix,
                       const core::FileLink &link, const std::vector<std::string> &paths)>
        openFound;

    // For the terminal of a shell; answers false once the window is gone.
    LinkHandler linkOpener(const ExecutionID &shell);
    bool openTerminalLink(const std::string &text, const ExecutionID &shell);
    // The computer a session's terminal runs on: its run's, else the one its key names.
    std::optional<MachineID> terminalMachine(const SessionKey &session) const;
    // A link clicked in a terminal on a computer: true when it was taken as a file link and
    // its lookup started. From a shell beside a session, and from a session's terminal.
    bool openRemoteLink(const std::string &text, const MachineID &machine,
                        const ExecutionID &shell);
    bool openRemoteLink(const std::string &text, const MachineID &machine,
                        const SessionKey &session);
    // Puts a computer's path on the clipboard and says so.
    void copyMachinePath(const std::string &path, const MachineID &machine);
    // The action a drop of local files on the terminal runs instead of typing their paths;
    // none for a terminal on this computer (the drop is taken).
    std::function<void()> dropRefusal(const SessionKey &session);
    std::function<void()> dropRefusal(const ExecutionID &shell);
    void refuseDrop(const MachineID &machine);

    // The path a clicked text names: a file link's path, or the path of a "file" URL.
    static std::optional<std::string> remotePath(const std::string &text);
    // The computer's name on its badge; "another computer" when it has none.
    std::string computerName(const MachineID &machine) const;

private:
    using Folders = std::vector<std::optional<std::string>>;

    // The folder of the front session and that of the panel's root, when on that computer.
    std::array<std::optional<std::string>, 2> sessionFolders(const MachineID &machine) const;
    bool lookUp(const std::string &text, const MachineID &machine,
                const std::optional<ProcessRef> &process, const Folders &folders);
    static QCoro::Task<> lookUpTask(QPointer<TerminalLinks> self, Token token, MachineID machine,
                                    std::string linkText, core::FileLink link,
                                    std::optional<std::int32_t> pid,
                                    std::optional<std::string> firstFolder);
    // A link that names nothing there, looked for among the files of the panel's project on
    // that computer.
    static QCoro::Task<> findInMachineProject(QPointer<TerminalLinks> self, Token token,
                                              core::FileLink link, MachineID machine);
    std::function<void()> refusalOn(const std::optional<MachineID> &machine);
    void ring() const;

    Services services_;
    Facets facets_;
};

} // namespace corvane::ui
