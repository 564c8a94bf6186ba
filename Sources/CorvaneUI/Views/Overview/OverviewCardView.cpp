/*
 * Draws a whole overview card by hand, without child widgets. The header is placed from the top of
 * the card and the footer from the bottom, and the conversation box takes what is left between
 * them. The rectangles come from small methods that derive them from the widget's size, its font
 * and the presentation; painting and tool tips both use them, so a change there moves a mark and
 * its help together. present() stores new content, and the mouse handlers change only the flags
 * that paintEvent reads.
 */
#include "CorvaneUI/Views/Overview/OverviewCardView.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/MachineIcon.h"
#include "CorvaneUI/Views/Overview/OverviewGridLayout.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

namespace corvane::ui {

namespace {

QFont sized(QFont font, double points, QFont::Weight weight = QFont::Normal) {
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

QFont mono(double points, QFont::Weight weight = QFont::Normal) {
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// Multiplies the alpha the colour already has: a colour at 0.5 faded by 0.6 ends at 0.3.
QColor faded(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// Lays the text out wrapped to `width`; answers the lines' total height.
double layoutText(QTextLayout &layout, double width, int maxLines = -1) {
    layout.beginLayout();
    double height = 0;
    int lines = 0;
    // A negative maxLines sets no limit. Text beyond the limit gets no line and is therefore not
    // drawn, with no ellipsis to show it.
    while (maxLines < 0 || lines < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        // Each line adds 1.5 of spacing, the last one included: two lines of 14 give 31.
        height += line.height() + 1.5;
        ++lines;
    }
    layout.endLayout();
    return height;
}

// QTextLayout breaks lines only at the Unicode line separator.
QString laidOut(const std::string &text) {
    QString shown = toQString(text);
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return shown;
}

} // namespace

OverviewCardView::OverviewCardView(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setAccessibleDescription(QString());
}

void OverviewCardView::present(const OverviewCardPresentation &card, OverviewCardSize size,
                               bool isSelected) {
    if (card == card_ && size == size_ && isSelected == selected_)
        return;
    card_ = card;
    size_ = size;
    selected_ = isSelected;
    // The help is empty unless the session is in another window; the card then has no tip of its
    // own beyond those for the time and the machine.
    setToolTip(toQString(card.help()));
    setAccessibleName(toQString(card.accessibilityLabel));
    // Its height is the grid's to set: after a change of size the card grows or shrinks to it
    // in the grid's glide.
    update();
}

void OverviewCardView::mousePressEvent(QMouseEvent *event) {
    // Pressing another button while the left one is held clears the flag, which calls the click
    // off.
    pressed_ = event->button() == Qt::LeftButton;
    update();
}

void OverviewCardView::mouseReleaseEvent(QMouseEvent *event) {
    const bool wasPressed = std::exchange(pressed_, false);
    update();
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // dragging off the card cancels the click. onOpen runs last, and nothing of the card is
    // touched after it.
    if (wasPressed && rect().contains(event->position().toPoint()) && onOpen)
        onOpen();
}

void OverviewCardView::enterEvent(QEnterEvent *) {
    hovering_ = true;
    update();
}

void OverviewCardView::leaveEvent(QEvent *) {
    hovering_ = false;
    update();
}

QFont OverviewCardView::captionFont() const {
    // The floor keeps small fonts readable: a 9 point font gives 7.5, and an 8 point one gives 7
    // instead of 6.5.
    return sized(font(), std::max(7.0, font().pointSizeF() - 1.5));
}

QFont OverviewCardView::folderFont() const {
    return sized(font(), std::max(7.0, font().pointSizeF() - 2));
}

QFont OverviewCardView::titleFont() const {
    return sized(font(), font().pointSizeF(), QFont::Medium);
}

QRect OverviewCardView::footerRect() const {
    // The panel's inset and the content's margins, as painted.
    const QRect content = QRectF(rect()).adjusted(4, 4, -4, -4).toRect().adjusted(12, 10, -12, -10);
    const int height = QFontMetrics(captionFont()).height();
    // QRect's bottom() is the last row inside the rectangle, hence the 1. With the content's
    // bottom at 185 and a text height of 14, the footer covers rows 172 to 185.
    return QRect(content.left(), content.bottom() - height + 1, content.width(), height);
}

QRect OverviewCardView::saidAtRect() const {
    if (!card_.saidAt)
        return {};
    const QRect footer = footerRect();
    // Measured in the font the footer is painted with, so the rectangle matches the right-aligned
    // time.
    const int width = QFontMetrics(captionFont()).horizontalAdvance(toQString(*card_.saidAt));
    return QRect(footer.right() - width + 1, footer.top(), width, footer.height());
}

QRect OverviewCardView::headerRect() const {
    // Must stay the same content rectangle as in footerRect(). A card of 300 by 200 has its
    // content at (16, 14), 268 wide and 172 high.
    const QRect content = QRectF(rect()).adjusted(4, 4, -4, -4).toRect().adjusted(12, 10, -12, -10);
    return QRect(content.left(), content.top(), content.width(),
                 QFontMetrics(folderFont()).height() + QFontMetrics(titleFont()).height());
}

OverviewCardView::HeaderMarks OverviewCardView::headerMarks() const {
    const QRect header = headerRect();
    HeaderMarks marks;
    int right = header.right();
    // Places a mark at the current right edge and moves that edge past it; a mark that is not
    // shown takes no room. With the header's right at 283, a pin covers 272 to 283 and the next
    // mark ends at 265, six pixels away. The order of the calls is thus the order from right to
    // left.
    auto place = [&](QRect &mark, bool shown, int side, int width) {
        if (!shown)
            return;
        mark = QRect(right - width + 1, header.center().y() - side / 2, width, side);
        right = mark.left() - 7;
    };
    place(marks.pin, card_.isPinned, 12, 12);
    place(marks.elsewhere, card_.isElsewhere, 12, 12);
    place(marks.machine, card_.machine.has_value(), 10,
          card_.machine ? MachineIcon::width(*card_.machine, 10) : 10);
    place(marks.attention, card_.attentionSymbol.has_value(), 12, 12);
    // Without any marks this is the header's own right edge.
    marks.textRight = right;
    return marks;
}

QRect OverviewCardView::machineRect() const {
    return headerMarks().machine;
}

std::optional<InFrontHighlight> OverviewCardView::headerHighlight() const {
    if (!card_.isReturn)
        return std::nullopt;
    return InFrontHighlight::make(card_.theme, InFrontHighlight::Edge::leading, 6,
                                  Colors::isDark(palette()));
}

QRectF OverviewCardView::headerHighlightRect() const {
    // The header row's own padding, which the card then takes back at its sides so that the
    // content lines up with the conversation box below.
    return QRectF(headerRect()).adjusted(-7, -4, 7, 4);
}

bool OverviewCardView::event(QEvent *event) {
    // The time in the footer says what it is; the rest of the card has the card's own help.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        // Without a time the rectangle is empty and contains no point, so the test falls through.
        // Passing the rectangle to showText hides the tip once the pointer leaves it.
        if (const QRect said = saidAtRect(); said.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), QStringLiteral("When this was said"), this, said);
            return true;
        }
        if (const QRect machine = machineRect(); card_.machine && machine.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), toQString(card_.machine->tooltip), this, machine);
            return true;
        }
    }
    return QWidget::event(event);
}

