/*
 * Paints a fixed-size spinner at the turn SpinnerDrawing::turnNow() gives for each paint, so no
 * angle is stored here; the first one built also registers the accessibility factory for all.
 */
#include "CorvaneUI/Views/Common/BusySpinner.h"

#include "CorvaneUI/Kit/SpinnerDrawing.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace corvane::ui {

namespace {

// Told as the progress indicator it stands for, as the toolkit's own busy bar was.
QAccessibleInterface *accessibleSpinner(const QString &, QObject *object) {
    // The factory may be asked about other objects, and null leaves those to the next one.
    // BusySpinner declares no Q_OBJECT, hence dynamic_cast, not qobject_cast.
    auto *spinner = dynamic_cast<BusySpinner *>(object);
    return spinner ? new QAccessibleWidget(spinner, QAccessible::ProgressBar) : nullptr;
}

} // namespace

BusySpinner::BusySpinner(const QString &label, QWidget *parent) : TurningWidget(parent) {
    static const bool accessible = [] {
        QAccessible::installFactory(&accessibleSpinner);
        return true;
    }();
    (void)accessible;
    setFixedSize(SpinnerDrawing::side, SpinnerDrawing::side);
    setAccessibleName(label);
}

QSize BusySpinner::sizeHint() const {
    return {SpinnerDrawing::side, SpinnerDrawing::side};
}

void BusySpinner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    SpinnerDrawing::paint(painter, QRectF(rect()), palette().color(foregroundRole()),
                          SpinnerDrawing::turnNow());
}

} // namespace corvane::ui
