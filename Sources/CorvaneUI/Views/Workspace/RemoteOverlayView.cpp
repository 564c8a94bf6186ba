/*
 * Covers its whole area and centres a card with a title, a computer's icon, a spinner, a detail
 * and one button. The constructor builds the widgets once; present sets their texts, colours and
 * visibility from a session and an overlay, and may be called again for each change. The ground is
 * painted in two layers: paintEvent fills the view, and the card adds its own rounded ground only
 * over a last screen. The button connects the computer of the session presented last.
 */
#include "CorvaneUI/Views/Workspace/RemoteOverlayView.h"
#include "CorvaneUI/Kit/ThemeColors.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"
#include "CorvaneUI/Views/Common/LineFirstLabel.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/Views/Workspace/MachineConnecting.h"
#include "CorvaneUI/WindowModel/RunController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(opacity);
    return color;
}

// The card's ground over the last screen: nearly opaque, with a faint outline.
class OverlayCard : public QWidget {
public:
    // present sets these three and paintEvent reads them. Without a ground the card paints
    // nothing, and the view's opaque fill shows behind the labels.
    bool hasGround = false;
    QColor ground;
    QColor outline;

protected:
    void paintEvent(QPaintEvent *) override {
        if (!hasGround)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Half a pixel inwards puts the outline's middle on pixel centres, so a stroke 1 wide
        // stays sharp and is not clipped at the widget's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, ground);
        painter.strokePath(shape, QPen(outline, 1));
    }
};

} // namespace

RemoteOverlayView::RemoteOverlayView(SessionTexts::Sources texts, const RunController &run,
                                     bool coversLastScreen, QWidget *parent)
    : QWidget(parent), texts_(texts), run_(run), coversLastScreen_(coversLastScreen),
      card_(new OverlayCard), icon_(new QLabel), spinner_(new BusySpinner), title_(new QLabel),
      detail_(new LineFirstLabel), action_(new QPushButton) {
    auto *outer = new QVBoxLayout(this);
    // Equal stretches above and below keep the card in the vertical middle.
    outer->addStretch(1);
    outer->addWidget(card_, 0, Qt::AlignCenter);
    outer->addStretch(1);
    auto *stack = new QVBoxLayout(card_);
    stack->setContentsMargins(22, 16, 22, 16);
    stack->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(7);
    QFont medium = title_->font();
    medium.setWeight(QFont::Medium);
    title_->setFont(medium);
    icon_->setAccessibleName(QString());
    // The row is centred in the card as a whole, the computer's mark beside the title, however
    // much wider than the row the detail makes the card.
    titleRow->addStretch(1);
    titleRow->addWidget(icon_);
    titleRow->addWidget(spinner_);
    titleRow->addWidget(title_);
    titleRow->addStretch(1);
    stack->addLayout(titleRow);
    detail_->setAlignment(Qt::AlignHCenter);
    detail_->setMaximumWidth(460);
    stack->addWidget(detail_, 0, Qt::AlignHCenter);
    action_->setDefault(true);
    action_->hide();
    stack->addWidget(action_, 0, Qt::AlignHCenter);
    // Both titles ask the same thing: the computer connects now.
    connect(action_, &QPushButton::clicked, this, [this] {
        // Before the first present there is no session, and a click does nothing.
        if (session_)
            MachineConnecting::connectMachine(texts_, *session_);
    });
}

// QWidget's own handler ignores a press, which then goes on to the parent; accepting it ends it
// here.
void RemoteOverlayView::mousePressEvent(QMouseEvent *event) {
    event->accept();
}

bool RemoteOverlayView::showsSpinner() const {
    // isHidden asks about the spinner's own flag. isVisible would also be false while the overlay
    // itself is not on screen.
    return !spinner_->isHidden();
}

void RemoteOverlayView::present(const SessionSummary &session,
                                const RemoteSessionWording::Overlay &overlay) {
    // The run's own colours make the overlay match its terminal; without an appearance the
    // palette's base and text colours are used.
    if (const auto appearance = run_.appearance()) {
        background_ = colorOf(appearance->background);
        foreground_ = colorOf(appearance->foreground);
    } else {
        background_ = palette().color(QPalette::Base);
        foreground_ = palette().color(QPalette::WindowText);
    }
    const auto badge =
        SessionTexts::machineBadge(texts_, SessionTexts::computerOf(texts_, session));
    icon_->setVisible(badge.has_value());
    if (badge)
        icon_->setPixmap(Icons::tinted(badge->icon, 14, withOpacity(foreground_, 0.75)));
    spinner_->setVisible(overlay.isWaiting);
    title_->setText(toQString(overlay.title));
    detail_->setVisible(overlay.detail.has_value());
    detail_->setText(toQString(overlay.detail.value_or("")));
    // One palette is recoloured step by step: title and spinner take the full ink, the detail 0.65
    // of it, the button the full ink as ButtonText. Each setPalette keeps its own copy, so the
    // order of these lines decides who gets which colour.
    QPalette ink = palette();
    ink.setColor(QPalette::WindowText, foreground_);
    title_->setPalette(ink);
    spinner_->setPalette(ink);
    spinner_->setAccessibleName(title_->text());
    ink.setColor(QPalette::WindowText, withOpacity(foreground_, 0.65));
    detail_->setPalette(ink);
    // The constructor made card_ an OverlayCard, which is what this unchecked cast relies on.
    auto *card = static_cast<OverlayCard *>(card_);
    card->hasGround = coversLastScreen_;
    card->ground = withOpacity(background_, 0.92);
    card->outline = withOpacity(foreground_, 0.14);
    // Kept for the button, whose click comes after this call has returned.
    session_ = session;
    action_->setVisible(overlay.action.has_value());
    if (overlay.action)
        action_->setText(*overlay.action == RemoteSessionWording::Overlay::Action::tryNow
                             ? "Try Now"
                             : "Connect");
    ink.setColor(QPalette::ButtonText, foreground_);
    action_->setPalette(ink);
    card_->setAccessibleName(title_->text());
    // The grounds are plain fields, so changing them repaints nothing without this call.
    update();
}

void RemoteOverlayView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Over a last screen the fill lets 28% of it through, and the card's 0.92 lets 8% of that
    // through, so about 2% shows behind the text.
    painter.fillRect(rect(), withOpacity(background_, coversLastScreen_ ? 0.72 : 1.0));
}

} // namespace corvane::ui
