/*
 * Measures and paints the rows of a list view: group headers, session rows and folds. The model
 * hands out an item for each index and, for rows drawn as sessions, a presentation; sizeHint turns
 * these into a height and paint picks one of three painters from them. The painters lay a row out
 * by hand from font metrics, so the line heights summed in heightsFor have to agree with the lines
 * paintRow stacks. rowArea and timeArea are shared by painting and by helpEvent, which keeps the
 * hover area of the time on the text that was drawn.
 */
#include "CorvaneUI/Views/Sidebar/SessionRowDelegate.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Views/Common/MachineIcon.h"
#include "CorvaneUI/Views/Sidebar/RowPainting.h"
#include "CorvaneUI/Views/Sidebar/SessionListPresentation.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace corvane::ui {

namespace {

using RowPainting::captionFont;
using RowPainting::machineSide;
using RowPainting::markGap;
using RowPainting::textGap;
constexpr int markWidth = RowPainting::markSide;

// Counted twice in heightsFor and taken off the top and bottom in rowArea; a change here reaches
// both, so a row's lines still fit its height.
constexpr int verticalPadding = 4;
constexpr int lineSpacing = 2;
constexpr int headerMachineSide = 10;
constexpr int headerMachineGap = 3;
constexpr int listSideMargin = 8;
// The agent's mark at the head of a row's second line.
constexpr int agentMarkSide = 11;

// The row's time: the caption's size, with digits of equal width.
QFont timeFont(const QFont &base) {
    // timeArea measures with this font and paintRow draws with it. A different font in either
    // place would cut the time off or leave the hover area beside it.
    QFont font = captionFont(base);
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    return font;
}

// A word on a faint capsule, as badges and the worktree mark are drawn; answers its width.
int paintCapsule(QPainter &painter, int x, int centreY, const QString &text, const QFont &font,
                 const QPalette &palette) {
    const QFontMetrics metrics(font);
    // The 8 is 4 points of padding on each side: a word 40 wide gets a capsule 48 wide.
    // headerPlaces and paintRow add the same 8 when they reserve room for capsules, so the three
    // sums have to change together.
    const int width = metrics.horizontalAdvance(text) + 8;
    const int height = metrics.height();
    const QRectF box(x, centreY - height / 2.0, width, height);
    QColor fill = palette.color(QPalette::Text);
    fill.setAlphaF(0.08f);
    QPainterPath path;
    // A radius of half the height turns the two short sides into half circles.
    path.addRoundedRect(box, height / 2.0, height / 2.0);
    painter.fillPath(path, fill);
    painter.setFont(font);
    painter.setPen(Colors::secondaryText(palette));
    painter.drawText(box, Qt::AlignCenter, text);
    return width;
}

// Draws the text from `x`, elided to at most `room`; answers the x after it.
int paintElided(QPainter &painter, int x, int room, const QRect &line, const QString &text,
                const QFont &font, const QColor &color, Qt::TextElideMode mode) {
    // With no room or no text the x comes back unchanged, so callers can chain calls without
    // checking first whether a part fits.
    if (room <= 0 || text.isEmpty())
        return x;
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(text, mode, room);
    const int width = metrics.horizontalAdvance(shown);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRect(x, line.top(), width, line.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     shown);
    return x + width;
}

// Paints a one-colour icon: the icon supplies only the shape, through its alpha, and `color`
// supplies the ink.
void paintSymbol(QPainter &painter, const QRect &box, const std::string &symbol,
                 const QColor &color) {
    const QPixmap pixmap = Icons::named(symbol).pixmap(box.size());
    // The copy has the icon's size in device pixels and takes over its pixel ratio before anything
    // is drawn, so the icon lands on it at its own scale and stays sharp on high-density screens.
    // A new pixmap's content is undefined, hence the transparent fill.
    QPixmap tinted(pixmap.size());
    tinted.setDevicePixelRatio(pixmap.devicePixelRatio());
    tinted.fill(Qt::transparent);
    QPainter tint(&tinted);
    tint.drawPixmap(0, 0, pixmap);
    // SourceIn keeps the fill only where the icon already has alpha, soft edges included; the
    // default mode would give a solid rectangle.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(tinted.rect(), color);
    // The inner painter has to let go of the pixmap before the pixmap is drawn with the outer one.
    tint.end();
    painter.drawPixmap(box.topLeft(), tinted);
}

// The three marks' words come from functions because headerPlaces measures them and paintHeader
// draws them; both have to use the same text for the boxes to fit.
QString worktreeMark() {
    return QStringLiteral("Worktree");
}
QString machineDot() {
    return QStringLiteral("·");
}
QString missingMark() {
    return QStringLiteral("Folder missing");
}

// A disclosure chevron: pointing right while folded, down while open.
void paintChevron(QPainter &painter, const QRect &box, bool isOpen, const QPalette &palette) {
    // The move and the turn below would shift everything drawn later in the row, so they are
    // undone at the end.
    painter.save();
    painter.translate(box.center());
    if (isOpen)
        painter.rotate(90);
    // The arrow is drawn around the origin with its tip at (2, 0). The turn by 90 degrees is
    // clockwise on screen and takes the tip to (0, 2), which points down.
    QPainterPath arrow;
    arrow.moveTo(-2, -4);
    arrow.lineTo(2, 0);
    arrow.lineTo(-2, 4);
    painter.setPen(
        QPen(Colors::secondaryText(palette), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(arrow);
    painter.restore();
}

} // namespace

// Keeps the heights of one font, the last one asked for. The reference points into that cache, so
// it holds only until a call with another font replaces it.
const SessionRowDelegate::Heights &SessionRowDelegate::heightsFor(const QFont &font) const {
    if (!heights_ || heights_->font != font) {
        const QFontMetrics body(font);
        const QFontMetrics caption(captionFont(font));
        // Padding, title line, gap, detail line. With a body line of 16 and a caption line of 13
        // this is 8 + 16 + 2 + 13 = 39, and a row with a state caption adds 2 + 13 for 54; a
        // header is 26 and a fold 21.
        const int row = verticalPadding * 2 + body.height() + lineSpacing + caption.height();
        heights_ = Heights{font, body.height() + 10, caption.height() + 8, row,
                           row + lineSpacing + caption.height()};
    }
    return *heights_;
}

QSize SessionRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const {
    // A list lays out every row it holds on each change: a row's height is read from heights
    // worked out once per font, and asks nothing of its presentation unless it has a caption.
    // No width: the list gives each row the whole of its viewport, which a width taken before a
    // vertical scroll bar came would overrun, cutting off the times at the right edge.
    const Heights &heights = heightsFor(option.font);
    const auto item = index.data(itemRole).value<const SessionListItem *>();
    // An index without an item gets a header's height, though paint draws nothing for it.
    if (!item || item->kind == SessionListItem::Kind::groupHeader)
        return {0, heights.header};
    if (item->kind != SessionListItem::Kind::session)
        return {0, heights.fold};
    // Only a row asked to show its state caption can have one: the others are not presented.
    const bool hasCaption =
        item->row && item->row.inputs().showsStateCaption &&
        index.data(presentationRole).value<const SessionRowPresentation *>()->caption;
    return {0, hasCaption ? heights.rowWithCaption : heights.row};
}

void SessionRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
    const auto item = index.data(itemRole).value<const SessionListItem *>();
    if (!item)
        return;
    // The view paints its rows with one painter, and the helpers leave their font, pen and opacity
    // behind; without save and restore these would leak into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Headers are told by their kind, the other two by their presentation: an item that has one is
    // painted as a session row, and an item without one as a fold.
    if (item->kind == SessionListItem::Kind::groupHeader)
        paintHeader(*painter, option, *item);
    else if (const auto row = index.data(presentationRole).value<const SessionRowPresentation *>())
        paintRow(*painter, option, *item, *row);
    else
        paintFold(*painter, option, *item);
    painter->restore();
}

SessionRowDelegate::HeaderPlaces
SessionRowDelegate::headerPlaces(const QStyleOptionViewItem &option, const SessionListItem &item) {
    HeaderPlaces places;
    const QRect line = option.rect.adjusted(listSideMargin, 0, -listSideMargin, 0);
    places.titleFont = option.font;
    places.titleFont.setBold(true);
    places.markFont = captionFont(option.font);
    const QFontMetrics title(places.titleFont);
    const QFontMetrics caption(places.markFont);
    places.chevron = QRect(line.left(), line.center().y() - 5, 10, 10);
    // Makes a box centred on the line's height. The marks are made at x = 0, since only their
    // widths are known before the title has been elided; `place` moves them afterwards.
    auto box = [&](int x, int width, int height) {
        return QRect(x, line.center().y() - height / 2, width, height);
    };

    // From the leading edge: the title, then its marks, 6 apart, the room left over last. The
    // marks keep their width; a long title gives way to them.
    if (item.isWorktree)
        places.worktree = box(0, caption.horizontalAdvance(worktreeMark()) + 8, caption.height());
    if (item.machine) {
        // "·" in the header's own font, then the computer's label: its icon, 3 points, its name
        // in the caption size.
        places.dot = box(0, title.horizontalAdvance(machineDot()), title.height());
        places.machineIcon =
            box(0, MachineIcon::width(*item.machine, headerMachineSide), headerMachineSide);
        places.machineName =
            box(0, caption.horizontalAdvance(toQString(item.machine->name)), caption.height());
    }
    if (item.folderMissing)
        places.missing = box(0, caption.horizontalAdvance(missingMark()), caption.height());
    int marksWidth = 0;
    // Each mark that is present costs its width and the gap before it. The computer's icon and
    // name are counted apart because they stand closer together, headerMachineGap instead of
    // textGap.
    for (const auto *mark : {&places.worktree, &places.dot, &places.missing})
        if (*mark)
            marksWidth += textGap + (*mark)->width();
    if (places.machineIcon)
        marksWidth +=
            textGap + places.machineIcon->width() + headerMachineGap + places.machineName->width();

    // QRect::right() is the last pixel inside the box, so + 1 gives the first free one. With a row
    // 300 wide from 0 and a textGap of 6, the chevron covers 8 to 17, the title starts at 24, and
    // a worktree capsule 60 wide leaves it 292 - 24 - 66 = 202.
    const int titleLeft = places.chevron.right() + 1 + textGap;
    const int room = line.right() + 1 - titleLeft - marksWidth;
    // With no room left the title is empty and its box has no width, so the marks start from where
    // the title would have stood.
    places.shownTitle =
        room > 0 ? title.elidedText(toQString(item.title), Qt::ElideMiddle, room) : QString();
    places.title = box(titleLeft, title.horizontalAdvance(places.shownTitle), title.height());
    int x = places.title.right() + 1;
    // Moves a mark to `gap` after the last box placed and steps x past it; an absent mark leaves x
    // alone and so leaves no hole. The calls below set the order on screen: after a title covering
    // 24 to 123, x is 124, and a 60-wide capsule covers 130 to 189.
    auto place = [&](std::optional<QRect> &mark, int gap) {
        if (!mark)
            return;
        mark->moveLeft(x + gap);
        x = mark->right() + 1;
    };
    place(places.worktree, textGap);
    place(places.dot, textGap);
    place(places.machineIcon, textGap);
    place(places.machineName, headerMachineGap);
    place(places.missing, textGap);
    return places;
}

void SessionRowDelegate::paintHeader(QPainter &painter, const QStyleOptionViewItem &option,
                                     const SessionListItem &item) const {
    const QPalette &palette = option.palette;
    const QColor secondary = Colors::secondaryText(palette);
    const HeaderPlaces places = headerPlaces(option, item);
    paintChevron(painter, places.chevron, item.isExpanded, palette);
    auto text = [&](const QRect &box, const QString &words, const QFont &font,
                    const QColor &color) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, words);
    };
    text(places.title, places.shownTitle, places.titleFont, palette.color(QPalette::Text));
    if (places.worktree)
        paintCapsule(painter, places.worktree->left(), places.worktree->center().y(),
                     worktreeMark(), places.markFont, palette);
    if (places.dot)
        text(*places.dot, machineDot(), places.titleFont, secondary);
    if (places.machineIcon) {
        painter.drawPixmap(places.machineIcon->topLeft(),
                           MachineIcon::pixmap(*item.machine, headerMachineSide, palette));
        text(*places.machineName, toQString(item.machine->name), places.markFont, secondary);
    }
    if (places.missing)
        text(*places.missing, missingMark(), places.markFont, QColor(0xE0, 0x8A, 0x00));
}

