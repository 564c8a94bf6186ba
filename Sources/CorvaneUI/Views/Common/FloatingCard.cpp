#include "CorvaneUI/Views/Common/FloatingCard.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace corvane::ui {

FloatingCard::FloatingCard(QWidget &host, const QString &name, int width, int top, int side)
    : QWidget(&host), host_(host), card_(new QFrame(this)), width_(width), top_(top), side_(side) {
    setObjectName(name);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    const QString cardName = name + QStringLiteral("Card");
    card_->setObjectName(cardName);
    card_->setAutoFillBackground(true);
    card_->setStyleSheet(QStringLiteral("#%1 { background: palette(window); border: 1px solid "
                                        "palette(mid); border-radius: 10px; }")
                             .arg(cardName));
    auto *shadow = new QGraphicsDropShadowEffect(card_);
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 84));
    card_->setGraphicsEffect(shadow);
    host_.installEventFilter(this);
}

QFrame *FloatingCard::divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return line;
}

void FloatingCard::followHost() {
    setGeometry(host_.rect());
    const int width = std::min(width_, std::max(200, host_.width() - 2 * side_));
    card_->setFixedWidth(width);
    card_->adjustSize();
    card_->move((host_.width() - width) / 2, top_);
}

bool FloatingCard::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &host_ && event->type() == QEvent::Resize)
        followHost();
    return QWidget::eventFilter(watched, event);
}

void FloatingCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 40));
}

void FloatingCard::mousePressEvent(QMouseEvent *event) {
    // A click beside the card puts the panel away, as Escape does.
    if (!card_->geometry().contains(event->position().toPoint()))
        scrimClicked();
}

} // namespace corvane::ui
