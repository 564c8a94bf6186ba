#pragma once

#include "CorvaneUI/Files/KeyboardWatch.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include "CorvaneCore/Files/FileLink.h"
#include "CorvaneCore/Files/TextLocation.h"

#include "model/FileLocation.h"
#include "model/MachineID.h"
#include "model/ProviderID.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvane::core {
class ProjectFileLister;
class ProjectFileSystem;
} // namespace corvane::core

namespace corvane::ui {

class Background;
class MachinesModel;

// A window's file workspace as far as the window model reaches it: the folder the file panel
// shows (or the problem it shows instead), the keyboard between editor and terminal, file
// mentions, and links followed into the project. The panel, the editor tabs and the Open File
// finder are not here yet: no editor tab is ever selected and the finder shows nothing.
// Main thread.
class WorkspaceFiles : public ObservableObject {
    Q_OBJECT
public:
    using Destination = core::FileLink::Destination;

    // The session that file mentions are typed into.
    struct MentionTarget {
        ProviderID provider = ProviderID::claudeCode;
        std::filesystem::path workingDirectory;
        // None on this computer.
        std::optional<MachineID> machine;
        // Types a text into the session's terminal; answers whether it could.
        std::function<bool(const std::string &text)> type;
    };

    // The selected editor tab.
    struct Editor {
        enum class Content { text, card, failed, loading };
        Content content = Content::loading;
        bool operator==(const Editor &) const = default;
    };

    // A request of the Open File finder: the text typed into it and where to land once a file
    // is chosen.
    struct FinderRequest {
        std::string query;
        std::optional<core::TextLocation> location;
        bool operator==(const FinderRequest &) const = default;
    };

    using FileSystem = std::shared_ptr<core::ProjectFileSystem>;
    using MachineSet = std::unordered_set<MachineID>;

    // `lister` lists a project's files when a link is looked for in it; without one (or
    // without `background`) no file is ever found. The file systems of other computers come
    // from `machines`; without it there are none.
    WorkspaceFiles(const core::ProjectFileLister *lister, Background *background,
                   MachinesModel *machines = nullptr, QObject *parent = nullptr);
    ~WorkspaceFiles() override;

    // The panel's root folder, on this computer or another; none while nothing is shown.
    const std::optional<FileLocation> &rootLocation() const {
        return track(rootLocation_, &WorkspaceFiles::rootLocationChanged);
    }
    // The root folder on this computer; none when the root lies on another computer or there is
    // none.
    std::optional<std::filesystem::path> rootURL() const;
    // Shown in the panel in place of the tree.
    const std::optional<std::string> &problem() const {
        return track(problem_, &WorkspaceFiles::problemChanged);
    }
    // Makes a folder of this computer the panel's root, or clears the root; the problem text
    // takes the tree's place.
    void follow(const std::optional<std::filesystem::path> &root,
                const std::optional<std::string> &problem);
    // Makes a folder of another computer the root, waiting for that computer's file system;
    // true when the root changed and now waits, false when it was the root already.
    bool follow(const FileLocation &machineRoot);
    // The file system asked for the root: taken when the root is still that one and has none
    // yet.
    void found(FileSystem fileSystem, const FileLocation &root);
    // A computer's file system answered: a root on it that has none takes it.
    void machineAnswered(const MachineID &machine, FileSystem fileSystem);
    // Keeps the computers whose file systems answer; gives those not among them before.
    MachineSet machinesConnected(const MachineSet &connected);
    // The root's file system once it is known; none on this computer (no panel lists it yet).
    const FileSystem &rootFileSystem() const { return rootFileSystem_; }
    // The file system of another computer; none when it is not connected or unknown.
    QCoro::Task<FileSystem> remoteFileSystem(MachineID machine);

