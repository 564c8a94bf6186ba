#include "CorvaneUI/Views/Workspace/StopNoticeView.h"

#include "CorvaneUI/Browser/StopNotices.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/WindowAnnouncer.h"
#include "CorvaneUI/WindowModel/TabClosing.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace corvane::ui {

namespace {

// The rounded ground of the notice, with its hairline border.
class Capsule : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath shape;
        shape.addRoundedRect(area, area.height() / 2, area.height() / 2);
        painter.fillPath(shape, palette().color(QPalette::Window));
        painter.strokePath(shape, QPen(palette().color(QPalette::Mid), 0.5));
    }
};

} // namespace

StopNoticeView::StopNoticeView(Announcer announce, TabClosing &tabClosing, QWidget *parent)
    : QWidget(parent), announce_(std::move(announce)), tabClosing_(tabClosing),
      capsule_(new Capsule), row_(new QHBoxLayout(capsule_)), text_(new QLabel),
      resume_(new QPushButton(QStringLiteral("Resume"))) {
    // Only the capsule takes the pointer; the frame around it lets clicks through.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    capsule_->setParent(this);
    row_->setSpacing(8);
    auto *mark = new QLabel;
    mark->setPixmap(Icons::named("stop.circle").pixmap(14, 14));
    mark->setAccessibleName(QString());
    text_->setWordWrap(true);
    row_->addWidget(mark);
    row_->addWidget(text_, 1);
    row_->addWidget(resume_);
    auto *shadow = new QGraphicsDropShadowEffect(capsule_);
    shadow->setColor(QColor(0, 0, 0, 31));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    capsule_->setGraphicsEffect(shadow);
    capsule_->installEventFilter(this);
    connect(resume_, &QPushButton::clicked, this, [this] { tabClosing_.resumeStopped(); });
    if (parent)
        parent->installEventFilter(this);
    // It lies over what its parent shows, and follows it to another parent.
    installEventFilter(this);
    hide();
    LiveUpdate::bind(this, [this] { render(); });
}

void StopNoticeView::render() {
    const auto &latest = tabClosing_.stopNotices().latest();
    if (!latest) {
        serial_.reset();
        hide();
        return;
    }
    const bool isNew = serial_ != latest->serial;
    serial_ = latest->serial;
    text_->setText(toQString(latest->text));
    const bool resumable = latest->resumable.has_value();
    resume_->setVisible(resumable);
    row_->setContentsMargins(12, 6, resumable ? 6 : 12, 6);
    place();
    show();
    raise();
    if (isNew) {
        const Announcer announce = windowAnnouncer(announce_, *this);
        announce(latest->text);
    }
}

// Centred at the top of what it lies over, at most 560 wide, 10 from the top and 16 from the
// sides.
void StopNoticeView::place() {
    QWidget *host = parentWidget();
    if (!host)
        return;
    const int room = std::max(0, host->width() - 32);
    const int width = std::min(maxWidth, room);
    capsule_->setFixedWidth(width);
    // Two lines at most: the text keeps its natural height, cut after the second line.
    const int lineHeight = text_->fontMetrics().lineSpacing();
    text_->setMaximumHeight(lineHeight * 2 + 2);
    capsule_->adjustSize();
    const int capsuleWidth = std::min(width, capsule_->sizeHint().width());
    capsule_->setFixedWidth(std::max(capsuleWidth, 0));
    capsule_->adjustSize();
    setGeometry((host->width() - capsule_->width()) / 2, 10, capsule_->width(),
                capsule_->height() + 4);
    capsule_->move(0, 0);
}

bool StopNoticeView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == capsule_) {
        if (event->type() == QEvent::Enter)
            tabClosing_.stopNotices().hold(true);
        else if (event->type() == QEvent::Leave)
            tabClosing_.stopNotices().hold(false);
    } else if (watched == parentWidget() && !isHidden() &&
               (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        // A notice shown while what it lies over was out of sight is placed again once that
        // has its size: the first place was taken against a page not yet laid out.
        place();
    } else if (watched == this && event->type() == QEvent::ParentChange) {
        if (QWidget *host = parentWidget())
            host->installEventFilter(this);
        place();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane::ui
