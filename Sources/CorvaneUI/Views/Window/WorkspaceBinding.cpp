/*
 * Builds the views around a window's workspace, places them in the window and keeps them in step
 * with the window model. The constructor makes and places the views, then wireShells and wireFiles
 * connect gestures and menu commands. The four render functions are handed to LiveUpdate; they
 * read the model through facets_ and push the result into the views, while gestures travel back
 * through callbacks. Menu commands run along a chain of onCommand handlers: shells first, then
 * files, then whatever the window had before. An event filter covers the work that depends on the
 * window being shown or activated.
 */
#include "CorvaneUI/Views/Window/WorkspaceBinding.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Files/Editor/KeyboardWatch.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/Views/Files/EditorCueItems.h"
#include "CorvaneUI/Views/Files/EditorPaneView.h"
#include "CorvaneUI/Views/Files/EditorSplit.h"
#include "CorvaneUI/Views/Files/EditorTextView.h"
#include "CorvaneUI/Views/Files/FileAlertsView.h"
#include "CorvaneUI/Views/Files/FilePanelView.h"
#include "CorvaneUI/Views/Files/FilesWorkspace.h"
#include "CorvaneUI/Views/Notices/FailureBanner.h"
#include "CorvaneUI/Views/Notices/FormatNoticeBanner.h"
#include "CorvaneUI/Views/Notices/NoticeBar.h"
#include "CorvaneUI/Views/Notices/PhoneNoticeBar.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "CorvaneUI/Views/Terminal/TerminalFocus.h"
#include "CorvaneUI/Views/Window/FrontKeyboard.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/PaneKeys.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/Views/Workspace/EndedBannerView.h"
#include "CorvaneUI/Views/Workspace/RemoteNoteItem.h"
#include "CorvaneUI/Views/Workspace/RemoteOverlayView.h"
#include "CorvaneUI/Views/Workspace/ResumeBarView.h"
#include "CorvaneUI/Views/Workspace/SessionStandInView.h"
#include "CorvaneUI/Views/Workspace/SessionWorkspace.h"
#include "CorvaneUI/Views/Workspace/ShellClosingDialog.h"
#include "CorvaneUI/Views/Workspace/ShellPaneView.h"
#include "CorvaneUI/Views/Workspace/StatusBarGit.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/Views/Workspace/StopNoticeView.h"
#include "CorvaneUI/Views/Workspace/TabStripView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/FrontFiles.h"
#include "CorvaneUI/WindowModel/RunController.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/TerminalLinks.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QAction>
#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

#include <limits>