void OverviewCardView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted below, so a pressed card dims as a whole.
    painter.setOpacity(pressed_ ? 0.82 : 1);
    const QPalette &palette = this->palette();
    // The inset leaves room for the selection ring: drawn 2 outside the panel with a pen of 3, it
    // reaches 3.5 beyond it, just inside the 4 kept free.
    const QRectF panel = QRectF(rect()).adjusted(4, 4, -4, -4);

    QPainterPath shape;
    shape.addRoundedRect(panel, 10, 10);
    painter.fillPath(shape, palette.color(QPalette::Base));
    const double lineWidth = card_.attentionSymbol ? 1.5 : 1;
    const QColor outline = card_.attentionSymbol
                               ? faded(resolve(card_.attentionColor, palette), 0.85)
                               : faded(Colors::separator(palette), hovering_ ? 1.0 : 0.6);
    painter.setPen(QPen(outline, lineWidth));
    // A pen is centred on its path, so moving in by half its width keeps the outline within the
    // panel.
    painter.drawRoundedRect(
        panel.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2), 10, 10);
    if (selected_) {
        painter.setPen(QPen(Colors::accent(palette), 3));
        painter.drawRoundedRect(panel.adjusted(-2, -2, 2, 2), 12, 12);
    }

    const QFont folderFont = this->folderFont();
    const QFont titleFont = this->titleFont();
    const QFontMetrics folderMetrics(folderFont);
    const QFontMetrics titleMetrics(titleFont);

    // Header.
    const QRect header = headerRect();
    // Painted before the dot, marks and texts so that it lies behind them.
    if (const auto highlight = headerHighlight())
        highlight->paint(painter, headerHighlightRect());
    card_.dot.paint(
        painter, QRectF(header.left(), header.center().y() - 6, LiveDot::frameWidth, 12), palette);
    const QRect agent(header.left() + 15, header.center().y() - 6, 12, 12);
    Icons::agentMark(card_.provider).paint(&painter, agent);
    const HeaderMarks marks = headerMarks();
    if (card_.isPinned)
        painter.drawPixmap(marks.pin,
                           Icons::tinted("pin.fill", 12, Colors::secondaryText(palette)));
    if (card_.isElsewhere)
        painter.drawPixmap(marks.elsewhere, Icons::tinted("macwindow.on.rectangle", 12,
                                                          Colors::secondaryText(palette)));
    if (card_.machine)
        painter.drawPixmap(marks.machine.topLeft(),
                           MachineIcon::pixmap(*card_.machine, 10, palette));
    if (card_.attentionSymbol)
        painter.drawPixmap(marks.attention, Icons::tinted(*card_.attentionSymbol, 12,
                                                          resolve(card_.attentionColor, palette)));
    // The texts run from 8 past the agent's mark to 4 before the leftmost header mark. On a header
    // from 16 to 283 without marks, the agent covers 31 to 42, the texts start at 50 and are 229
    // wide. The clamp to 0 covers a card too narrow for any text.
    const int right = marks.textRight;
    const int textLeft = agent.right() + 8;
    const int textWidth = std::max(0, right - 4 - textLeft);
    painter.setFont(folderFont);
    painter.setPen(Colors::secondaryText(palette));
    // A folder too long loses its beginning, while the title below loses its middle and keeps both
    // ends.
    painter.drawText(QRect(textLeft, header.top(), textWidth, folderMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     folderMetrics.elidedText(toQString(card_.folder), Qt::ElideLeft, textWidth));
    painter.setFont(titleFont);
    painter.setPen(palette.color(QPalette::Text));
    painter.drawText(
        QRect(textLeft, header.top() + folderMetrics.height(), textWidth, titleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(toQString(card_.title), Qt::ElideMiddle, textWidth));

    // Footer.
    const QFont captionFont = this->captionFont();
    const QRect footer = footerRect();
    painter.setFont(captionFont);
    painter.setPen(card_.stateColor == IndicatorColor::secondary
                       ? Colors::secondaryText(palette)
                       : resolve(card_.stateColor, palette));
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, toQString(card_.stateWord));
    if (card_.saidAt) {
        painter.setPen(Colors::secondaryText(palette));
        painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, toQString(*card_.saidAt));
    }

    // Leaves 8 free rows on either side of the box. With the header's bottom at 45 and the
    // footer's top at 172, it starts at 54 and is 110 high, ending at 163.
    const QRect box(header.left(), header.bottom() + 9, header.width(),
                    footer.top() - 8 - header.bottom() - 9);
    // A card too low for the box shows only its header and footer.
    if (box.height() > 0)
        paintConversation(painter, box);
}

