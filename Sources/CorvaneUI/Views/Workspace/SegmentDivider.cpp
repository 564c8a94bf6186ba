#include "CorvaneUI/Views/Workspace/SegmentDivider.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Workspace/TurnView.h"

#include <QHBoxLayout>
#include <QLabel>

namespace corvane::ui {

namespace {

QWidget *rule(const QColor &ink) {
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    QColor faint = ink;
    faint.setAlphaF(0.12f);
    palette.setColor(QPalette::Window, faint);
    line->setPalette(palette);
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
    label_->setTextFormat(Qt::PlainText);
    QFont caption = label_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label_->setFont(caption);
    QPalette palette = label_->palette();
    QColor half = ink;
    half.setAlphaF(0.5f);
    palette.setColor(QPalette::WindowText, half);
    label_->setPalette(palette);
    // Never wrapped nor cut: the rules take what is left.
    label_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(rule(ink), 1, Qt::AlignVCenter);
    layout->addWidget(label_);
    layout->addWidget(rule(ink), 1, Qt::AlignVCenter);
}

} // namespace corvane::ui
