/*
 * Paints a stack of equally tall lines, each with a spinner, an optional computer icon and a
 * sentence, without child widgets. present swaps in the lines and settles height and visibility;
 * turn repaints just the spinners. Painting and partial repaints share the same geometry helpers,
 * which build on each other from left to right: spinnerRect, iconRect, then textLeft.
 */
#include "CorvaneUI/Views/Sidebar/CopyingLinesView.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Kit/SpinnerDrawing.h"
#include "CorvaneUI/Views/Common/MachineIcon.h"

#include <QPainter>

namespace corvane::ui {

namespace {

constexpr int sideMargin = 12;
constexpr int verticalMargin = 3;
constexpr int gap = 6;
constexpr int spinnerSide = 10;
constexpr int iconSide = 10;

} // namespace

CopyingLinesView::CopyingLinesView(QWidget *parent) : TurningWidget(parent) {
    QFont caption = font();
    // One point below the inherited size but not under 7: 9 gives 8, 7.5 gives 7.
    caption.setPointSizeF(std::max(7.0, caption.pointSizeF() - 1));
    setFont(caption);
    // A long computer name is cut, never widening the sidebar.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAccessibleName(QString());
    hide();
}

void CopyingLinesView::present(std::vector<CopyingLine> lines) {
    if (lines == lines_)
        return;
    // Compared before lines_ is replaced. The height depends on the number of lines, so new
    // wording alone needs no relayout.
    const bool heightChanges = lines.size() != lines_.size();
    lines_ = std::move(lines);
    QStringList sentences;
    for (const CopyingLine &line : lines_)
        sentences << toQString(line.text);
    setAccessibleName(sentences.join(QLatin1Char('\n')));
    if (heightChanges) {
        setFixedHeight(sizeHint().height());
        updateGeometry();
    }
    setVisible(!lines_.empty());
    followTurning();
    update();
}

void CopyingLinesView::turn() {
    // Only the spinners turn; the sentences stay as they were painted.
    for (int line = 0; line < static_cast<int>(lines_.size()); ++line)
        update(spinnerRect(line));
}

int CopyingLinesView::lineHeight() const {
    // A font 13 pixels high gives 13 + 6 = 19; below 10 the spinner decides and the line is 16.
    return std::max(fontMetrics().height(), spinnerSide) + 2 * verticalMargin;
}

QRect CopyingLinesView::spinnerRect(int line) const {
    const int middle = line * lineHeight() + lineHeight() / 2;
    return QRect(sideMargin, middle - spinnerSide / 2, spinnerSide, spinnerSide);
}

QRect CopyingLinesView::iconRect(int line) const {
    // An empty rectangle means no icon, and textLeft then starts the text after the spinner.
    if (line < 0 || line >= static_cast<int>(lines_.size()) || !lines_[line].badge)
        return {};
    const int middle = line * lineHeight() + lineHeight() / 2;
    // QRect::right() is the last pixel inside, hence the + 1: the spinner covers 12 to 21, so the
    // icon starts at 28.
    return QRect(spinnerRect(line).right() + 1 + gap, middle - iconSide / 2,
                 MachineIcon::width(*lines_[line].badge, iconSide), iconSide);
}

int CopyingLinesView::textLeft(int line) const {
    const QRect icon = iconRect(line);
    return (icon.isEmpty() ? spinnerRect(line) : icon).right() + 1 + gap;
}

QStringList CopyingLinesView::shownTexts() const {
    QStringList shown;
    for (int line = 0; line < static_cast<int>(lines_.size()); ++line) {
        // In a view 200 wide with text from 28, the sentence gets 200 - 12 - 28 = 160 pixels.
        const int width = std::max(20, this->width() - sideMargin - textLeft(line));
        shown << fontMetrics().elidedText(toQString(lines_[line].text), Qt::ElideMiddle, width);
    }
    return shown;
}

QSize CopyingLinesView::sizeHint() const {
    return QSize(0, static_cast<int>(lines_.size()) * lineHeight());
}

QSize CopyingLinesView::minimumSizeHint() const {
    return sizeHint();
}

void CopyingLinesView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QColor secondary = Colors::secondaryText(palette());
    const QStringList texts = shownTexts();
    // Read once for the whole paint, so the spinners of all lines stand at the same angle.
    const double turn = SpinnerDrawing::turnNow();
    for (int line = 0; line < static_cast<int>(lines_.size()); ++line) {
        SpinnerDrawing::paint(painter, spinnerRect(line), secondary, turn);
        painter.setPen(secondary);
        if (lines_[line].badge)
            painter.drawPixmap(iconRect(line).topLeft(),
                               MachineIcon::pixmap(*lines_[line].badge, iconSide, palette()));
        const QRect text(textLeft(line), line * lineHeight(), width() - sideMargin - textLeft(line),
                         lineHeight());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, texts[line]);
    }
}

} // namespace corvane::ui
