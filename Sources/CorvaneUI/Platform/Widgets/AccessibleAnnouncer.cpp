#include "CorvaneUI/Platform/Widgets/AccessibleAnnouncer.h"

#include "CorvaneUI/Kit/QtText.h"

#include <QAccessible>
#include <QLabel>
#include <QPointer>

namespace corvane::ui {

namespace {

// One live label per window, shared by every announcer made for it: views make an announcer
// whenever they speak, and a label each time would pile up in the window.
QLabel *announcementLabel(QWidget *window) {
    if (!window)
        return nullptr;
    const QString name = QStringLiteral("announcement");
    if (auto *existing = window->findChild<QLabel *>(name, Qt::FindDirectChildrenOnly))
        return existing;
    auto *label = new QLabel(window);
    label->setObjectName(name);
    label->setFixedSize(1, 1);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

Announcer makeAccessibleAnnouncer(QWidget *window) {
    QPointer<QLabel> label = announcementLabel(window);
    // No queue and no suppression of repeats: every call is spoken.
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
