#pragma once

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/Editor/EditorPlace.h"
#include "CorvaneUI/Files/Editor/EditorTab.h"
#include "CorvaneUI/Files/Workspace/WorkspaceAlert.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include "CorvaneCore/Files/TextLocation.h"

#include "model/FileLocation.h"
#include "model/MachineID.h"
#include "model/UsageWeek.h"
#include "model/Uuid.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane::ui {

class Background;
class BufferStore;
class FileServices;
class WorkspaceFinders;
class WorkspaceRoot;

// The editor tabs of one window's file workspace: a tab group per root folder (the root's group
// is the one shown), opening files into it, loading, bringing forward, moving and closing tabs,
// saving their buffers, the comparison with the disk, and switching Markdown tabs to their
// previews. Keeps where each tab's page was while the views hold no page for it. Reads the root,
// drives the finders' line requests, and asks, moves the keyboard and saves the window state
// through the hooks of `Workspace`. The operations of each concern live in EditorTabs<Concern>.cpp.
// Main thread.
class EditorTabs : public ObservableObject {
    Q_OBJECT
public:
    // What the workspace that owns the tabs does for them. Set once; each may be empty.
    struct Workspace {
        // Last known: an editor text view holds the keyboard.
        std::function<bool()> editorHoldsKeyboard;
        // Asks the editor to take the keyboard, or to give up asking.
        std::function<void(bool wants)> wantEditorFocus;
        // Gives the keyboard back to the session's terminal.
        std::function<void()> focusTerminal;
        // Shows a question or a failure.
        std::function<void(WorkspaceAlert alert)> ask;
        // After a change of what the saved workspace state holds.
        std::function<void()> stateChanged;
        std::function<void(UsageWeek::Event event)> countUsage;
    };

    // A file asked for in an editor tab.
    struct OpenRequest {
        FileLocation file;
        std::optional<core::TextLocation> location;
        bool focus = false;
        bool operator==(const OpenRequest &) const = default;
    };

    // Without `services` no file opens in a tab: opening keeps the request only. Without
    // `background` no tab's symbolic link is looked up.
    EditorTabs(const WorkspaceRoot &root, WorkspaceFinders &finders, FileServices *services,
               Background *background, Workspace workspace);
    // The store stops following the files of the cards shown here.
    ~EditorTabs() override;

    // ---- Groups (EditorTabs.cpp) ----

    // The tab groups by root key; every write notifies.
    const std::map<FileKey, EditorTabGroup> &editors() const {
        return track(editors_, &EditorTabs::editorsChanged);
    }
    // The tab group of the root, none without one.
    const EditorTabGroup *tabs() const;
    // The front tab of the root's group.
    const EditorTab *frontEditor() const;
    // The tabs of the root's group in strip order.
    std::vector<EditorTab> tabList() const;
    // The buffers of every text tab of every group.
    std::vector<std::shared_ptr<EditorBuffer>> shownBuffers() const;
    bool isOnRootsFileSystem(const EditorTab &tab) const;

    // ---- Opening, selecting, moving and closing (EditorTabs.cpp) ----

    // Opens a file in an editor tab of the root's group (the request is kept as well); without
    // file services only the request is kept.
    void open(const FileLocation &file, const std::optional<core::TextLocation> &location,
              bool focus);
    const std::optional<OpenRequest> &openRequest() const { return openRequest_; }
    void openUnsaved(const EditorBuffer &buffer);
    bool canOpenUnsaved() const;
    void selectTab(Uuid id, bool focus);
    void moveTab(Uuid id, Uuid target);
    // Closes a tab, or asks first when it alone holds unsaved edits.
    void closeTab(Uuid id);
    void closeEditor();
    void closeEditorDiscarding(const EditorBuffer &buffer);
    void closeOtherTabs(Uuid id);
    bool canCloseOtherTabs(const Uuid &id) const;
    // Files dropped on a tab open beside it, the last in front with the keyboard; only while the
    // root is on this computer (EditorTabsDrops.cpp). False when none could be taken.
    bool takesDroppedFiles() const;
    QCoro::Task<bool> dropFiles(std::vector<std::filesystem::path> urls, Uuid target);

    // ---- The workspace's changes under the tabs (EditorTabs.cpp) ----

    // The saved tabs of the root, once it is shown: each path under the root becomes a tab,
    // unread until it comes to the front; `front` comes forward, else the last one. The paths in
    // `previews` show their previews.
    void reopen(const std::vector<std::string> &files, const std::optional<std::string> &front,
                const std::vector<std::string> &previews);
    // An entry removed: the tabs of `buffers` close with their edits thrown away, the other tabs
    // of that computer at a path `removed` names close keeping theirs.
    void closeRemoved(const std::vector<std::shared_ptr<EditorBuffer>> &buffers,
                      const std::optional<MachineID> &machine,
                      const std::function<bool(const std::string &path)> &removed);
    // An entry moved: the tabs of that computer whose path `rebased` moves, or whose buffer the
    // move refiled (`refiled`, by the buffers' old keys), follow it; those that showed a card or
    // a failure read their file again at its new place, and a preview whose file has no Markdown
    // name any more turns back to its text. True when any followed.
    bool
    followMove(const std::optional<MachineID> &machine,
               const std::function<std::optional<std::string>(const std::string &path)> &rebased,
               const std::unordered_map<FileKey, std::shared_ptr<EditorBuffer>> &refiled);
    // A computer connected anew: its failed tabs that were read are read again.
    void readFailedAgain(const MachineID &machine);
    // A computer removed takes its tabs and the comparison of its buffer with it.
    void closeAllOn(const MachineID &machine);