void OverviewCardView::paintConversation(QPainter &painter, const QRect &box) const {
    QPainterPath frame;
    frame.addRoundedRect(QRectF(box), 7, 7);
    painter.fillPath(frame, card_.background);
    painter.setPen(QPen(faded(Colors::separator(palette()), 0.5), 0.5));
    painter.drawPath(frame);
    // The clip set next, and the narrower one for the reply, last until the restore at the end, so
    // no path may return before it.
    painter.save();
    painter.setClipPath(frame);

    const QRect inner = box.adjusted(8, 8, -8, -8);
    int top = inner.top();
    const QFont text = mono(std::max(7.0, font().pointSizeF() - 1));
    if (card_.prompt) {
        QTextLayout prompt(laidOut(*card_.prompt), text);
        // Takes off 6 of padding on each side and 14 for the › before the text.
        const double width = inner.width() - 12 - 14;
        const double height = layoutText(prompt, width, OverviewGridLayout::promptLines(size_)) + 8;
        QPainterPath row;
        row.addRoundedRect(QRectF(inner.left(), top, inner.width(), height), 5, 5);
        painter.fillPath(row, faded(card_.foreground, 0.075));
        painter.setFont(mono(text.pointSizeF(), QFont::DemiBold));
        painter.setPen(Colors::accent(palette()));
        // Drawing at a point places the baseline there, so the ascent is added to line the sign up
        // with the prompt's first line.
        painter.drawText(QPointF(inner.left() + 6, top + 4 + QFontMetrics(text).ascent()),
                         QStringLiteral("›"));
        painter.setPen(card_.foreground.lighter(115));
        prompt.draw(&painter, QPointF(inner.left() + 6 + 14, top + 4));
        // The row's height includes 4 of padding above and below. Two lines of 14 make a row of
        // 39, and the reply starts 45 further down.
        top += static_cast<int>(height) + 6;
    }
    const QRect area(inner.left(), top, inner.width(), inner.bottom() - top);
    // A long prompt can use up the box and leave the area no height. The reply is then left out,
    // and a placeholder is drawn if the card has one.
    if (card_.reply && area.height() > 0) {
        QTextLayout reply(laidOut(*card_.reply), text);
        // Laid out without a line limit, because the full height decides below whether the reply
        // fits. In an area from 100 to 200, a reply 160 high starts at 40, and the part above 100
        // is cut off.
        const double height = layoutText(reply, area.width() - 12);
        painter.setPen(card_.foreground);
        // The end of the reply stays in sight: a reply taller than the area is laid against
        // its bottom and its top fades out.
        const double y = height <= area.height() ? area.top() : area.bottom() - height;
        // Intersecting keeps the box's rounded clip in force and also stops a tall reply from
        // running up over the prompt.
        painter.setClipRect(area, Qt::IntersectClip);
        reply.draw(&painter, QPointF(area.left() + 6, y));
        // The fade is painted over the text, from the solid background at the top to fully clear
        // 28 lower, so it must follow the drawing of the reply.
        if (height > area.height()) {
            QLinearGradient fade(0, area.top(), 0, area.top() + 28);
            fade.setColorAt(0, card_.background);
            fade.setColorAt(1, faded(card_.background, 0));
            painter.fillRect(QRect(area.left(), area.top(), area.width(), 28), fade);
        }
    } else if (card_.placeholder) {
        painter.setFont(sized(font(), std::max(7.0, font().pointSizeF() - 1.5)));
        painter.setPen(faded(card_.foreground, 0.55));
        painter.drawText(area.adjusted(6, 0, -6, 0), Qt::AlignCenter | Qt::TextWordWrap,
                         toQString(*card_.placeholder));
    }
    painter.restore();
}

} // namespace corvane::ui
