#pragma once

#include <QWidget>

namespace corvane::ui {

// The line drawn between a bar and what follows it: one pixel high, as wide as its row, in the
// palette's divider colour (Mid), so that the row under a bar is the line itself.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {0, 1}; }
    QSize minimumSizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace corvane::ui