void SessionRowDelegate::paintRow(QPainter &painter, const QStyleOptionViewItem &option,
                                  const SessionListItem &item,
                                  const SessionRowPresentation &row) const {
    const QPalette &palette = option.palette;
    // The highlight goes first because everything else is drawn on top of it.
    const bool selected = option.state & QStyle::State_Selected;
    // The sidebar's selection stands inside its rows, its words in the highlighted text's colour;
    // a row that draws its own fills the whole of itself and keeps its colours.
    const QRectF ground =
        row.isListRow ? QRectF(option.rect).adjusted(4, 1, -4, -1) : QRectF(option.rect);
    RowPainting::paintHighlight(painter, ground, option, selected);
    const auto [text, secondary] = RowPainting::inks(palette, selected && row.isListRow);

    const QRect area = rowArea(option, item, row);
    const QFontMetrics body(option.font);
    const QFont small = captionFont(option.font);
    const QFontMetrics caption(small);
    const QRect titleLine(area.left(), area.top(), area.width(), body.height());
    // The lines are stacked from the top by the sums heightsFor uses: title, gap, caption-sized
    // line. An extra line or a larger gap here has to be added there too, or it runs out of the
    // row.
    const QRect detailLine(area.left(), titleLine.bottom() + 1 + lineSpacing, area.width(),
                           caption.height());

    // The state mark.
    painter.setOpacity(row.mark.opacity);
    const QColor markColor = resolve(row.mark.color, palette);
    const QRect markBox(area.left(), titleLine.center().y() - markWidth / 2, markWidth, markWidth);
    if (row.mark.drawsSymbol) {
        paintSymbol(painter, markBox.adjusted(0, 0, 0, 0), row.mark.symbol, markColor);
    } else {
        StateDot dot{row.mark.color, row.mark.isRing, 7};
        dot.paint(painter, QPointF(markBox.left() + 1.5, markBox.top() + 1.5), palette);
    }
    painter.setOpacity(1);

    const int left = markBox.right() + 1 + markGap;
    // Title line: from the right, time, computer, attention and project names give way last.
    const QRect time = timeArea(option, item, row);
    painter.setFont(timeFont(option.font));
    painter.setPen(secondary);
    painter.drawText(time, Qt::AlignVCenter | Qt::AlignRight, toQString(row.timeText));
    // `right` is the edge of the room still free on the title line. Each thing present on the
    // right takes its width and a gap from it, so an absent computer or attention sign leaves its
    // room to the title.
    int right = time.left() - textGap;
    if (row.machine) {
        const int width = MachineIcon::width(*row.machine, machineSide);
        const QRect box(right - width + 1, titleLine.center().y() - machineSide / 2, width,
                        machineSide);
        painter.drawPixmap(box.topLeft(), MachineIcon::pixmap(*row.machine, machineSide, palette));
        right = box.left() - textGap;
    }
    if (row.titleAttention) {
        const QRect box(right - 11, titleLine.center().y() - 5, 11, 11);
        paintSymbol(painter, box, row.titleAttention->symbol,
                    resolve(row.titleAttention->color, palette));
        right = box.left() - textGap;
    }
    QFont titleFont = option.font;
    titleFont.setBold(row.titleIsBold);
    // The badges' room is set aside before the title is elided, so a long title shortens and the
    // badges stay whole. With left 30, right 230 and 40 for badges, the title may take 230 - 30 -
    // 40 - 8 = 152.
    int badgesWidth = 0;
    for (const std::string &badge : row.badges)
        badgesWidth += caption.horizontalAdvance(toQString(badge)) + 8 + textGap;
    const int titleRoom = right - left - badgesWidth - 8;
    int x = paintElided(painter, left, titleRoom, titleLine, toQString(row.title), titleFont, text,
                        Qt::ElideMiddle);
    for (const std::string &badge : row.badges)
        x += textGap + paintCapsule(painter, x + textGap, titleLine.center().y(), toQString(badge),
                                    small, palette);
    // Project names get only what the title and badges left over, and paintElided draws nothing
    // when that is zero or less.
    if (!row.projectNames.empty())
        paintElided(painter, x + 8, right - x - 8, titleLine, toQString(row.projectNames), small,
                    selected && row.isListRow ? text : Colors::tertiaryText(palette),
                    Qt::ElideRight);

    // Detail line.
    const QRect agent(left, detailLine.center().y() - agentMarkSide / 2, agentMarkSide,
                      agentMarkSide);
    Icons::agentMark(row.provider).paint(&painter, agent);
    x = agent.right() + 1 + textGap;
    const int end = detailLine.right();
    // Each part starts where the one before ended, so earlier parts take room first and the
    // preview gets the remainder. A part that is not set adds no gap.
    for (const auto &part : {row.projectName, row.segments})
        if (part)
            x = paintElided(painter, x, end - x, detailLine, toQString(*part), small, secondary,
                            Qt::ElideRight) +
                textGap;
    if (row.preview)
        paintElided(painter, x, end - x, detailLine, toQString(*row.preview), small, secondary,
                    Qt::ElideRight);

    if (row.caption) {
        // Starts under the title, not under the state mark. sizeHint makes room for this line by
        // the same caption, and only for rows whose inputs ask for it.
        const QRect captionLine(left, detailLine.bottom() + 1 + lineSpacing, area.right() - left,
                                caption.height());
        int cx = left;
        const QColor color = row.caption->color == IndicatorColor::secondary
                                 ? secondary
                                 : resolve(row.caption->color, palette);
        if (row.caption->symbol) {
            const QRect box(cx, captionLine.center().y() - 5, 11, 11);
            paintSymbol(painter, box, *row.caption->symbol, color);
            cx = box.right() + 1 + 4;
        }
        paintElided(painter, cx, captionLine.right() - cx, captionLine,
                    toQString(row.caption->text), small, color, Qt::ElideRight);
    }
}

