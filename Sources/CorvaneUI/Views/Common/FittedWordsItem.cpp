/*
 * Shows a symbol beside the first of several wordings that fits the width. New wordings and
 * resizes both end in fit(), which takes its text from labelFor() and hides the label when none
 * fits, leaving the symbol. Wordings must come widest first, since labelFor() stops at the first
 * fit and sizeHint() measures only the first entry.
 */
#include "CorvaneUI/Views/Common/FittedWordsItem.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace corvane::ui {

namespace {

constexpr int fittedSymbolSide = 12;
// Keeps the last letter of the widest wording clear of the item's edge.
constexpr int trailingRoom = 2;

} // namespace

FittedWordsItem::FittedWordsItem(const std::string &symbol, int gap, QWidget *parent)
    : QWidget(parent), symbol_(new QLabel), words_(new QLabel), gap_(gap) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    row->addWidget(symbol_);
    row->addWidget(words_, 1);
    symbol_->setPixmap(Icons::named(symbol).pixmap(fittedSymbolSide, fittedSymbolSide));
    words_->setForegroundRole(QPalette::PlaceholderText);
    // The words may hold a name the user chose: never read as markup.
    words_->setTextFormat(Qt::PlainText);
}

void FittedWordsItem::setWordings(std::vector<std::string> wordings) {
    if (wordings == wordings_)
        return;
    wordings_ = std::move(wordings);
    // The size hint depends on the wordings, so the layout is told; fit() is still called because
    // an unchanged width brings no resize event.
    updateGeometry();
    fit();
}

QString FittedWordsItem::labelFor(int width) const {
    // With width 100 and gap 4 the room is 84: a wording 90 wide is passed over for the next of at
    // most 84.
    const int room = width - fittedSymbolSide - gap_;
    for (const std::string &wording : wordings_) {
        const QString words = toQString(wording);
        if (words_->fontMetrics().horizontalAdvance(words) <= room)
            return words;
    }
    return {};
}

int FittedWordsItem::lineHeight() const {
    return std::max(fittedSymbolSide, words_->fontMetrics().height());
}

QSize FittedWordsItem::sizeHint() const {
    const int widest =
        wordings_.empty() ? 0 : words_->fontMetrics().horizontalAdvance(toQString(wordings_[0]));
    return {fittedSymbolSide + gap_ + widest + trailingRoom, lineHeight()};
}

QSize FittedWordsItem::minimumSizeHint() const {
    // Room for the symbol alone, so a layout may squeeze the item narrower than its wordings.
    return {fittedSymbolSide, lineHeight()};
}

void FittedWordsItem::fit() {
    const QString words = labelFor(width());
    words_->setText(words);
    words_->setVisible(!words.isEmpty());
}

void FittedWordsItem::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fit();
}

} // namespace corvane::ui
