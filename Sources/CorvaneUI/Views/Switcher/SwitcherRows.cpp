/*
 * Turns the switcher's lines into a flat Qt list model and paints them. The model holds the lines,
 * the selection index and the moment that dates are told from; the delegate reads a line back
 * through the model's roles as a pointer into that storage. Session lines go on to the sidebar's
 * delegate for both size and painting, while headings and two-line rows are measured and drawn
 * here. Heights in sizeHint and insets in the paint methods are two halves of one layout and have
 * to change together.
 */
#include "CorvaneUI/Views/Switcher/SwitcherRows.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/MachineIcon.h"
#include "CorvaneUI/Views/Sidebar/RowPainting.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

namespace corvane::ui {

namespace {

using RowPainting::captionFont;
constexpr int padding = 8;
constexpr int rowIconSide = RowPainting::markSide;
constexpr int iconGap = RowPainting::markGap;
constexpr int rowMachineSide = RowPainting::machineSide;
constexpr int lineGap = RowPainting::textGap;

} // namespace

// --- The list model ---

void SwitcherListModel::setLines(std::vector<SwitcherLine> lines, Date now) {
    // The reset tells views to drop what they cached, which matters because lineRole gives out
    // addresses inside lines_, and this assignment invalidates them. The selection index is kept
    // as it was, so it applies to the new lines until setSelection is called.
    beginResetModel();
    lines_ = std::move(lines);
    now_ = now;
    endResetModel();
}

// Selection indexes are not list rows, since headings take rows too: with a heading at row 0,
// moving from selection 0 to 1 repaints rows 1 and 2. An index that no line has gives -1 and is
// skipped.
void SwitcherListModel::setSelection(int selection) {
    const int before = rowOfSelection(selection_);
    selection_ = selection;
    for (const int row : {before, rowOfSelection(selection)})
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {selectedRole});
}

// Searches from the top, so the first line with the index wins. The early return for negative
// values is needed because headings carry -1 and would otherwise match a cleared selection.
int SwitcherListModel::rowOfSelection(int selection) const {
    if (selection < 0)
        return -1;
    for (std::size_t row = 0; row < lines_.size(); ++row)
        if (lines_[row].selectionIndex == selection)
            return static_cast<int>(row);
    return -1;
}

// A valid parent is one of the lines, and lines have no children in a flat list.
int SwitcherListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant SwitcherListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const SwitcherLine &line = lines_[static_cast<std::size_t>(index.row())];
    // The kind alone is not enough: a session line may have a null pointer, and then it is
    // answered from its plain row fields below.
    const bool isSession = line.kind == SwitcherLine::Kind::session && line.session;
    switch (role) {
    case lineRole:
        // The address of the stored line, not a copy; it holds only until the next setLines, so a
        // reader should use it at once and not keep it.
        return QVariant::fromValue(&line);
    case selectedRole:
        // Without the first test a heading's -1 would equal a selection of -1, and headings would
        // show as selected when nothing is.
        return line.selectionIndex >= 0 && line.selectionIndex == selection_;
    case SessionRowDelegate::itemRole:
        return isSession ? QVariant::fromValue(line.session.get()) : QVariant();
    case SessionRowDelegate::presentationRole:
        if (!isSession || !line.session->row)
            return {};
        // Evaluated at the stored now_, not at the time of painting, so the tooltip, the
        // accessible text and the painted row agree on their dates.
        return QVariant::fromValue(&line.session->row.at(now_));
    case Qt::ToolTipRole:
        if (isSession && line.session->row)
            return toQString(line.session->row.at(now_).help);
        return line.kind == SwitcherLine::Kind::section ? QVariant() : toQString(line.row.help);
    case Qt::AccessibleTextRole:
        if (isSession && line.session->row)
            return toQString(line.session->row.at(now_).accessibilityLabel);
        return toQString(line.kind == SwitcherLine::Kind::section ? line.heading
                                                                  : line.row.accessibilityLabel);
    default:
        return {};
    }
}

// --- Painting ---

QSize SwitcherRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const {
    const auto line = index.data(SwitcherListModel::lineRole).value<const SwitcherLine *>();
    if (!line)
        return {};
    const QFontMetrics body(option.font);
    const QFontMetrics caption(captionFont(option.font));
    // No width, as for the session rows: each line takes the list's viewport, whatever the
    // scroll bar leaves of it.
    switch (line->kind) {
    case SwitcherLine::Kind::section:
        // The 6 is the 4 above and 2 below that paintHeading takes off the rectangle.
        return {0, caption.height() + 6};
    case SwitcherLine::Kind::session:
        return sessions_.sizeHint(option, index);
    default:
        // The 8 is paintRow's inset of 4 at top and bottom, the 2 its gap between the lines. With
        // a body height of 16 and a caption height of 13 the row is 39 high: title at 4 to 19,
        // subtitle at 22 to 34, then 4 left over.
        return {0, 8 + body.height() + 2 + caption.height()};
    }
}

void SwitcherRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
    const auto line = index.data(SwitcherListModel::lineRole).value<const SwitcherLine *>();
    if (!line)
        return;
    const bool selected = index.data(SwitcherListModel::selectedRole).toBool();
    if (line->kind == SwitcherLine::Kind::session) {
        QStyleOptionViewItem shown = option;
        // The model's own selection decides the highlight here, so whatever selected state the
        // view put in the option is overwritten, on a copy as the option is const.
        shown.state.setFlag(QStyle::State_Selected, selected);
        sessions_.paint(painter, shown, index);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (line->kind == SwitcherLine::Kind::section)
        paintHeading(*painter, option, *line);
    else
        paintRow(*painter, option, *line, selected);
    painter->restore();
}

void SwitcherRowDelegate::paintHeading(QPainter &painter, const QStyleOptionViewItem &option,
                                       const SwitcherLine &line) const {
    painter.setFont(captionFont(option.font));
    painter.setPen(Colors::secondaryText(option.palette));
    painter.drawText(option.rect.adjusted(padding, 4, -padding, -2),
                     Qt::AlignLeft | Qt::AlignVCenter, toQString(line.heading));
}

void SwitcherRowDelegate::paintRow(QPainter &painter, const QStyleOptionViewItem &option,
                                   const SwitcherLine &line, bool selected) const {
    const QPalette &palette = option.palette;
    const auto &row = line.row;
    RowPainting::paintHighlight(painter, QRectF(option.rect), option, selected);
    // The selection changes the row's ground only: its words keep their colours.
    const auto [text, secondary] = RowPainting::inks(palette, false);
    const QFont small = captionFont(option.font);
    const QFontMetrics body(option.font);
    const QFontMetrics caption(small);

    const QRect inner = option.rect.adjusted(padding, 4, -padding, -4);
    const QRect titleLine(inner.left(), inner.top(), inner.width(), body.height());
    // QRect::bottom() is top + height - 1, so adding 3 leaves the 2 pixels of gap that sizeHint
    // counts.
    const QRect subtitleLine(inner.left(), titleLine.bottom() + 3, inner.width(), caption.height());

    Icons::named(row.icon).paint(
        &painter, QRect(inner.left(), titleLine.top() + 3, rowIconSide, rowIconSide));
    const int left = inner.left() + rowIconSide + iconGap;
    // The title line is filled from the right: trailing text first, then the machine icon, each
    // moving this edge left by its width and a gap. The title gets what remains, so the order here
    // is the order on screen.
    int right = inner.right();
    if (row.trailing) {
        const QString trailing = toQString(*row.trailing);
        const int width = caption.horizontalAdvance(trailing);
        painter.setFont(small);
        painter.setPen(secondary);
        painter.drawText(QRect(right - width, titleLine.top(), width, titleLine.height()),
                         Qt::AlignRight | Qt::AlignVCenter, trailing);
        right -= width + lineGap;
    }
    if (row.machine) {
        const QPixmap icon = MachineIcon::pixmap(*row.machine, rowMachineSide, palette);
        const int width = MachineIcon::width(*row.machine, rowMachineSide);
        painter.drawPixmap(right - width, titleLine.center().y() - rowMachineSide / 2, icon);
        right -= width + lineGap;
    }
    // Trailing text may have left the small font and secondary ink on the painter. The font must
    // match the metrics that elide the title, or the cut would fall in the wrong place.
    painter.setFont(option.font);
    painter.setPen(text);
    // In a narrow panel the trailing parts can use up the whole line; clamping to 0 keeps a
    // negative width away from the rectangle and the eliding.
    const int room = std::max(0, right - left - 8);
    painter.drawText(QRect(left, titleLine.top(), room, titleLine.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     body.elidedText(toQString(row.title),
                                     row.truncatesMiddle ? Qt::ElideMiddle : Qt::ElideRight, room));
    painter.setFont(small);
    painter.setPen(secondary);
    // Measured from the inner edge and not from the reduced one, as the trailing text and icon
    // stand on the title line and the subtitle can run beneath them.
    const int subtitleRoom = std::max(0, inner.right() - left);
    // A path keeps its end in view; a session line its start.
    const auto elide = line.kind == SwitcherLine::Kind::folder ? Qt::ElideLeft : Qt::ElideRight;
    painter.drawText(QRect(left, subtitleLine.top(), subtitleRoom, subtitleLine.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     caption.elidedText(toQString(row.subtitle), elide, subtitleRoom));
}

} // namespace corvane::ui
