#pragma once

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include "CorvaneCore/Files/FileLink.h"

#include "model/ExecutionID.h"
#include "model/FileLocation.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/TerminalTheme.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWindow;

namespace corvane::ui {

struct WindowState;

class WindowTabs;
class WorkspaceFiles;
class RemoteNotes;
class WindowSaving;
class TerminalLinks;
class WindowMachines;
class MachinesModel;
class MenuContributors;
class RunLookup;
class RunViews;
class ThemeModel;

// Keeps the window's file workspace on the session in front and joins it to that session's
// terminal: the folder the panel shows, the editor's colours, where mentions are typed, the
// keyboard between editor and terminal, which close command the shortcut belongs to, and file
// links clicked in terminals (with the project-wide search for a file that is not where the link
// points). A front session on another computer shows its folder there once that computer's
// file system answers; the window follows the front computer's name and the connected
// computers to keep the panel on them. Reads everything when called; its state is the
// workspace's pending search and the front computer's name last acted on. Main thread.
class FrontFiles : public QObject {
    Q_OBJECT
public:
    using LinkHandler = std::function<bool(const std::string &text)>;

    static constexpr const char *projectMovedProblem = "The project folder has moved.";
    static constexpr const char *noFolderProblem = "This session has no folder yet.";

    // The computers a front session's folder may be on, the runs and their terminal views the
    // workspace joins, and the home a clicked link's "~" stands for.
    // `recheckFolder` tells the index that a session's folder may have gone.
    struct Services {
        MachinesModel *machines = nullptr;
        const RunLookup *lookup = nullptr;
        RunViews *views = nullptr;
        std::filesystem::path home;
        std::function<void(const SessionSummary &session)> recheckFolder;
    };

    struct Facets {
        WindowTabs &tabs;
        WorkspaceFiles &files;
        RemoteNotes &remoteNotes;
        WindowSaving &saving;
        TerminalLinks &terminalLinks;
        WindowMachines &machines;
    };

    // Adds the file workspace's part of the menu state and of the saved state, and follows what
    // the workspace tells: its saved state changed, the terminal should take the keyboard, a
    // path was copied.
    FrontFiles(Services services, Facets facets, MenuContributors &menu);

    // Points the file panel at the front session's folder, or at the problem that hides it.
    void followFiles();
    // The panel's folder on this computer could not be listed: when it is the front session's
    // own, the index checks whether it has gone, and the session, marked so, then shows the
    // moved folder's problem.
    void rootUnreadable(const FileLocation &root);
    // The saved file workspace of a window state: a value that cannot be read drops only the
    // files part, and says why in the log.
    void restoreFiles(const WindowState &state);
    // The same for a front session on a computer: its folder there, waiting for the computer's
    // file system.
    void followMachineFiles(const SessionSummary &session, const MachineID &machine);

    // The badge name of the front session's computer; none for a session here or none at all.
    std::optional<std::string> frontMachineName() const;
    // Watches the front session's computer and the connected computers, and re-arms itself on
    // every change of either, for as long as the window lives. Without computers, nothing.
    void trackFrontMachine();
    // Hands the file systems of computers newly among the connected ones to the workspace.
    void machinesAnswered(const WorkspaceFiles::MachineSet &connected);

    // The editor wears the colours of the front session's terminal; with no session in front,
    // those a terminal in the panel's folder would get.
    TerminalTheme editorTheme() const;
    static TerminalTheme editorTheme(const std::optional<TerminalTheme> &front,
                                     const std::optional<std::filesystem::path> &root,
                                     const ThemeModel *themes);

    // The live run of the front session that file mentions are typed into; none without one.
    std::optional<WorkspaceFiles::MentionTarget> mentionTarget() const;

    // The Open File command.
    void showOpenFile();
    // Asks the front session's terminal to take the keyboard.
    void focusTerminal();
    // Moves the keyboard from the editor to the terminal, or from elsewhere to the editor.
    void switchFocusBetweenEditorAndTerminal();

    // Whether the close shortcut should close the front file now.
    bool closeClosesFile() const;
    static bool closeClosesFile(bool hasEditor, bool editorHoldsKeyboard, bool goToLineVisible);
    // Gives the close shortcut to "Close File" or "Close Session View", in the window in front
    // and only when that changes its place.
    void placeCloseShortcut();
    // Moves the shortcut in the window's menu bar; set by the window's views.
    std::function<void(bool closesFile)> claimCloseShortcut;
    // Binds the workspace's keyboard watch to the window.
    void watchKeyboard(QWindow *window);

    // Handlers for a terminal's clicked text; false once the window is gone.
    LinkHandler linkOpener(const SessionKey &session);
    bool openTerminalLink(const std::string &text, const SessionKey &session);
    // A clicked link resolved against the terminal's folder on this computer, or without one the
    // front session's folder, else the panel's root: true when the click was taken care of (also
    // when it starts a search of the project).
    bool openTerminalLink(const std::string &text,
                          std::optional<std::filesystem::path> workingDirectory);

    // What a search of the project under `root` found for a link: one file opens in the editor,
    // several open the finder with the suffix, none beeps.
    void openFound(const FileLocation &root, const std::string &suffix, const core::FileLink &link,
                   const std::vector<std::string> &paths);

private:
    void wireMachineFiles();
    // A path copied on a computer is noted in the window's remote notes.
    void notePathCopied(const std::optional<MachineID> &machine);
    void findInProject(const std::optional<core::FileLink> &link);
    void hideSwitcher();
    static QCoro::Task<> lookUp(QPointer<FrontFiles> self, Token token, std::filesystem::path root,
                                std::string suffix, core::FileLink link);
    WorkspaceFiles::MachineSet connectedMachines() const;
    static QCoro::Task<> findRootFileSystem(QPointer<FrontFiles> self, FileLocation root);
    static QCoro::Task<> offerFileSystem(QPointer<FrontFiles> self, MachineID machine);

    Services services_;
    Facets facets_;
    std::optional<std::string> frontMachineSaid_;
};

} // namespace corvane::ui
