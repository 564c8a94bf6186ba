#pragma once

#include <QObject>

namespace corvane::ui {

class AppModel;
class StatusBarView;

// Keeps the status bar's git item on the window model's git state of the front session, and
// asks for a fresh look whenever the window becomes the key window. Lives as long as the bar.
class StatusBarGit : public QObject {
public:
    static StatusBarGit *attach(StatusBarView &bar, AppModel &app);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    StatusBarGit(StatusBarView &bar, AppModel &app);
    void render();

    StatusBarView &bar_;
    AppModel &app_;
};

} // namespace corvane::ui
