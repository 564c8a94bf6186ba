#include "CorvaneUI/Views/Common/FloatingCard.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Views/Common/Fade.h"
#include "CorvaneUI/Views/Common/Slide.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace corvane::ui {

namespace {

constexpr int cardRadius = 10;
// How far the shadow reaches beyond the card, and its darkest shade at the card's edge.
constexpr int shadowReach = 22;
constexpr int shadowAlpha = 84;

// Blurs one line of values in place: a running mean over 2 * radius + 1 values, those beyond
// the ends taken as zero.
void boxBlur(std::vector<float> &line, int radius) {
    const int size = static_cast<int>(line.size());
    std::vector<float> sums(line.size() + 1, 0.0f);
    for (int i = 0; i < size; ++i)
        sums[i + 1] = sums[i] + line[i];
    const float width = static_cast<float>(2 * radius + 1);
    for (int i = 0; i < size; ++i)
        line[i] = (sums[std::min(size, i + radius + 1)] - sums[std::max(0, i - radius)]) / width;
}

// The shadow of a card just large enough for its rounded corners, blurred once (three box
// blurs make nearly a Gaussian): its four corners are the shadow's corners, and its middle row
// and column stretch along the card's edges.
QPixmap shadowTile() {
    const int side = 2 * (shadowReach + cardRadius) + 1;
    QImage mask(side, side, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(
            QRectF(shadowReach, shadowReach, 2 * cardRadius + 1, 2 * cardRadius + 1), cardRadius,
            cardRadius);
    }
    std::vector<float> alpha(static_cast<std::size_t>(side * side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            alpha[static_cast<std::size_t>(y * side + x)] = qAlpha(mask.pixel(x, y)) / 255.0f;
    std::vector<float> line(static_cast<std::size_t>(side));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < side; ++y) {
            std::copy_n(alpha.begin() + y * side, side, line.begin());
            boxBlur(line, shadowReach / 3);
            std::copy_n(line.begin(), side, alpha.begin() + y * side);
        }
        for (int x = 0; x < side; ++x) {
            for (int y = 0; y < side; ++y)
                line[static_cast<std::size_t>(y)] = alpha[static_cast<std::size_t>(y * side + x)];
            boxBlur(line, shadowReach / 3);
            for (int y = 0; y < side; ++y)
                alpha[static_cast<std::size_t>(y * side + x)] = line[static_cast<std::size_t>(y)];
        }
    }
    QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            tile.setPixel(
                x, y,
                qRgba(0, 0, 0,
                      qRound(shadowAlpha * alpha[static_cast<std::size_t>(y * side + x)])));
    return QPixmap::fromImage(tile);
}

// Draws the tile around `card`: corners as they are, the middle stretched between them. The
// card covers the middle of the tile, so it is left out.
void drawShadow(QPainter &painter, const QRect &card) {
    static const QPixmap tile = shadowTile();
    const int corner = shadowReach + cardRadius;
    const QRect area = card.adjusted(-shadowReach, -shadowReach, shadowReach, shadowReach);
    // A card smaller than two corners takes as much of each as fits.
    const int across = std::min(corner, area.width() / 2);
    const int down = std::min(corner, area.height() / 2);
    const int middleWidth = area.width() - 2 * across;
    const int middleHeight = area.height() - 2 * down;
    // Where the shadow beyond the card's bottom and right edges begins in the tile.
    const int far = tile.width() - shadowReach;
    auto piece = [&](int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
        if (w > 0 && h > 0)
            painter.drawPixmap(QRect(x, y, w, h), tile, QRect(sx, sy, sw, sh));
    };
    const int left = area.left();
    const int top = area.top();
    const int right = area.left() + across + middleWidth;
    const int bottom = area.top() + down + middleHeight;
    piece(left, top, across, down, 0, 0, across, down);
    piece(right, top, across, down, tile.width() - across, 0, across, down);
    piece(left, bottom, across, down, 0, tile.height() - down, across, down);
    piece(right, bottom, across, down, tile.width() - across, tile.height() - down, across, down);
    piece(left + across, top, middleWidth, shadowReach, corner, 0, 1, shadowReach);
    piece(left + across, area.bottom() + 1 - shadowReach, middleWidth, shadowReach, corner, far, 1,
          shadowReach);
    piece(left, top + down, shadowReach, middleHeight, 0, corner, shadowReach, 1);
    piece(area.right() + 1 - shadowReach, top + down, shadowReach, middleHeight, far, corner,
          shadowReach, 1);
}

// The faint scrim over the whole widget, and the card's shadow on it.
void paintScrim(QWidget &scrim, const QRect &card) {
    QPainter painter(&scrim);
    painter.fillRect(scrim.rect(), QColor(0, 0, 0, 40));
    if (card.isValid())
        drawShadow(painter, card);
}

// The picture of a card on its way out, over the scrim it fades with. It takes no clicks: the
// panel itself has gone already.
class LeavingCard : public QWidget {
public:
    LeavingCard(QWidget &host, const QString &name, const QPixmap &picture, const QRect &card)
        : QWidget(&host), card_(new QLabel(this)) {
        setObjectName(name + QStringLiteral("Leaving"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(host.rect());
        card_->setPixmap(picture);
        card_->setGeometry(card);
        card_->installEventFilter(this);
    }
    QWidget &card() const { return *card_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The shadow follows the card.
        if (watched == card_ && event->type() == QEvent::Move)
            update();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override { paintScrim(*this, card_->geometry()); }

private:
    QLabel *card_;
};

} // namespace

FloatingCard::FloatingCard(QWidget &host, const QString &name, int width, int top, int side,
                           int layer)
    : QWidget(&host), host_(host), card_(new QFrame(this)), width_(width), top_(top), side_(side),
      layer_(layer) {
    setObjectName(name);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    const QString cardName = name + QStringLiteral("Card");
    card_->setObjectName(cardName);
    card_->setAutoFillBackground(true);
    card_->setStyleSheet(QStringLiteral("#%1 { background: palette(window); border: 1px solid "
                                        "palette(mid); border-radius: %2px; }")
                             .arg(cardName)
                             .arg(cardRadius));
    // The scrim paints the card's shadow: a shadow effect on the card would draw the whole card
    // again off screen and blur it at every change of a row or the caret, many milliseconds of
    // each keystroke.
    card_->installEventFilter(this);
    host_.installEventFilter(this);
}

QFrame *FloatingCard::divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return line;
}

void FloatingCard::start() {
    build();
    followHost();
    LiveUpdate::bind(this, [this] { renderVisibility(); });
    LiveUpdate::bind(this, [this] { renderRows(); });
    LiveUpdate::bind(this, [this] { renderChrome(); });
    LiveUpdate::bind(this, [this] { renderSelection(); });
}

QVBoxLayout *FloatingCard::cardColumn() {
    auto *column = new QVBoxLayout(card_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

QHBoxLayout *FloatingCard::searchRow(QWidget *parent, const char *symbol, QLabel **icon) {
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    auto *mark = new QLabel(parent);
    mark->setPixmap(Icons::named(symbol).pixmap(16, 16));
    row->addWidget(mark);
    if (icon)
        *icon = mark;
    return row;
}

QLineEdit *FloatingCard::searchField(QWidget *parent) {
    auto *field = new QLineEdit(parent);
    field->setFrame(false);
    QFont big = field->font();
    big.setPointSizeF(std::max(7.0, big.pointSizeF() + 4));
    field->setFont(big);
    field->installEventFilter(this);
    return field;
}

QLabel *FloatingCard::quietLabel(QWidget *parent, int horizontal, int vertical) {
    auto *label = new QLabel(parent);
    // As the card's style sheet's: under a style sheet, margins set on the label are reset.
    label->setStyleSheet(QStringLiteral("padding: %1px %2px;").arg(vertical).arg(horizontal));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget *FloatingCard::dividedPart(QWidget *parent, QVBoxLayout **content) {
    auto *part = new QWidget(parent);
    auto *column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(divider(part));
    *content = column;
    return part;
}

void FloatingCard::present() {
    QWidget *holder = QApplication::focusWidget();
    keyboardBefore_ = holder && holder != this && !isAncestorOf(holder) ? holder : nullptr;
    if (!isHidden()) {
        followHost();
        restack();
        return;
    }
    Slide::stop(*card_);
    followHost();
    // From above the top edge, clear; or back from where the card on its way out had got to.
    QPoint from(card_->x(), -card_->height());
    double opacity = 0;
    if (leaving_) {
        from = leaving_->findChild<QLabel *>()->pos();
        opacity = Fade::opacity(*leaving_);
        delete leaving_.data();
    }
    Fade::hold(*this, opacity);
    Fade::in(*this, motionMilliseconds);
    Slide::move(*card_, from, restingPlace(), motionMilliseconds);
    restack();
}

void FloatingCard::dismiss() {
    QWidget *holder = QApplication::focusWidget();
    const bool hadKeyboard = holder && (holder == this || isAncestorOf(holder));
    // Given back before the card hides: hiding the field first would pass the keyboard on to
    // whichever view follows the card in the window's focus order.
    if (hadKeyboard && keyboardBefore_ && keyboardBefore_->isVisible() &&
        keyboardBefore_->isEnabled() && keyboardBefore_->window() == window())
        keyboardBefore_->setFocus(Qt::OtherFocusReason);
    keyboardBefore_.clear();
    leave();
    hide();
}

// The picture goes up and out from where the card stands, as clear as the card is now.
void FloatingCard::leave() {
    if (isHidden())
        return;
    const double opacity = Fade::opacity(*this);
    Slide::stop(*card_);
    Fade::stop(*this);
    const QPoint from = card_->pos();
    auto *picture = new LeavingCard(host_, objectName(), card_->grab(), card_->geometry());
    picture->stackUnder(this);
    picture->show();
    Fade::hold(*picture, opacity);
    Fade::out(*picture, motionMilliseconds, [picture] { picture->deleteLater(); });
    Slide::move(picture->card(), from, QPoint(from.x(), -card_->height()), motionMilliseconds);
    leaving_ = picture;
}

// Above the panels of lower layers, below those of higher ones.
void FloatingCard::restack() {
    raise();
    std::vector<FloatingCard *> above;
    for (QObject *child : host_.children())
        if (auto *panel = dynamic_cast<FloatingCard *>(child); panel && panel->layer_ > layer_)
            above.push_back(panel);
    std::stable_sort(above.begin(), above.end(), [](const FloatingCard *a, const FloatingCard *b) {
        return a->layer_ < b->layer_;
    });
    for (FloatingCard *panel : above)
        panel->raise();
}

QPoint FloatingCard::restingPlace() const {
    return {(host_.width() - card_->width()) / 2, top_};
}

void FloatingCard::followHost() {
    setGeometry(host_.rect());
    const int width = std::min(width_, std::max(200, host_.width() - 2 * side_));
    card_->setFixedWidth(width);
    card_->adjustSize();
    // A card on its way down goes on to its new place.
    Slide::follow(*card_, restingPlace());
}

bool FloatingCard::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &host_ && event->type() == QEvent::Resize)
        followHost();
    // The shadow follows the card.
    if (watched == card_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        update();
    return QWidget::eventFilter(watched, event);
}

void FloatingCard::paintEvent(QPaintEvent *) {
    paintScrim(*this, card_->isVisible() ? card_->geometry() : QRect());
}

void FloatingCard::mousePressEvent(QMouseEvent *event) {
    // A click beside the card puts the panel away, as Escape does.
    if (!card_->geometry().contains(event->position().toPoint()))
        scrimClicked();
}

} // namespace corvane::ui
