#include "CorvaneUI/Views/Window/IndexDiskFullNotice.h"

#include "CorvaneUI/App/IndexDiskFullAlert.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/Widgets/ModalAlert.h"

namespace corvane::ui {

IndexDiskFullNotice::IndexDiskFullNotice(std::function<QWidget *()> parent, QObject *owner)
    : QObject(owner), parent_(std::move(parent)) {}

void IndexDiskFullNotice::follow(bool full, const std::filesystem::path &index) {
    if (!full) {
        delete fill_.data();
        return;
    }
    if (fill_)
        return;
    fill_ = new QObject(this);
    detach(ModalAlert::ask(IndexDiskFullAlert::spec(index), parent_(), fill_.data()),
           "full index disk alert");
}

} // namespace corvane::ui
