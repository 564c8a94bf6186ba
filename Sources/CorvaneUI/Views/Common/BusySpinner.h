#pragma once

#include "CorvaneUI/Views/Common/TurningWidget.h"

namespace corvane::ui {

// The small round busy indicator, in the palette's text colour, named for assistive technology
// by what is being waited for. It turns only while it is on screen: no timer runs for one that
// is hidden, or whose window is.
class BusySpinner : public TurningWidget {
public:
    explicit BusySpinner(const QString &label = {}, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace corvane::ui
