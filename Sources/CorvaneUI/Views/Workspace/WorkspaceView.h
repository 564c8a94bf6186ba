#pragma once

#include "CorvaneUI/Files/Workspace/WorkspacePlacement.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QGridLayout;
class QSplitter;
class QStackedLayout;
class QVBoxLayout;

namespace corvane::ui {

class EmptyStateView;
class LayerFade;

// The right-hand pane of a window: the tab strip row over the session in front (its terminal
// under a possible banner, or the view that stands in for it), or the empty state with its
// advice. The session's column (its terminal or stand-in, the editor and the shells) has the
// footer at its foot, as wide as the column; the file panel beside it reaches down past it.
class WorkspaceView : public QWidget {
public:
    explicit WorkspaceView(QWidget *parent = nullptr);
    // Lets go of the session content shown, which is not its own to delete.
    ~WorkspaceView() override;

    // The empty state and a session each leave the overview: the view lets go of the grid at
    // once, and the grid's picture fades out over what takes its place, over the whole area it
    // filled.
    void showEmpty(const std::string &advice);
    // Shows `content` as the session area in place of the one before; the caller keeps owning
    // what it hands in (a terminal view outlives the window that shows it) and may delete it
    // while it is shown: the view then lets go of it. Content let go of with the keyboard leaves
    // it in the window.
    void showSession(QWidget *content);
    // Shows the grid of session cards over the whole area under the top row, in place of the
    // session or the empty state, which go at once: it fades in over `fadeMilliseconds` over
    // nothing, and fades out over as long when something takes its place. Taken back while it
    // fades out, it fades in again from where it was. Without `fadesIn` it stands whole at once,
    // as in a workspace coming into view, whose first frame shows it. The caller keeps owning the
    // grid, which is live from the first frame and never itself faded (`LayerFade`).
    void showOverview(QWidget *grid, int fadeMilliseconds, bool fadesIn = true);

    // The row over everything (the tab strip), shown only while `setTopRowShown` says so.
    void setTopRow(QWidget *row);
    void setTopRowShown(bool shown);
    // A banner over the terminal (a process that ended, or what to do about a folder gone), above
    // those set before; the view takes it over.
    void setBanner(QWidget *banner);
    // What lies over the terminal (a remote computer away); the view takes it over.
    void setSessionOverlay(QWidget *overlay);
    // What stands in for a front session without a terminal (starting, or its preview). While
    // one is set, it takes the place of the empty state, in the terminal's place beside the file
    // panel, the editor and the shells.
    void setStandIn(QWidget *standIn);
    // The shells beside the session: the second side of the split, below or beside the
    // terminal, taking `fraction` of the workspace. The view takes the pane over.
    void setShellPane(QWidget *pane);
    void showShellPane(bool shown, WorkspacePlacement placement, double fraction);
    bool showsShellPane() const;
    QSplitter *split() const { return split_; }
    // A drag of the split (or a double-click on it, back to the default) gives a new fraction.
    std::function<void(double fraction)> onShellFractionChanged;

    // The strip under the session's column (the status bar), after a divider; it shows with the
    // session and goes with it, never under the overview or the empty state. The view takes it
    // over.
    void setFooter(QWidget *footer);

    // The editor beside or below the terminal, taking `fraction` of the terminal's side. The
    // view takes the pane over.
    void setEditorPane(QWidget *pane);
    // The file panel, left of the session column; shown at the width `widthIn` gives for the
    // workspace's width (infinite before its first layout), asked again as that changes.
    void setFilePanel(QWidget *panel);
    void showFilePanel(bool shown, std::function<double(double workspaceWidth)> widthIn);
    QWidget *filePanel() const { return filePanel_; }
    QSplitter *panelSplit() const { return panelSplit_; }
    // A drag of the panel's handle: the width asked for and the workspace's width.
    std::function<void(double width, double workspaceWidth)> onFilePanelWidthChanged;
    // A double-click on the panel's handle.
    std::function<void()> onFilePanelWidthReset;
    void showEditorPane(bool shown, WorkspacePlacement placement, double fraction);
    QSplitter *editorSplit() const { return editorSplit_; }
    std::function<void(double fraction)> onEditorFractionChanged;

    bool showsStandIn() const;
    bool showsTopRow() const;
    QWidget *sessionContent() const { return content_.data(); }
    // The session content came into sight: shown here, or with the page or window around it.
    std::function<void()> onSessionShown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A pane on the second side of a split (the shells, the editor) and how it is placed.
    struct SidePane {
        QWidget *widget = nullptr;
        bool shown = false;
        WorkspacePlacement placement = WorkspacePlacement::below;
        double fraction;
    };
    static void setSidePane(QSplitter &split, SidePane &side, QWidget *pane);
    static void showSidePane(QSplitter &split, SidePane &side, bool shown,
                             WorkspacePlacement placement, double fraction);

    void releaseContent();
    void release(QWidget &content);
    void leaveOverview();
    void releaseOverview(QWidget &grid);
    void showPage();
    void applyShellSizes();
    void applyEditorSizes();
    int editorSplitLength() const;
    void applyPanelWidth();

    QVBoxLayout *column_;
    QWidget *topRow_ = nullptr;
    QWidget *topDivider_;
    bool topRowShown_ = false;
    // The pages, and the overview above them while it shows, with what fades it in or out.
    QStackedLayout *layers_;
    QStackedLayout *stack_;
    // Under the overview: nothing, while it fades in.
    QWidget *blank_;
    EmptyStateView *empty_;
    QWidget *sessionPage_;
    QVBoxLayout *sessionLayout_;
    QGridLayout *terminalArea_;
    // The shells' split over the footer: what the file panel stands beside.
    QWidget *sessionColumn_;
    QVBoxLayout *columnLayout_;
    QSplitter *split_;
    SidePane shell_{.fraction = 0.4};
    QSplitter *editorSplit_;
    QSplitter *panelSplit_ = nullptr;
    QWidget *filePanel_ = nullptr;
    std::function<double(double)> panelWidthIn_;
    SidePane editor_{.fraction = 0.45};
    // Guarded: the runner deletes a run's terminal when the run is resumed, while it is shown.
    QPointer<QWidget> content_;
    QPointer<QWidget> overview_;
    std::unique_ptr<LayerFade> overviewFade_;
    int overviewFadeMilliseconds_ = 0;
    QWidget *standIn_ = nullptr;
    bool wantsSession_ = false;
};

} // namespace corvane::ui
