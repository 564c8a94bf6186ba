#pragma once

#include "CorvaneUI/Kit/KeyedListModel.h"
#include "CorvaneUI/Views/Sidebar/CopyingLinesView.h"
#include "CorvaneUI/Views/Sidebar/FilterBar.h"
#include "CorvaneUI/Views/Sidebar/SessionListPresentation.h"
#include "CorvaneUI/Views/Sidebar/ThirdClickGuard.h"

#include <QListView>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QDrag;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace corvane::ui {

class CutLabel;
class EmptyStateView;
class FailureBanner;

// The sidebar's session column as it is to be drawn.
struct SessionListState {
    std::string title = "Recent Folders";
    bool isExpanded = true;
    // The header's filter bar, drawn only while the list is expanded.
    std::optional<FilterBarState> filterBar;
    // The session query's failure: its sentence and the suggestion that may follow.
    std::optional<std::pair<std::string, std::optional<std::string>>> failure;
    // One line per computer whose sessions are being copied here.
    std::vector<CopyingLine> copyingLines;
    // Stands in for the list when there are no groups.
    std::optional<ListPlaceholder> placeholder;
    SessionListItems items;
    // The moment the rows tell their times from.
    Date now;
    // Keys of the selected sessions.
    std::unordered_set<std::string> selection;
    // The one-time note that explains the Earlier folds, above the list.
    bool showsEarlierNote = false;
    // The welcome's note above the list while a new installation finds its sessions: what was
    // found, and whether the list folds some of it under Earlier.
    struct WelcomeNote {
        std::string text;
        bool folds = false;
        bool operator==(const WelcomeNote &) const = default;
    };
    std::optional<WelcomeNote> welcomeNote;
    // The undo bar's report of the last archive change, while it may be reversed.
    std::optional<std::string> undoMessage;
    // The window has an undo manager, whose Undo reverses the same change.
    bool undoShowsShortcut = false;
};

// The list itself: a plain list view that tells a click, a double click and Return apart, lets
// the third click of a triple click do nothing, opens and closes the fold under the keyboard
// with the right and left arrows, as a sidebar's collapsible sections do, steps into a folded
// neighbouring group with the up and down arrows, and opens the current row's menu with the
// Menu key or Shift+F10.
class SessionListWidget : public QListView {
public:
    using QListView::QListView;

    std::function<void(const QModelIndex &)> onClick;
    std::function<void(const QModelIndex &)> onDoubleClick;
    // Return or Enter; true when it opened something, else the key travels on.
    std::function<bool()> onReturn;
    // The right (open) or left (close) arrow on a row; true when the row is a fold it changed.
    std::function<bool(const QModelIndex &, bool open)> onFoldKey;
    // The down (+1) or up (-1) arrow; true when it stepped into a neighbouring group.
    std::function<bool(int direction)> onStepAcrossGroups;
    // The drag of a row that moved under the pressed button; none for a row that is no session.
    std::function<QDrag *(const QModelIndex &)> makeDrag;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supported) override;

private:
    bool clickPending_ = false;
    bool swallowNextClick_ = false;
    ThirdClickGuard thirdClick_;
};

// The sidebar column: the header with its fold toggle, the failure line, and the grouped list
// or its placeholder. It holds no state: it draws what it is given and tells the user's gestures
// as signals; the two questions only its owner answers stay hooks.
class SessionListView : public QWidget {
    Q_OBJECT

public:
    // The least height of the list, or its placeholder, while the list is unfolded.
    static constexpr int listLeastHeight = 200;

    explicit SessionListView(QWidget *parent = nullptr);

    void present(SessionListState state);
    // The lines of the list presented last with some of them changed in place: only those rows
    // are told, and nothing else of the column is looked at.
    void presentLines(SessionListItems items);
    // A session row dragged as the session's payload with its title; none for other rows.
    QDrag *dragOf(const QModelIndex &index);
    // Scrolls the session's row to the middle of the list; nothing when it is not drawn.
    void revealRow(const std::string &key);

