#include "CorvaneUI/Views/Common/Divider.h"

#include <QFrame>

namespace corvane::ui {

QFrame *horizontalDivider() {
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace corvane::ui
