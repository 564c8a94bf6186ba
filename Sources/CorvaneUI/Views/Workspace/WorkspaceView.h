#pragma once

#include <QWidget>

#include <string>

class QStackedLayout;
class QVBoxLayout;

namespace corvane::ui {

class EmptyStateView;

// The right-hand pane of a window: the session in front (its terminal or the view that stands in
// for it), or the empty state with its advice.
class WorkspaceView : public QWidget {
public:
    explicit WorkspaceView(QWidget *parent = nullptr);

    void showEmpty(const std::string &advice);
    // Shows `content` as the session area in place of the one before; the caller keeps owning
    // what it hands in (a terminal view outlives the window that shows it).
    void showSession(QWidget *content);

    bool showsSession() const;
    EmptyStateView *emptyState() const { return empty_; }
    QWidget *sessionContent() const { return content_; }

private:
    QStackedLayout *stack_;
    EmptyStateView *empty_;
    QWidget *sessionPage_;
    QVBoxLayout *sessionLayout_;
    QWidget *content_ = nullptr;
};

} // namespace corvane::ui
