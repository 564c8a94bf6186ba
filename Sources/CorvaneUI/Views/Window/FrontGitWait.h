#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace corvane::ui {

class AppModel;

// Holds a window's panes out of sight at their first showing until git has first answered for
// the folder of the session in front, for at most `longestMilliseconds`: their first frame then
// shows the status bar's git part with the rest of the bar, not a frame after it. A folder on
// another computer is not waited for: its git answers once the computer's connection is up.
// One per window, its child, made when first asked; main thread.
class FrontGitWait : public QObject {
    Q_OBJECT

public:
    static constexpr int longestMilliseconds = 1000;

    // Whether the panes of `window` wait still. Asked in the window's render, which reads git's
    // answer through `model` and so runs again when it comes; `render` runs it again when the
    // wait is up without one.
    static bool holds(QWidget &window, const AppModel &model, const std::function<void()> &render);

private:
    FrontGitWait(QWidget &window, const std::function<void()> &render);

    bool timeUp_ = false;
};

} // namespace corvane::ui