namespace corvane::ui {

// The facets are references, not owners, so the binding keeps no part of the model alive. The new
// binding is a QObject child of the window, which deletes it; the caller need not.
WorkspaceBinding *WorkspaceBinding::attach(MainWindow &window, AppModel &app) {
    const Facets facets{.context = app.context(),
                        .texts = ViewServices::sessionTexts(app),
                        .tabs = app.tabs(),
                        .selection = app.selection(),
                        .tabClosing = app.tabClosing(),
                        .layout = app.layout(),
                        .overview = app.overview(),
                        .questions = app.questions(),
                        .flags = app.flags(),
                        .machines = app.machines(),
                        .remoteNotes = app.remoteNotes(),
                        .run = app.shownRun(),
                        .preview = app.preview(),
                        .runningTabs = app.runningTabs(),
                        .frontGit = app.frontGit(),
                        .shellActions = app.shellActions(),
                        .terminalLinks = app.terminalLinks(),
                        .files = app.files(),
                        .frontFiles = app.frontFiles()};
    return new WorkspaceBinding(
        window, facets,
        {.sessionMenu = SessionActionsMenu::forWindow(ViewServices::sessionMenu(app)),
         .phone = ViewServices::phoneNotice(app)});
}

// The two window parts are each moved from once, the session menu in the initialiser list and the
// phone notice in the body, so neither may be read again afterwards.
WorkspaceBinding::WorkspaceBinding(MainWindow &window, const Facets &facets, WindowParts parts)
    : QObject(&window), window_(window), facets_(facets),
      strip_(new TabStripView({facets.texts, facets.tabs, facets.selection, facets.tabClosing},
                              std::move(parts.sessionMenu))),
      banner_(new EndedBannerView(facets.texts, facets.run)),
      standIn_(new SessionStandInView({facets.texts, facets.run, facets.preview, facets.overview,
                                       facets.machines, facets.runningTabs})),
      stopNotice_(new StopNoticeView(facets.context.announce, facets.tabClosing,
                                     window.workspace()->mainArea())),
      terminalOverlay_(new RemoteOverlayView(facets.texts, facets.run, true)),
      shellPane_(new ShellPaneView(
          {facets.texts, facets.shellActions, facets.layout, facets.terminalLinks, facets.run})),
      shellClosing_(new ShellClosingDialog(facets.context.ask, facets.shellActions, this)),
      noticeColumn_(new QWidget),
      formatBanners_(new FormatNoticeBanners(facets.flags, facets.machines)) {
    WorkspaceView &workspace = *window.workspace();
    workspace.setTopRow(strip_);
    workspace.session().setBanner(banner_);
    // The resume bar's Locate Folder… asks over this window.
    facets.machines.chooseLocalFolder = ResumeBarView::localFolderChooser(&window);
    workspace.session().setOverlay(terminalOverlay_);
    workspace.setNotice(stopNotice_);
    // Stays hidden until render finds something to present on it.
    terminalOverlay_->hide();
    auto *notices = new QVBoxLayout(noticeColumn_);
    notices->setContentsMargins(0, 0, 0, 0);
    notices->setSpacing(0);
    // The window's own failure first, then the format banners; the arrangement notice is put
    // after them when it shows, before the phone console's bar.
    notices->addWidget(FailureBanner::forWindow(facets.questions, noticeColumn_));
    notices->addWidget(formatBanners_);
    notices->addWidget(new PhoneNoticeBar(std::move(parts.phone), noticeColumn_));
    window.addNoticeBar(noticeColumn_);
    window.statusView()->placeNote(StatusBarView::Note::remoteNote,
                                   new RemoteNoteItem(facets.context.announce, facets.remoteNotes));
    window.statusView()->placeNote(
        StatusBarView::Note::outsideReload,
        new OutsideReloadItem(facets.context.announce, facets.files, facets.machines));
    window.statusView()->placeNote(StatusBarView::Note::unsavedFiles,
                                   new UnsavedFilesItem(facets.files, facets.machines));
    StatusBarGit::attach(*window.statusView(), {.clock = *facets.context.clock,
                                                .tabs = facets.tabs,
                                                .frontGit = facets.frontGit,
                                                .machines = facets.machines});
    LiveUpdate::bind(this, [this] { render(); });
    LiveUpdate::bind(this, [this] { renderNotices(); });
    wireShells();
    FrontKeyboard::attach(window, facets.run, facets.tabs, *standIn_, this);
}

WorkspaceBinding::~WorkspaceBinding() {
    if (standIn_ && !standIn_->parent())
        delete standIn_;
}

SessionStandInView *WorkspaceBinding::standIn() const {
    return standIn_;
}

// Joins the shells' views to ShellActions in both directions: a dragged split reports its fraction
// to the model, and two callbacks let the model ask about the keyboard or move it without knowing
// any widget.
void WorkspaceBinding::wireShells() {
    WorkspaceView &workspace = *window_.workspace();
    workspace.session().setShellPane(shellPane_);
    ShellActions *actions = &facets_.shellActions;
    workspace.session().split()->onFraction = [actions](double fraction) {
        actions->setShellFraction(fraction);
    };
    ShellPaneView *pane = shellPane_;
    // The session key is ignored because the binding has a single shell pane, whichever session's
    // shells it shows.
    actions->shellHasKeyboard = [pane](const SessionKey &) { return pane->hasKeyboard(); };
    WorkspaceView *shown = &workspace;
    // The content widget is looked up at each call, not kept from wiring time, since the workspace
    // may show another terminal by then. With no content the keyboard stays where it is.
    actions->focusTerminal = [shown] {
        if (QWidget *terminal = shown->sessionContent())
            terminal->setFocus(Qt::OtherFocusReason);
    };
    // wireFiles puts its own handler into onCommand, so running it before the copy below makes the
    // shell handler wrap the file handler. A "save" fails both shell tests, goes to previous and
    // is taken by fileCommand; an id that neither knows reaches the handler the window had at
    // first.
    wireFiles();
    LiveUpdate::bind(this, [this] { renderShells(); });
    // The menu's terminal commands go to the window model.
    auto previous = window_.onCommand;
    // The earlier handler is captured as a copy. Calling window_.onCommand from inside the new one
    // would call itself without end.
    window_.onCommand = [previous, actions](const std::string &id) {
        if (id == "newShell") {
            actions->newShell(std::nullopt);
            return;
        }
        if (id == "toggleShells") {
            actions->toggleShells();
            return;
        }
        if (previous)
            previous(id);
    };
}

// The file workspace's keyboard watch, its views and the close shortcut of this window's menu
// bar.
void WorkspaceBinding::wireFiles() {
    WorkspaceFiles &files = facets_.files;
    files.keyboard().isEditors = [](QObject *focus) { return EditorTextView::isEditors(focus); };
    FilesWorkspace &workspace = window_.workspace()->files();
    editorPane_ = new EditorPaneView(
        {.files = files, .machines = facets_.machines, .frontFiles = facets_.frontFiles},
        {.announce = facets_.context.announce,
         .background = facets_.context.background,
         .machines = facets_.context.machines});
    workspace.setEditorPane(editorPane_);
    // A restored front file is read, and its preview built, before the panes first show.
    QPointer<EditorPaneView> pane(editorPane_);
    // Once the pane is gone the guard answers false, so a deleted pane cannot keep the window
    // holding. onFilled below is the other half of the pair: it tells the window when the filling
    // is over.
    window_.holdPanesWhile([pane] { return pane && pane->isFilling(); });
    editorPane_->onFilled = [&window = window_] { window.panesFilled(); };
    // The usual keys of a text editor act in its pane as well as the menu's own.
    PaneKeys::bind(*editorPane_, window_, {{"save", "save"}, {"find", "findShow"}});
    QPointer<WorkspaceFiles> workspaceFiles(&files);
    // The callbacks that write sizes to the file model hold it by QPointer, so a drag or a layout
    // pass that arrives after the model is gone does nothing.
    workspace.editorSplit()->onFraction = [workspaceFiles](double fraction) {
        if (workspaceFiles)
            workspaceFiles->setEditorFraction(fraction);
    };
    WindowMachines &machines = facets_.machines;
    filePanel_ = new FilePanelView(files, [&machines](const std::optional<MachineID> &machine) {
        return machines.machineBadge(machine);
    });
    workspace.setFilePanel(filePanel_);
    workspace.onFilePanelWidthChanged = [workspaceFiles](double width, double workspaceWidth) {
        if (workspaceFiles)
            workspaceFiles->setPanelWidth(width, workspaceWidth);
    };
    // The default width, bounded only later by the workspace it is laid out in.
    workspace.onFilePanelWidthReset = [workspaceFiles] {
        if (workspaceFiles)
            workspaceFiles->setPanelWidth(WorkspaceFiles::defaultPanelWidth,
                                          std::numeric_limits<double>::infinity());
    };
    fileAlerts_ = new FileAlertsView(files, facets_.machines, &window_);
    LiveUpdate::bind(this, [this] { renderEditor(); });
    FrontFiles &front = facets_.frontFiles;
    MenuBarController *menus = &window_.menus();
    // Two menu actions share one key sequence, and this moves it between them. With closesFile
    // true it leaves closeSessionView and goes to closeFile; with false it goes back. The old
    // holder is cleared first, because Qt treats a shortcut held by two active actions as
    // ambiguous and triggers neither.
    front.claimCloseShortcut = [menus](bool closesFile) {
        QAction *toFile = menus->action("closeFile");
        QAction *toView = menus->action("closeSessionView");
        // With either action missing nothing is changed, so the sequence is not taken from one
        // action without another to receive it.
        if (!toFile || !toView)
            return;
        // Looked up under the same name in both directions, so the keys do not depend on which
        // action holds them at the moment.
        const QKeySequence keys = *Shortcuts::sequence("closeSessionView");
        (closesFile ? toView : toFile)->setShortcut(QKeySequence());
        (closesFile ? toFile : toView)->setShortcut(keys);
    };
    // Qt has no window handle until the native window is created. When it is still null here, the
    // event filter below makes the call on a later Show or WindowActivate.
    if (QWindow *handle = window_.windowHandle())
        front.watchKeyboard(handle);
    window_.installEventFilter(this);
    QPointer<FrontFiles> guarded(&front);
    auto previous = window_.onCommand;
    // These two commands need the FrontFiles model, so they are tested before fileCommand, which
    // only gets the WorkspaceFiles. If a guard is null its test fails and the command falls
    // through to the earlier handler.
    window_.onCommand = [previous, guarded, workspaceFiles](const std::string &id) {
        if (guarded && id == "openFile") {
            guarded->showOpenFile();
            return;
        }
        if (guarded && id == "switchEditorAndTerminal") {
            guarded->switchFocusBetweenEditorAndTerminal();
            return;
        }
        if (workspaceFiles && WorkspaceBinding::fileCommand(*workspaceFiles, id))
            return;
        if (previous)
            previous(id);
    };
}

// Only observes: the base class returns false, so the window still handles each event itself. Both
// events renew the keyboard watch, but only an activation places the shortcut and looks at the
// files again.
bool WorkspaceBinding::eventFilter(QObject *watched, QEvent *event) {
    const bool shown = event->type() == QEvent::Show;
    const bool cameToFront = event->type() == QEvent::WindowActivate;
    if (watched == &window_ && (shown || cameToFront)) {
        FrontFiles &front = facets_.frontFiles;
        if (QWindow *handle = window_.windowHandle())
            front.watchKeyboard(handle);
        if (cameToFront) {
            front.placeCloseShortcut();
            facets_.files.windowBecameKey();
            // Files may have changed while another window was in front.
            for (const auto &buffer : facets_.files.editorTabs().shownBuffers()) {
                // A buffer on a machine gets a stat check; one without a machine gets its check
                // with no delay. Only the shown buffers are visited, so a file open in a tab that
                // is not shown is not checked here.
                if (buffer->machine())
                    buffer->scheduleStatCheck();
                else
                    buffer->scheduleCheck(Duration::zero());
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// The editor stands below or beside the terminal while the root's group has a front tab.
void WorkspaceBinding::renderEditor() {
    const WorkspaceFiles &files = facets_.files;
    const bool overview = facets_.overview.isShowingOverview();
    // The overview hides both the editor and the file panel, whatever the file model says.
    // Otherwise the editor needs only a front editor, while the panel below needs the user's
    // setting and an open session: with the setting on and no session, it stays hidden.
    const bool shown = !overview && files.editorTabs().frontEditor() != nullptr;
    FilesWorkspace &workspace = window_.workspace()->files();
    workspace.showEditorPane(shown, files.placement(), files.editorFraction());
    const bool panel = !overview && files.isPanelVisible() && facets_.tabs.openSession();
    QPointer<WorkspaceFiles> guarded(&facets_.files);
    // The width depends on how wide the workspace is, so the view gets a function to ask with its
    // own width instead of a fixed number. The default stands in if the model is gone.
    workspace.showFilePanel(panel, [guarded](double workspaceWidth) {
        return guarded ? guarded->panelWidth(workspaceWidth) : WorkspaceFiles::defaultPanelWidth;
    });
}

// The result tells whether the id was recognised, not whether anything happened. For example,
// "toggleHiddenFiles" without file services changes nothing but still returns true, so the command
// does not travel on to the earlier handler.
bool WorkspaceBinding::fileCommand(WorkspaceFiles &files, const std::string &id) {
    using Action = WorkspaceFinders::FindAction;
    auto find = [&files](Action action) { files.finders().performFind(action); };
    if (id == "toggleFilePanel") {
        files.setPanelVisible(!files.isPanelVisible());
    } else if (id == "revealInFilePanel") {
        files.revealInPanel();
    } else if (id == "newFile") {
        files.operations().askForNewFile(std::nullopt);
    } else if (id == "newFolder") {
        files.operations().askForNewFolder(std::nullopt);
    } else if (id == "toggleHiddenFiles") {
        if (FileServices *services = files.services()) {
            // The services hold the setting, so they are flipped first and the tree is given the
            // value read back from them. Without a tree only the setting changes.
            services->setShowsHiddenFiles(!services->showsHiddenFiles());
            if (const auto &tree = files.tree())
                tree->setShowsHidden(services->showsHiddenFiles());
        }
    } else if (id == "save") {
        // Saving is a coroutine that outlives this call, so it is detached with a label. Its bool
        // answer is dropped by discard on the way.
        detach(discard(files.editorTabs().save()), "the menu's save");
    } else if (id == "revertToSaved") {
        detach(files.editorTabs().revertToSaved(), "the menu's revert");
    } else if (id == "closeFile") {
        files.editorTabs().closeEditor();
    } else if (id == "toggleEditorPlacement") {
        files.setPlacement(files.placement() == WorkspacePlacement::below
                               ? WorkspacePlacement::beside
                               : WorkspacePlacement::below);
    } else if (id == "togglePreview") {
        files.editorTabs().togglePreview();
    } else if (id == "goToLine") {
        files.finders().showGoToLine();
    } else if (id == "findShow") {
        find(Action::showFindInterface);
    } else if (id == "findReplace") {
        find(Action::showReplaceInterface);
    } else if (id == "findNext") {
        find(Action::nextMatch);
    } else if (id == "findPrevious") {
        find(Action::previousMatch);
    } else if (id == "findUseSelection") {
        find(Action::setSearchString);
    } else if (id == "mention") {
        detach(files.mentionFromMenu(), "the menu's mention");
    } else {
        return false;
    }
    return true;
}

// Turns a task with a result into one without. The task is taken by value and therefore lives in
// this coroutine's frame, which keeps it alive across the await; a reference could dangle once the
// caller returned.
QCoro::Task<> WorkspaceBinding::discard(QCoro::Task<bool> task) {
    co_await std::move(task);
}

// The pane stands beside the front session's terminal while the shells model shows it.
void WorkspaceBinding::renderShells() {
    SessionWorkspace &workspace = window_.workspace()->session();
    const auto &front = facets_.tabs.openSession();
    const ShellActions &actions = facets_.shellActions;
    const bool overview = facets_.overview.isShowingOverview();
    // True only with a front session, which makes the dereferences of owner and front below valid.
    const bool shown = front && !overview && actions.showsShells();
    // Shells are compared by the owner key that ShellActions derives from the front session, not
    // by the session's own key, so two sessions with the same owner count as the same here.
    const std::optional<SessionKey> owner =
        front ? std::optional<SessionKey>(actions.ownerKey(*front)) : std::nullopt;
    // The pane closes under the same session (its last shell ended or was closed) while its
    // terminal has the keyboard, or had it when it went: hidden, the terminal would hand it to
    // whatever comes next.
    const bool handsBack = !shown && !overview && shellsShownFor_ && shellsShownFor_ == owner &&
                           shellPane_->hadKeyboard();
    if (shown)
        shellPane_->showShells(*owner, *front);
    // Hiding the pane can change who holds the keyboard, so handsBack is worked out above, before
    // this call.
    workspace.showShellPane(shown, facets_.layout.shellPlacement(), facets_.layout.shellFraction());
    // Remembers the owner for the next drawing. After showing A's shells it holds A; if the pane
    // then hides with A still in front, the keyboard can go back to the terminal. If B came to
    // front instead, the owners differ and the focus is left alone. A hidden pane stores none, so
    // the hand-back happens once.
    shellsShownFor_ = shown ? owner : std::nullopt;
    if (handsBack && actions.focusTerminal)
        actions.focusTerminal();
}

void WorkspaceBinding::render() {
    WorkspaceView &workspace = *window_.workspace();
    const OpenSessions *open = facets_.context.openSessions;
    // The strip stands in for the sidebar, so it shows only while the sidebar is hidden and at
    // least one session is open. The pointer to the open sessions may be null, which counts as
    // none.
    workspace.setTopRowShown(!facets_.layout.sidebarVisible() && open && !open->sessions().empty());

    const RunController &run = facets_.run;
    // The front as the tabs hold it, read from them, not through the run's controller (which
    // tells a turn later): the window shows its panes in the turn its front is put back, and
    // the stand-in must stand there by the first frame, not the empty state.
    const auto &front = facets_.tabs.openSession();
    // Both keep these values unless there is a front session and a run with a key, so hasTerminal
    // being true also means that front is set.
    std::optional<ExitStatus> ended;
    bool hasTerminal = false;
    if (const auto key = run.runKey(); front && key) {
        QObject *view = run.terminalView();
        hasTerminal = view != nullptr;
        // The terminal's links and drops go to the window's files of the shown run.
        if (auto *terminal = qobject_cast<CorvaneTerminalView *>(view)) {
            // Set again at each drawing because both handlers belong to one run: when the shown
            // run changes, its key does too.
            terminal->openLink = facets_.frontFiles.linkOpener(*key);
            terminal->refuseDrop = facets_.terminalLinks.dropRefusal(*key);
        }
        ended = run.exit();
        if (facets_.tabs.terminalToFocus() == key)
            focusTerminal(qobject_cast<QWidget *>(view), *key);
    }
    const auto overlay = front && hasTerminal
                             ? SessionTexts::remoteOverlay(facets_.texts, *front, std::nullopt)
                             : std::nullopt;
    // The overlay gets its content before it is made visible, so it does not appear with an
    // earlier session's text.
    if (overlay)
        terminalOverlay_->present(*front, *overlay);
    terminalOverlay_->setVisible(overlay.has_value());
    banner_->setEnded(front && hasTerminal && ended ? front : std::nullopt,
                      hasTerminal ? ended : std::nullopt);
    // A front session without a terminal is previewed (or shown starting) in place of the empty
    // state.
    if (front && !hasTerminal) {
        standIn_->setSession(front);
        workspace.setStandIn(standIn_);
    } else {
        standIn_->setSession(std::nullopt);
        workspace.setStandIn(nullptr);
    }
}

// The window asked for the keyboard to go to this terminal; once handled, the request is dropped.
void WorkspaceBinding::focusTerminal(QWidget *terminal, const SessionKey &key) {
    // The callback may run after this function has returned, so it holds the tabs by QPointer and
    // the key as a copy. Without its call to terminalTookFocus, render would go on finding the
    // same key in terminalToFocus and ask for the keyboard again at each drawing.
    QPointer<WindowTabs> tabs(&facets_.tabs);
    TerminalFocus::request(terminal, [tabs, key] {
        if (tabs)
            tabs->terminalTookFocus(key);
    });
}

// The bar is replaced at each drawing, not updated: the old one goes first, and a new one is made
// only if the model holds a notice.
void WorkspaceBinding::renderNotices() {
    const auto &notice = facets_.layout.arrangementNotice();
    if (arrangementBar_) {
        // Dismissing the notice starts in the bar's own callback. Should that lead to a drawing at
        // once, an immediate delete would destroy the bar while its code is still running.
        arrangementBar_->deleteLater();
        arrangementBar_ = nullptr;
    }
    if (!notice)
        return;
    WindowLayout *layout = &facets_.layout;
    arrangementBar_ =
        makeArrangementNoticeBar(*notice, [layout] { layout->dismissArrangementNotice(); });
    // The constructor filled the column with the failure banner at 0, the format banners at 1 and
    // the phone bar at 2. Inserting at 2 pushes the phone bar to 3, so a change to that order must
    // change this index too.
    static_cast<QVBoxLayout *>(noticeColumn_->layout())->insertWidget(2, arrangementBar_);
}

} // namespace corvane::ui
