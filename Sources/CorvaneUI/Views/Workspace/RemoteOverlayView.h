#pragma once

#include "CorvaneUI/Presentation/RemoteSessionWording.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"

#include "model/SessionSummary.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace corvane::ui {

class BusySpinner;
class RunController;

// What covers a remote session's terminal while its computer is away or its sessions there are
// unread: the computer's icon, the title (with a spinner while waiting) and a detail, on a
// card, and a button that asks the computer to connect now. Over the last screen it lets a
// little of the terminal show through.
class RemoteOverlayView : public QWidget {
public:
    // The colours are the shown run's terminal's, the computer's icon is read from `texts`.
    RemoteOverlayView(SessionTexts::Sources texts, const RunController &run, bool coversLastScreen,
                      QWidget *parent = nullptr);

    void present(const SessionSummary &session, const RemoteSessionWording::Overlay &overlay);

    QLabel *title() const { return title_; }
    // "Try Now" or "Connect"; hidden when the overlay offers nothing to do.
    QPushButton *actionButton() const { return action_; }
    bool showsSpinner() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Clicks anywhere on the overlay stay here, never reaching the terminal beneath.
    void mousePressEvent(QMouseEvent *event) override;

private:
    SessionTexts::Sources texts_;
    const RunController &run_;
    bool coversLastScreen_;
    QColor background_;
    QColor foreground_;
    QWidget *card_;
    QLabel *icon_;
    BusySpinner *spinner_;
    QLabel *title_;
    QLabel *detail_;
    QPushButton *action_;
    std::optional<SessionSummary> session_;
};

} // namespace corvane::ui
