#include "CorvaneUI/Platform/Widgets/AlertTextWidth.h"

#include <QLabel>
#include <QMessageBox>

#include <algorithm>

namespace corvane::ui {

void AlertTextWidth::fit(QMessageBox &box) {
    // The labels the message box makes for its text and its informative text.
    for (const char *name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        auto *label = box.findChild<QLabel *>(QLatin1String(name));
        if (!label || label->text().isEmpty())
            continue;
        int widest = 0;
        for (const QString &line : label->text().split(QLatin1Char('\n')))
            widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
        label->setMinimumWidth(std::min(widest + 1, lineWidth));
    }
}

} // namespace corvane::ui
