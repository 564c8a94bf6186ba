#pragma once

#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/Views/Notices/PhoneNoticeBar.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionTab.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"

#include "model/SessionKey.h"

#include <QCoro/QCoroTask>

#include <string>

#include <QObject>
#include <QPointer>

namespace corvane::ui {

class AppModel;
class EditorPaneView;
class FileAlertsView;
class FilePanelView;
class FrontFiles;
class FrontGit;
class WorkspaceFiles;
class EndedBannerView;
class FormatNoticeBanners;
class RemoteNotes;
class RemoteOverlayView;
class MainWindow;
class NoticeBar;
class RunController;
class RunningTabs;
class SessionStandInView;
class ShellActions;
class ShellClosingDialog;
class ShellPaneView;
class StopNoticeView;
class TabClosing;
class TabSelection;
class TabStripView;
class TerminalLinks;
class WindowFlags;
class WindowLayout;
class WindowMachines;
class WindowOverview;
class WindowPreview;
class WindowQuestions;
class WindowTabs;
struct WindowContext;

// Ties a window's workspace to its model: the tab strip while the sidebar is hidden, the banner
// over an ended process, what stands in for a session without a terminal, the stop notice, and
// the notice bars over the workspace column, and the shells beside the session with their
// closing question, and the file workspace's ways out of the model. Lives as long as the window.
class WorkspaceBinding : public QObject {
public:
    // The window's parts the workspace draws from and hands gestures to, and that the views it
    // makes (the strip, the banners, the shells, the editor, the file panel) are built from.
    struct Facets {
        const WindowContext &context;
        SessionTexts::Sources texts;
        WindowTabs &tabs;
        TabSelection &selection;
        TabClosing &tabClosing;
        WindowLayout &layout;
        const WindowOverview &overview;
        WindowQuestions &questions;
        WindowFlags &flags;
        WindowMachines &machines;
        RemoteNotes &remoteNotes;
        // The shown run, which the terminal, the banner and the stand-in draw.
        RunController &run;
        const WindowPreview &preview;
        RunningTabs &runningTabs;
        FrontGit &frontGit;
        ShellActions &shellActions;
        TerminalLinks &terminalLinks;
        WorkspaceFiles &files;
        FrontFiles &frontFiles;
    };
    // What the workspace asks of the window as a whole: the session menu of the strip's tabs,
    // whose choices reach across the window, and the phone console's notice the window holds.
    struct WindowParts {
        SessionActionsMenu::ForWindow sessionMenu;
        PhoneNoticeBar::Window phone;
    };

    // Picks the window's facets and parts out of its model.
    static WorkspaceBinding *attach(MainWindow &window, AppModel &app);
    ~WorkspaceBinding() override;

    TabStripView *tabStrip() const { return strip_; }
    EndedBannerView *endedBanner() const { return banner_; }
    SessionStandInView *standIn() const;
    ShellPaneView *shellPane() const { return shellPane_; }
    EditorPaneView *editorPane() const { return editorPane_; }
    FileAlertsView *fileAlerts() const { return fileAlerts_; }
    FilePanelView *filePanel() const { return filePanel_; }
    // The menu's file and find commands; false for another command.
    static bool fileCommand(WorkspaceFiles &files, const std::string &id);
    // The format banners, first in the notice column.
    FormatNoticeBanners *formatBanners() const { return formatBanners_; }
    // The arrangement notice while the model holds one.
    NoticeBar *arrangementBar() const { return arrangementBar_; }

private:
    WorkspaceBinding(MainWindow &window, const Facets &facets, WindowParts parts);
    void render();
    void renderNotices();
    void renderShells();
    void renderEditor();
    static QCoro::Task<> discard(QCoro::Task<bool> task);
    void focusTerminal(QWidget *terminal, const SessionKey &key);
    void wireShells();
    void wireFiles();
    // Binds the keyboard watch once the window has its platform window, and re-places the close
    // shortcut each time the window comes to the front.
    bool eventFilter(QObject *watched, QEvent *event) override;

    MainWindow &window_;
    Facets facets_;
    TabStripView *strip_;
    EndedBannerView *banner_;
    // The workspace owns the stand-in only once it was shown there; until then the binding does.
    QPointer<SessionStandInView> standIn_;
    StopNoticeView *stopNotice_;
    RemoteOverlayView *terminalOverlay_;
    ShellPaneView *shellPane_;
    // The owner whose shells the pane showed at the last drawing; none while it was hidden.
    std::optional<SessionKey> shellsShownFor_;
    ShellClosingDialog *shellClosing_;
    QWidget *noticeColumn_;
    FormatNoticeBanners *formatBanners_;
    NoticeBar *arrangementBar_ = nullptr;
    EditorPaneView *editorPane_ = nullptr;
    FileAlertsView *fileAlerts_ = nullptr;
    FilePanelView *filePanel_ = nullptr;
};

} // namespace corvane::ui
