#include "CorvaneUI/Views/Workspace/TurnView.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/QtText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace corvane::ui {

namespace {

constexpr int turnMarkerWidth = 9;
constexpr int turnGroundRadius = 6;

// A layout asks a row's height for all the width it has, also past the row's greatest width, and
// then draws the row narrower: its text took more lines than it was given room for, and a long
// reply lost its last ones. The row's layout answers for the width the row is drawn at.
class TurnLayout final : public QHBoxLayout {
public:
    using QHBoxLayout::QHBoxLayout;
    int heightForWidth(int width) const override {
        return QHBoxLayout::heightForWidth(std::min(width, TurnView::greatestWidth));
    }
};

} // namespace

TurnView::TurnView(const SessionPreviewPresentation::Row &row, const Look &look, QWidget *parent)
    : QWidget(parent), text_(new QLabel) {
    const bool isUser = row.turn.role == ConversationTurn::Role::user;
    auto *layout = new TurnLayout(this);
    layout->setContentsMargins(10, isUser ? 7 : 0, 10, isUser ? 7 : 0);
    layout->setSpacing(9);
    setMaximumWidth(greatestWidth);
    setAccessibleName(toQString(row.accessibilityLabel));

    auto *marker = new QLabel;
    marker->setText(isUser ? QStringLiteral("\u203a") : QString());
    QFont semibold = look.font;
    semibold.setWeight(QFont::DemiBold);
    marker->setFont(semibold);
    marker->setFixedWidth(turnMarkerWidth);
    marker->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette markerInk = marker->palette();
    markerInk.setColor(QPalette::WindowText, Colors::accent(markerInk));
    marker->setPalette(markerInk);
    layout->addWidget(marker, 0, Qt::AlignTop);

    text_->setText(toQString(row.turn.text));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setFont(look.font);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setAccessibleName(toQString(row.accessibilityLabel));
    QPalette ink = text_->palette();
    ink.setColor(QPalette::WindowText, look.ink);
    text_->setPalette(ink);
    layout->addWidget(text_, 1);

    if (isUser) {
        ground_ = look.ground;
        ground_.setAlphaF(0.075f);
    }
}

void TurnView::paintEvent(QPaintEvent *) {
    if (!ground_.isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath ground;
    ground.addRoundedRect(QRectF(rect()), turnGroundRadius, turnGroundRadius);
    painter.fillPath(ground, ground_);
}

} // namespace corvane::ui
