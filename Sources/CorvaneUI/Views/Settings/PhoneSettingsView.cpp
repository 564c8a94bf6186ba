#include "CorvaneUI/Views/Settings/PhoneSettingsView.h"

#include <QWidget>

namespace corvane::ui {

// The tab's place in the window; the phone console's controls come with the console's views.
QWidget *PhoneSettingsView::make(AppSettings &, PhoneConsole *, QWidget *parent) {
    auto *tab = new QWidget(parent);
    tab->setObjectName(QStringLiteral("phoneSettings"));
    tab->setMinimumSize(520, 200);
    return tab;
}

} // namespace corvane::ui
