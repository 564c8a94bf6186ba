/*
 * Turns repeated reports about the index's disk into one alert per fill: a guard object marks the
 * fill, goes along with the alert, and is deleted on recovery.
 */
#include "CorvaneUI/Views/Window/IndexDiskFullNotice.h"

#include "CorvaneUI/App/IndexDiskFullAlert.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Views/Window/ApplicationAlerts.h"

namespace corvane::ui {

IndexDiskFullNotice::IndexDiskFullNotice(ApplicationAlerts &alerts,
                                         std::function<QWidget *()> parent, QObject *owner)
    : QObject(owner), alerts_(alerts), parent_(std::move(parent)) {}

void IndexDiskFullNotice::follow(bool full, const std::filesystem::path &index) {
    if (!full) {
        delete fill_.data();
        return;
    }
    // Further reports of the same fill stop here.
    if (fill_)
        return;
    fill_ = new QObject(this);
    detach(alerts_.tell(IndexDiskFullAlert::spec(index), parent_(), fill_.data()),
           "full index disk alert");
}

} // namespace corvane::ui