    // ---- Saving (EditorTabsSaving.cpp) ----

    // The menu's Save of the front tab.
    QCoro::Task<bool> save(bool overwriting = false, bool splittingHardLink = false);
    // A save that turns its result into the next question, a failure or closing the tab.
    QCoro::Task<bool> save(std::shared_ptr<EditorBuffer> buffer, SaveAnswers answers,
                           bool thenClose);
    void closeEditorSaving(std::shared_ptr<EditorBuffer> buffer);
    QCoro::Task<> revertToSaved();
    // Opens the comparison of a buffer whose file changed under its edits.
    void compare(std::shared_ptr<EditorBuffer> buffer);
    // The buffer compared with the disk; every write notifies.
    const std::shared_ptr<EditorBuffer> &comparing() const {
        return track(comparing_, &EditorTabs::comparingChanged);
    }
    void setComparing(std::shared_ptr<EditorBuffer> buffer);

    // ---- Pages and Markdown previews (EditorTabsPreview.cpp) ----

    // Where a tab's page was when the views let it go.
    void remember(Uuid tab, const EditorPlace &place);
    std::optional<EditorPlace> place(const Uuid &tab) const;
    std::unordered_map<Uuid, EditorPlace> places;
    std::unordered_map<Uuid, int> previewStarts;
    std::unordered_map<Uuid, int> previewScrolls;
    std::unordered_set<Uuid> unread;
    // The views' kept page of a tab is to be dropped; set by the editor host.
    std::function<void(const Uuid &tab)> onDropPage;
    // Set by the editor pane: the character at the top of a tab's live source page, none without
    // one; and moving a live page to a place, false when the tab has none.
    std::function<std::optional<std::int64_t>(const Uuid &tab)> pageTop;
    std::function<bool(const Uuid &tab, const EditorPlace &place)> placePage;
    // The front tab is Markdown text, or a Markdown file still loading.
    bool canPreview() const;
    // canPreview and the front tab shows its preview.
    bool showsPreview() const;
    // Switches the front tab between its source and its preview, keeping the reader's line.
    void togglePreview();
    // Turns a tab showing its preview back to its text.
    void showSource(Uuid tab);
    // The source line a tab's preview opens at: where it was last scrolled, else where the
    // source was when it switched.
    std::optional<int> previewStart(const Uuid &tab) const;
    // The preview view's top source line; kept only for a tab still in a group.
    void previewScrolled(int line, const Uuid &tab);

Q_SIGNALS:
    void editorsChanged();
    void comparingChanged();

private:
    using Editor = EditorTab;
    using Tabs = EditorTabGroup;
    using Alert = WorkspaceAlert;

    std::optional<FileKey> key(const Uuid &tab) const;
    std::optional<std::pair<FileKey, Uuid>> tab(const EditorBuffer &buffer) const;
    void editGroup(const FileKey &key, const std::function<void(EditorTabGroup &)> &edit);
    void bringForward(Uuid id, FileKey group, bool keepingKeyboard);
    void readIfUnread(Uuid id);
    // The file of a card shown here changed on disk: its tab reads it again, keeping the card
    // until the answer, which is text once the file fits the editor.
    void readCardAgain(const Uuid &id);
    void removeTab(Uuid id, FileKey group, bool discarding);
    bool closesWithoutQuestion(const EditorTab &tab) const;
    // `fileKey`: the file's key as `EditorTab::keyFor` gives it.
    void openTab(const FileLocation &file, const FileKey &fileKey,
                 const std::optional<core::TextLocation> &location, bool focus);
    void starting(const EditorTab &tab, const std::optional<core::TextLocation> &location,
                  bool focus);
    void load(const EditorTab &tab, bool focus);
    static QCoro::Task<> loadTab(QPointer<EditorTabs> self, Uuid id, FileLocation file,
                                 std::optional<FileLocation> root, bool focus);
    bool dropDuplicate(Uuid id, const std::shared_ptr<EditorBuffer> &buffer, const FileKey &group,
                       bool focus);
    // Looks up off the main thread whether a tab's file of this computer is a symbolic link,
    // and where it leads, and where the file and its group's root lie with links resolved
    // (EditorTabsLinks.cpp).
    void lookUpLink(const EditorTab &tab);
    static QCoro::Task<> findLink(QPointer<EditorTabs> self, Background *background, Uuid id,
                                  FileLocation file, std::optional<std::filesystem::path> root);
    static QCoro::Task<> discardResult(QCoro::Task<bool> task);
    void setPreview(bool show, Uuid tab, const FileKey &group);
    std::optional<int> sourceTopLine(const EditorTab &tab) const;
    void returnSource(Uuid tab, const EditorBuffer &buffer, int line);
    // The workspace's hooks, each checked for being set.
    bool editorHoldsKeyboard() const;
    void wantEditorFocus(bool wants);
    void focusTerminal();
    void ask(WorkspaceAlert alert);
    void stateChanged();

    const WorkspaceRoot &root_;
    WorkspaceFinders &finders_;
    FileServices *services_;
    // The store of `services_`, which may go first.
    QPointer<BufferStore> store_;
    Background *background_;
    Workspace workspace_;
    std::map<FileKey, EditorTabGroup> editors_;
    std::optional<OpenRequest> openRequest_;
    std::shared_ptr<EditorBuffer> comparing_;
};

} // namespace corvane::ui
