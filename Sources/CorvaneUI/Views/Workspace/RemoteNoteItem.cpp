#include "CorvaneUI/Views/Workspace/RemoteNoteItem.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/Fade.h"
#include "CorvaneUI/Views/Common/WindowAnnouncer.h"
#include "CorvaneUI/WindowModel/RemoteNotes.h"

namespace corvane::ui {

namespace {

constexpr int noteFadeMilliseconds = 200;

} // namespace

RemoteNoteItem::RemoteNoteItem(Announcer announce, RemoteNotes &remoteNotes, QWidget *parent)
    : QLabel(parent), announce_(std::move(announce)), remoteNotes_(remoteNotes) {
    setForegroundRole(QPalette::PlaceholderText);
    setMinimumWidth(40);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hide();
    LiveUpdate::bind(this, [this] { render(); });
}

void RemoteNoteItem::render() {
    const auto &latest = remoteNotes_.latest();
    if (!latest) {
        // The note fades out in its own words.
        serial_.reset();
        Fade::out(*this, noteFadeMilliseconds);
        return;
    }
    full_ = toQString(latest->text);
    // Room for a short note whole, a long one is cut in the middle.
    setMinimumWidth(std::min(fontMetrics().horizontalAdvance(full_) + 2, 320));
    setToolTip(full_);
    setAccessibleName(full_);
    fit();
    if (serial_ != latest->serial) {
        // Each note is a new one, faded in also over one of the same words.
        Fade::in(*this, noteFadeMilliseconds, true);
        serial_ = latest->serial;
        const Announcer announce = windowAnnouncer(announce_, *this);
        announce(latest->text);
    }
}

void RemoteNoteItem::fit() {
    setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(width(), 40)));
}

void RemoteNoteItem::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    fit();
}

} // namespace corvane::ui
