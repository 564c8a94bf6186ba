#pragma once

#include "CorvaneUI/Views/Sidebar/SessionListPresentation.h"

#include <QObject>

#include <optional>
#include <unordered_map>

namespace corvane::ui {

class AppModel;
class SessionListView;
struct SessionListState;

// Keeps a window's sidebar column drawn from its window model, and hands the user's gestures in
// the column to the model. The column's fold and the sections the user folded live here until
// the window model keeps them.
class SessionListBinding : public QObject {
public:
    SessionListBinding(AppModel &app, SessionListView &view);
    // The window's sidebar column, drawn from its model for as long as the column lives.
    static SessionListView *makeView(AppModel &app);

    // What the column shows now, from the window model and its companions.
    SessionListState state() const;
    // Whether a group's section is folded: by the user's choice, else open while it holds the
    // window's open session or a session that runs, folded otherwise.
    bool isCollapsed(const ProjectGroup &group) const;

private:
    void render();
    void wire();
    SessionRowInputs rowInputs(const SessionSummary &session) const;

    AppModel &app_;
    SessionListView &view_;
    std::unordered_map<ProjectKey, bool> groupFolds_;
    // Whether the list showed when last drawn: the toggle turns that over.
    bool shownExpanded_ = false;
};

} // namespace corvane::ui
