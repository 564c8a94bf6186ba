#pragma once

#include "model/SessionSummary.h"

#include "CorvaneUI/Runner/ActionTarget.h"
#include "CorvaneUI/Views/Common/LiveScope.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace corvane::ui {

class RunController;
class WindowMachines;
class RunningTabs;
struct ResumeBarPresentation;

// The bar at the bottom of a conversation shown without a terminal: Resume, or why the
// conversation can't be resumed, or what to do about its vanished folder. While it offers
// Resume, Return pressed anywhere in its window presses it, unless the keyboard is in a control
// that takes Return itself (a text field, a terminal, a list, a button).
class ResumeBarView : public QWidget {
public:
    // Resume goes to the shown run's `run`, Locate Folder to `machines`.
    ResumeBarView(RunController &run, WindowMachines &machines, RunningTabs &runningTabs,
                  QWidget *parent = nullptr);

    void setSession(std::optional<SessionSummary> session);

    // Locate Folder… for a session here: the folder chooser over `window`, opened where the
    // session was. A session on a computer is located with that computer's folder sheet, which
    // the machines facet raises itself.
    static std::function<QCoro::Task<std::optional<std::filesystem::path>>(const SessionSummary &)>
    localFolderChooser(QPointer<QWidget> window);

    QPushButton *resumeButton() const { return resume_; }
    QPushButton *elsewhereButton() const { return elsewhere_; }
    QPushButton *locateButton() const { return locate_; }
    QLabel *hintLabel() const { return hint_; }
    QLabel *missingLabel() const { return missing_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Return as it reaches the window: pressed where nothing on its way took it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void apply(const ResumeBarPresentation &shown);
    bool pressesResume(const QKeyEvent &key) const;
    static QCoro::Task<> resumeElsewhere(QPointer<ResumeBarView> self, ActionTarget target);

    RunController &run_;
    WindowMachines &machines_;
    RunningTabs &runningTabs_;
    std::optional<SessionSummary> session_;
    QColor foreground_;
    QColor background_;
    bool resumesOnReturn_ = false;
    LiveScope live_;
    // The window whose Return the bar watches while it is shown.
    QPointer<QWidget> watched_;
    QLabel *reason_;
    QPushButton *resume_;
    QPushButton *elsewhere_;
    QPushButton *locate_;
    QLabel *missing_;
    QLabel *hint_;
    QLabel *lost_;
};

} // namespace corvane::ui
