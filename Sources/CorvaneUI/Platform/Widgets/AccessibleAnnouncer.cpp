#include "CorvaneUI/Platform/Widgets/AccessibleAnnouncer.h"

#include "CorvaneUI/Kit/QtText.h"

#include <QAccessible>
#include <QLabel>
#include <QPointer>

namespace corvane::ui {

Announcer makeAccessibleAnnouncer(QWidget *window) {
    QPointer<QLabel> label = new QLabel(window);
    label->setObjectName(QStringLiteral("announcement"));
    label->setFixedSize(1, 1);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return [label](const std::string &text) {
        if (!label)
            return;
        label->setText(toQString(text));
        label->setAccessibleName(toQString(text));
        QAccessibleEvent event(label.data(), QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    };
}

} // namespace corvane::ui
