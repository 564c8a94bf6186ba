#pragma once

#include "CorvaneUI/Views/Sidebar/FilterBar.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"
#include "CorvaneUI/Views/Sidebar/SessionListPresentation.h"

#include <QObject>

#include <optional>
#include <unordered_map>

namespace corvane::ui {

class AppModel;
class SessionListView;
struct SessionListState;

// Keeps a window's sidebar column drawn from its window model, and hands the user's gestures in
// the column to the model: its folds, the Earlier tiers and the filter live on the model.
class SessionListBinding : public QObject {
public:
    SessionListBinding(AppModel &app, SessionListView &view,
                       SessionActionsMenu::Options menuOptions = {});
    // The window's sidebar column, drawn from its model for as long as the column lives, with
    // the rename sheet it asks for. `menuOptions` give the row menus the window's opening.
    static SessionListView *makeView(AppModel &app, SessionActionsMenu::Options menuOptions = {});

    // What the column shows now, from the window model and its companions.
    SessionListState state() const;

    // The filter bar's inputs: the remote computers to choose from, and whether the archived
    // chip shows (while archived sessions show or any exist).
    FilterBarState filterBarState() const;
    // The row menu of a session, as it would open now.
    std::vector<SessionMenuEntry> menuEntries(const SessionKey &key) const;

private:
    void render();
    void showContextMenu(const SessionKey &key, const QPoint &at);
    void showGroupMenu(const ProjectKey &key, const QPoint &at);
    void wire();
    SessionRowInputs rowInputs(const SessionSummary &session) const;

    AppModel &app_;
    SessionListView &view_;
    SessionActionsMenu::Options menuOptions_;
    // Whether the list showed when last drawn: the toggle turns that over.
    bool shownExpanded_ = false;
};

} // namespace corvane::ui
