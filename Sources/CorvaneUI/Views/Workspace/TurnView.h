#pragma once

#include "CorvaneUI/Views/Workspace/SessionPreviewPresentation.h"

#include <QColor>
#include <QFont>
#include <QWidget>

class QLabel;

namespace corvane::ui {

// One turn of a session's preview, read-only: the person's after a "›" in the accent colour on a
// faint rounded ground, the agent's after an empty marker column as wide, so that the texts of
// both start at one place.
class TurnView final : public QWidget {
public:
    struct Look {
        QFont font;
        // The turn's text.
        QColor ink;
        // Under the person's turns, before its 7.5 %.
        QColor ground;
    };
    TurnView(const SessionPreviewPresentation::Row &row, const Look &look,
             QWidget *parent = nullptr);

    QLabel *text() const { return text_; }

    static constexpr int greatestWidth = 760;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *text_;
    // The person's turns only.
    QColor ground_;
};

} // namespace corvane::ui
