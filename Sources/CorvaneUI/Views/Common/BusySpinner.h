#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace corvane::ui {

// The small round busy indicator, in the palette's text colour, named for assistive technology
// by what is being waited for. It turns only while it is on screen: no timer runs for one that
// is hidden, or whose window is.
class BusySpinner : public QWidget {
public:
    explicit BusySpinner(const QString &label = {}, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QBasicTimer turning_;
};

} // namespace corvane::ui