    // Return with rows selected; true when it opened something. One owner answers.
    std::function<bool(std::vector<SessionKey>)> onOpenSelection;
    // The up or down arrow at a group's edge: true when the selection moved into the next group.
    std::function<bool(int direction)> onStepAcrossGroups;

    SessionListWidget *list() const { return list_; }
    QToolButton *foldToggle() const { return toggle_; }
    FilterBar *filterBar() const { return filterBar_; }
    EmptyStateView *placeholderView() const { return placeholder_; }
    FailureBanner *failureBanner() const { return failureBanner_; }
    CopyingLinesView *copyingLines() const { return copying_; }
    // The undo strip with the divider over it.
    QWidget *undoBar() const { return undoBar_; }
    QWidget *earlierNote() const { return earlierNote_; }
    QPushButton *earlierNoteButton() const { return earlierNoteButton_; }
    QWidget *welcomeNote() const { return welcomeNote_; }
    QLabel *welcomeNoteText() const { return welcomeNoteText_; }
    QLabel *welcomeNoteFolds() const { return welcomeNoteFolds_; }
    QPushButton *welcomeNoteButton() const { return welcomeNoteButton_; }
    QLabel *undoMessage() const;
    // "Ctrl+Z" before the Undo button, while the window's Undo reverses the change.
    QLabel *undoKey() const { return undoKey_; }
    QPushButton *undoButton() const { return undoButton_; }
    // The row of a session as it shows now; none for a header or a fold.
    const SessionRowPresentation *rowPresentation(int row) const;
    // Whether the list, the placeholder or neither (folded) shows.
    bool showsList() const;
    bool showsPlaceholder() const;

Q_SIGNALS:
    void foldToggled();
    void groupToggled(const ProjectKey &group, bool expand);
    // A group's Earlier fold clicked; with Alt held every Earlier fold goes the same way.
    void earlierToggled(const ProjectKey &group, bool open, bool everyFold);
    void earlierFoldersToggled(bool open);
    // The list's selected sessions, after the user changed them.
    void selectionEdited(const std::vector<SessionKey> &keys);
    void sessionClicked(const SessionKey &key);
    void sessionDoubleClicked(const SessionKey &key);
    // A context menu asked for on a session's row, at a point on the screen.
    void sessionMenuAsked(const SessionKey &key, const QPoint &at);
    // A context menu asked for on a folder group's header.
    void groupMenuAsked(const ProjectKey &group, const QPoint &at);
    // The undo bar's button.
    void undoArchiveAsked();
    // "Got it" on the Earlier note.
    void earlierNoteDismissed();
    // "Got it" on the welcome's note.
    void welcomeNoteDismissed();

private:
    // The parts of the column, from the top down, and the list's input.
    QHBoxLayout *makeHeader();
    QVBoxLayout *makeNotes();
    QWidget *makeContent();
    QWidget *makeUndoBar();
    void wireList();
    void applySelection(const std::unordered_set<std::string> &keys);
    void selectionWasEdited();
    std::vector<SessionKey> selectedKeys() const;
    const SessionListItem *itemAt(const QModelIndex &index) const;
    void clicked(const QModelIndex &index);

    QToolButton *toggle_;
    FilterBar *filterBar_;
    FailureBanner *failureBanner_;
    CopyingLinesView *copying_;
    QStackedWidget *content_;
    SessionListWidget *list_;
    EmptyStateView *placeholder_;
    QWidget *spacer_;
    QWidget *undoBar_;
    QWidget *earlierNote_;
    QPushButton *earlierNoteButton_;
    QWidget *welcomeNote_;
    QLabel *welcomeNoteText_;
    QLabel *welcomeNoteFolds_;
    QPushButton *welcomeNoteButton_;
    // The undo bar's message on at most two lines, the second cut at its end.
    CutLabel *undoMessage_;
    QLabel *undoKey_;
    QPushButton *undoButton_;
    class Model;
    Model *model_;
    bool applying_ = false;
};

} // namespace corvane::ui
