/*
 * Builds a row of rule, words and rule in one ink at different opacities. The two rules have equal
 * stretch, so they share the width the words leave, and the whole row is held to the greatest
 * width of a turn.
 */
#include "CorvaneUI/Views/Workspace/SegmentDivider.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Workspace/TurnView.h"

#include <QHBoxLayout>
#include <QLabel>

namespace corvane::ui {

namespace {

// The part in C at an opacity of its own.
void inkWith(QWidget &part, QPalette::ColorRole role, QColor ink, float opacity) {
    QPalette palette = part.palette();
    ink.setAlphaF(opacity);
    palette.setColor(role, ink);
    part.setPalette(palette);
}

QWidget *rule(const QColor &ink) {
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The rule has no painting of its own: Qt fills its background with the Window colour, which
    // is why the ink goes to that role.
    line->setAutoFillBackground(true);
    inkWith(*line, QPalette::Window, ink, 0.12f);
    return line;
}

} // namespace

SegmentDivider::SegmentDivider(const std::string &label, const QColor &ink, QWidget *parent)
    : QWidget(parent), label_(new QLabel(toQString(label))) {
    setMaximumWidth(TurnView::greatestWidth);
    setAccessibleName(label_->text());
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(10);
    // Markup in the label is shown as written, not interpreted.
    label_->setTextFormat(Qt::PlainText);
    QFont caption = label_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label_->setFont(caption);
    inkWith(*label_, QPalette::WindowText, ink, 0.5f);
    // Never wrapped nor cut: the rules take what is left.
    label_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(rule(ink), 1, Qt::AlignVCenter);
    layout->addWidget(label_);
    layout->addWidget(rule(ink), 1, Qt::AlignVCenter);
}

} // namespace corvane::ui
