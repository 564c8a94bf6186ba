#pragma once

#include <QLabel>

namespace corvane::ui {

// A word-wrapped label that asks for the width of its text on one line. A wrapped QLabel's own
// hint for a line of more than some twenty characters is a narrow box, and in a row beside a
// stretch that is all it gets, so that a short sentence broke in two in a wide pane. This one
// takes the room its line needs where the row has it, and wraps only where the row is narrower.
// For plain text: the line is measured as its characters stand.
class LineFirstLabel : public QLabel {
public:
    explicit LineFirstLabel(const QString &text = {}, QWidget *parent = nullptr);

    QSize sizeHint() const override;
};

} // namespace corvane::ui
