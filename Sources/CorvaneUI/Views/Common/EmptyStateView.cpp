#include "CorvaneUI/Views/Common/EmptyStateView.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

EmptyStateView::EmptyStateView(QWidget *parent)
    : QWidget(parent), symbol_(new QLabel), title_(new QLabel), description_(new QLabel) {
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    for (QLabel *label : {symbol_, title_, description_}) {
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    QFont big = title_->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title_->setFont(big);
    description_->setWordWrap(true);
    description_->setForegroundRole(QPalette::PlaceholderText);
    // A wrapped label asks only for its shortest width; give the advice room for a line, which
    // `fitDescription` narrows to the pane's width once shown.
    description_->setMinimumWidth(200);
    description_->setMaximumWidth(420);
    layout->setAlignment(description_, Qt::AlignHCenter);
}

void EmptyStateView::set(const std::string &symbol, const std::string &title,
                         const std::string &description) {
    symbol_->setPixmap(Icons::named(symbol).pixmap(48, 48));
    symbol_->setVisible(!symbol.empty());
    title_->setText(toQString(title));
    description_->setText(toQString(description));
    description_->setVisible(!description.empty());
    fitDescription();
}

void EmptyStateView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitDescription();
}

void EmptyStateView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    fitDescription();
}

void EmptyStateView::fitDescription() {
    // A narrow pane (the sidebar) is narrower than a line of advice: the label takes the width
    // there is, never more, so that no line is cut at the pane's edge.
    constexpr int readableWidth = 420;
    if (!isVisible())
        return; // sized when shown
    const QMargins margins = layout()->contentsMargins();
    const int room = std::max(120, width() - margins.left() - margins.right());
    const int used = std::min(readableWidth, room);
    description_->setMinimumWidth(used);
    description_->setMaximumWidth(used);
    description_->setMinimumHeight(description_->heightForWidth(used));
}

QString EmptyStateView::titleText() const {
    return title_->text();
}

} // namespace corvane::ui