    const std::optional<Editor> &editor() const {
        return track(editor_, &WorkspaceFiles::editorChanged);
    }
    bool editorHoldsKeyboard() const {
        return track(editorHoldsKeyboard_, &WorkspaceFiles::editorHoldsKeyboardChanged);
    }
    bool isGoToLineVisible() const {
        return track(goToLineVisible_, &WorkspaceFiles::isGoToLineVisibleChanged);
    }
    // Asks the editor to take the keyboard; the editor sets it back once it has.
    bool wantsEditorFocus() const {
        return track(wantsEditorFocus_, &WorkspaceFiles::wantsEditorFocusChanged);
    }
    void setWantsEditorFocus(bool wants);
    // The window's keyboard watch, made on first use.
    KeyboardWatch &keyboard();

    // Hooks the window model installs: where mentions go, and giving the keyboard back to the
    // session's terminal.
    std::function<std::optional<MentionTarget>()> mentionTarget;
    std::function<void()> onFocusTerminal;
    // Types the mention of the files into the session in front; false when there are no files
    // or no session to type them into.
    bool mention(const std::vector<std::filesystem::path> &files);

    // The system alert sound.
    std::function<void()> beep;
    // Sounds the beep, when there is one: an action that found nothing to do.
    void ring() const;
    // The name of the application that would open a file, none when there is none.
    core::FileLink::Handler fileHandler;
    // The desktop's side of a destination (opener, file manager, browser, clipboard): whether it
    // did anything. Set by the window's views.
    std::function<bool(const Destination &destination)> carryOutside;
    // Carries a link's destination out; false for nothing there, for a text that is no link and
    // for a destination nobody here can show.
    bool go(const Destination &destination, const std::optional<MachineID> &machine);

    // Puts a text on the pasteboard; the window model sets it.
    std::function<void(const std::string &text)> copyToPasteboard;
    // After a path was copied: its computer, none for this one.
    std::function<void(const std::optional<MachineID> &machine)> onCopiedPath;

    // The pending search for a linked file: whoever follows a new link cancels it first.
    TaskSlot &projectLookup() { return projectLookup_; }
    // The paths, relative to the root, of the project's files that are the suffix or end with
    // "/" and the suffix.
    QCoro::Task<std::vector<std::string>> projectFiles(std::string suffix,
                                                       std::filesystem::path root);
    // The same in a folder of another computer, listed through its file system.
    QCoro::Task<std::vector<std::string>> projectFiles(std::string suffix, FileLocation root,
                                                       FileSystem fileSystem);
    // A file asked for in an editor tab.
    struct OpenRequest {
        FileLocation file;
        std::optional<core::TextLocation> location;
        bool focus = false;
        bool operator==(const OpenRequest &) const = default;
    };
    // Opens a file in an editor tab. No tab shows it yet: the request is kept.
    void open(const FileLocation &file, const std::optional<core::TextLocation> &location,
              bool focus);
    const std::optional<OpenRequest> &openRequest() const { return openRequest_; }

    // The Open File finder, over the root; with a query typed and a place to land.
    void showFinder();
    void showFinder(const std::string &query, const std::optional<core::TextLocation> &location);
    // The finder's last request; none until one was made.
    const std::optional<FinderRequest> &finderRequest() const { return finderRequest_; }

Q_SIGNALS:
    void rootLocationChanged();
    void problemChanged();
    void editorChanged();
    void editorHoldsKeyboardChanged();
    void isGoToLineVisibleChanged();
    void wantsEditorFocusChanged();

private:
    void copyPath(const std::string &path, const std::optional<MachineID> &machine);
    static QCoro::Task<std::vector<std::string>> listProject(const core::ProjectFileLister *lister,
                                                             Background *background,
                                                             std::string suffix,
                                                             std::filesystem::path root);

    const core::ProjectFileLister *lister_;
    Background *background_;
    QPointer<MachinesModel> machines_;
    std::optional<FileLocation> rootLocation_;
    FileSystem rootFileSystem_;
    MachineSet connectedMachines_;
    std::optional<std::string> problem_;
    std::optional<Editor> editor_;
    bool editorHoldsKeyboard_ = false;
    bool goToLineVisible_ = false;
    bool wantsEditorFocus_ = false;
    std::unique_ptr<KeyboardWatch> keyboard_;
    TaskSlot projectLookup_{this};
    std::optional<FinderRequest> finderRequest_;
    std::optional<OpenRequest> openRequest_;
};

} // namespace corvane::ui
