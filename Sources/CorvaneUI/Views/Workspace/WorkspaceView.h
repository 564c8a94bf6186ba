#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QStackedLayout;
class QVBoxLayout;

namespace corvane::ui {

class EmptyStateView;
class FilesWorkspace;
class LayerFade;
class SessionWorkspace;

// The right-hand pane of a window: the tab strip row, and under it the main area, which shows
// the session in front (its files workspace around the session's workspace), the grid of
// session cards, or the empty state with its advice.
class WorkspaceView : public QWidget {
public:
    explicit WorkspaceView(QWidget *parent = nullptr);
    // Lets go of the grid shown, which is not its own to delete.
    ~WorkspaceView() override;

    // The empty state and a session each leave the overview: the view lets go of the grid at
    // once, and the grid's picture fades out over what takes its place, over the whole area it
    // filled.
    void showEmpty(const std::string &advice);
    // Shows the session's page with `content` as its terminal, in place of the one before (see
    // `SessionWorkspace::showTerminal`).
    void showSession(QWidget *content);
    // Shows the grid of session cards over the whole main area, in place of the session or the
    // empty state, which go at once: it fades in over `fadeMilliseconds` over nothing, and
    // fades out over as long when something takes its place. Taken back while it fades out, it
    // fades in again from where it was. Without `fadesIn` it stands whole at once, as in a
    // workspace coming into view, whose first frame shows it. The caller keeps owning the grid,
    // which is live from the first frame and never itself faded (`LayerFade`).
    void showOverview(QWidget *grid, int fadeMilliseconds, bool fadesIn = true);

    // The row over everything (the tab strip), shown only while `setTopRowShown` says so.
    void setTopRow(QWidget *row);
    void setTopRowShown(bool shown);
    bool showsTopRow() const;
    // What stands in for a front session without a terminal (starting, or its preview). While
    // one is set, it takes the place of the empty state, in the terminal's place beside the file
    // panel, the editor and the shells. The view takes it over.
    void setStandIn(QWidget *standIn);
    bool showsStandIn() const;

    // What lies at the top of whatever the main area shows (the stop notice): over the session's
    // workspace while the session shows, over the whole area under the tab strip row otherwise.
    // It follows into its parent of the moment; the view takes it over.
    void setNotice(QWidget *notice);
    QWidget *mainArea() const { return mainArea_; }
    FilesWorkspace &files() const { return *files_; }
    SessionWorkspace &session() const { return *session_; }
    // The terminal of the session's page.
    QWidget *sessionContent() const;
    // The session's terminal came into sight: shown here, or with the page or window around it.
    std::function<void()> onSessionShown;

private:
    void leaveOverview();
    void releaseOverview(QWidget &grid);
    void showPage();
    void placeNotice();

    QVBoxLayout *column_;
    QWidget *topRow_ = nullptr;
    QWidget *topDivider_;
    bool topRowShown_ = false;
    QWidget *mainArea_;
    // The pages, and the overview above them while it shows, with what fades it in or out.
    QStackedLayout *layers_;
    QStackedLayout *stack_;
    // Under the overview: nothing, while it fades in.
    QWidget *blank_;
    EmptyStateView *empty_;
    SessionWorkspace *session_;
    FilesWorkspace *files_;
    QPointer<QWidget> overview_;
    std::unique_ptr<LayerFade> overviewFade_;
    int overviewFadeMilliseconds_ = 0;
    QWidget *standIn_ = nullptr;
    QWidget *notice_ = nullptr;
    bool wantsSession_ = false;
};

} // namespace corvane::ui
