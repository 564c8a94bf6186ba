#include "CorvaneUI/Views/Workspace/StopNoticeView.h"

#include "CorvaneUI/Browser/StopNotices.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/Fade.h"
#include "CorvaneUI/Views/Common/Slide.h"
#include "CorvaneUI/Views/Common/WindowAnnouncer.h"
#include "CorvaneUI/WindowModel/TabClosing.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>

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
        leave();
        return;
    }
    const bool isNew = serial_ != latest->serial;
    // A new notice is a new view: the one shown leaves as the new one comes.
    if (isNew)
        leave();
    serial_ = latest->serial;
    text_->setText(toQString(latest->text));
    const bool resumable = latest->resumable.has_value();
    resume_->setVisible(resumable);
    row_->setContentsMargins(12, 6, resumable ? 6 : 12, 6);
    follow();
    raise();
    if (isNew) {
        enter();
        const Announcer announce = windowAnnouncer(announce_, *this);
        announce(latest->text);
    }
}

void StopNoticeView::follow() {
    place();
    Slide::follow(*this, pos());
}

// From above the top edge of what it lies over, clear, down to where it rests.
void StopNoticeView::enter() {
    const QPoint rest = pos();
    Fade::in(*this, motionMilliseconds, true);
    Slide::move(*this, QPoint(rest.x(), -height()), rest, motionMilliseconds);
}

// A picture of the notice goes up and out from where it stands, as clear as it is now; the
// notice itself goes at once, so that it takes no more clicks and can come again as a new one.
void StopNoticeView::leave() {
    QWidget *host = parentWidget();
    if (isHidden() || !host) {
        hide();
        return;
    }
    const double opacity = Fade::opacity(*this);
    Slide::stop(*this);
    Fade::stop(*this);
    // Its own look only: drawn with the window's background the capsule's corners would show.
    QPixmap look(size() * devicePixelRatioF());
    look.setDevicePixelRatio(devicePixelRatioF());
    look.fill(Qt::transparent);
    QWidget::render(&look, QPoint(), QRegion(), QWidget::DrawChildren);
    auto *picture = new QLabel(host);
    picture->setObjectName(QStringLiteral("stopNoticeLeaving"));
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->setPixmap(look);
    picture->setGeometry(geometry());
    picture->stackUnder(this);
    hide();
    Fade::hold(*picture, opacity);
    picture->show();
    Fade::out(*picture, motionMilliseconds, [picture] { picture->deleteLater(); });
    Slide::move(*picture, picture->pos(), QPoint(picture->x(), -picture->height()),
                motionMilliseconds);
}

// Centred at the top of what it lies over, at most 560 wide, 10 from the top and 16 from the
// sides.
void StopNoticeView::place() {
    QWidget *host = parentWidget();
    if (!host)
        return;
    const int room = std::max(0, host->width() - 32);
    // Two lines at most: the text keeps its natural height, cut after the second line.
    const int lineHeight = text_->fontMetrics().lineSpacing();
    text_->setMaximumHeight(lineHeight * 2 + 2);
    // As wide as the words on one line make it, up to the limit, and as tall as the words need
    // at that width: a wrapping label's own hint guesses a narrow width and two lines, which
    // wrapped even a short text. The label measures its one line itself.
    const int wrappedWidth = text_->sizeHint().width();
    text_->setWordWrap(false);
    const int lineWidth = text_->sizeHint().width();
    text_->setWordWrap(true);
    QLayout &row = *capsule_->layout();
    const int natural = row.sizeHint().width() - wrappedWidth + lineWidth;
    const int width = std::max(0, std::min({maxWidth, room, natural}));
    // With no words yet (placed before its first notice) nothing wraps, and the row's hint says
    // how tall it is.
    const int height = row.hasHeightForWidth() ? row.totalHeightForWidth(width)
                                               : row.totalSizeHint().height();
    capsule_->setFixedSize(width, height);
    setGeometry((host->width() - width) / 2, 10, width, capsule_->height() + 4);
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
        // has its size: the first place was taken against a page not yet laid out. One on its
        // way down goes on to that place.
        follow();
    } else if (watched == this && event->type() == QEvent::ParentChange) {
        if (QWidget *host = parentWidget())
            host->installEventFilter(this);
        follow();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane::ui