QRect SessionRowDelegate::rowArea(const QStyleOptionViewItem &option, const SessionListItem &item,
                                  const SessionRowPresentation &row) {
    // In the sidebar the list keeps its rows off its edges; a row of its own has its padding.
    const int side = row.isListRow ? listSideMargin : row.horizontalPadding;
    // The inset moves only the leading edge, so times stay aligned at the right whatever a row's
    // depth. A list row 300 wide and 39 high with an inset of 12 gets x from 20 to 291 and a
    // height of 31, which is 16 + 2 + 13.
    return option.rect.adjusted(side + item.inset, verticalPadding, -side, -verticalPadding);
}

QRect SessionRowDelegate::timeArea(const QStyleOptionViewItem &option, const SessionListItem &item,
                                   const SessionRowPresentation &row) {
    const QRect area = rowArea(option, item, row);
    const int width =
        QFontMetrics(timeFont(option.font)).horizontalAdvance(toQString(row.timeText));
    // As wide as the text itself, so the area shrinks and grows with the time shown; paintRow
    // starts its right-hand column from this box's left edge.
    return QRect(area.right() - width, area.top(), width, QFontMetrics(option.font).height());
}

bool SessionRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                   const QStyleOptionViewItem &option, const QModelIndex &index) {
    // Over its time a row says what the time counts; elsewhere the row's own help shows.
    const auto item = index.data(itemRole).value<const SessionListItem *>();
    const auto row = index.data(presentationRole).value<const SessionRowPresentation *>();
    // Headers and folds have no presentation and go on to the base class, as does a row whose time
    // has no help text.
    if (event && event->type() == QEvent::ToolTip && item && row && !row->timeHelp.empty()) {
        const QRect time = timeArea(option, *item, *row);
        if (time.contains(event->pos())) {
            // Passing the time's box makes Qt hide the tip once the pointer leaves it, so the
            // explanation of the time does not linger over the rest of the row.
            QToolTip::showText(event->globalPos(), toQString(row->timeHelp), view, time);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void SessionRowDelegate::paintFold(QPainter &painter, const QStyleOptionViewItem &option,
                                   const SessionListItem &item) const {
    const QPalette &palette = option.palette;
    // Like rowArea, the inset indents the leading side only: in a row 300 wide an inset of 12 puts
    // the chevron at 20 to 29 and the title at 33.
    const QRect line = option.rect.adjusted(listSideMargin + item.inset, 0, -listSideMargin, 0);
    const QRect chevron(line.left(), line.center().y() - 5, 10, 10);
    paintChevron(painter, chevron, item.isExpanded, palette);
    QFont font = captionFont(option.font);
    font.setBold(false);
    int x =
        paintElided(painter, chevron.right() + 4, line.right() - chevron.right() - 4, line,
                    toQString(item.title), font, Colors::secondaryText(palette), Qt::ElideRight);
    // The dot follows the end of the title as drawn, after eliding, and does not sit in a column
    // of its own.
    if (item.mark) {
        const StateDot dot{presentation::indicatorColor(*item.mark), false, 6};
        dot.paint(painter, QPointF(x + 4, line.center().y() - 3), palette);
    }
}

} // namespace corvane::ui
