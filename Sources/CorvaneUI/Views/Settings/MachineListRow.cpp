/*
 * Measures and paints a two-line list row by hand, leaving just the background to the widget's
 * style. sizeHint and paint work from the same fonts, paddings and line gap, so a change to one
 * has to be matched in the other or the lines no longer fit the row. The texts and the icon come
 * from the item's data roles, which MachinesSettingsView::render fills.
 */
#include "CorvaneUI/Views/Settings/MachineListRow.h"

#include "CorvaneUI/Views/Common/TextStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

namespace corvane::ui {

namespace {

constexpr int machineRowPadding = 2;
constexpr int machineRowSide = 6;
constexpr int machineRowSpacing = 8;
constexpr int machineRowLineSpacing = 1;

} // namespace

QSize MachineListRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    const QFontMetrics name(option.font);
    const QFontMetrics state(TextStyle::caption(option.font));
    // With a name line of 16 and a state line of 13, texts is 16 + 1 + 13 = 30, more than the
    // icon's 16, and the row becomes 34 high.
    const int texts = name.height() + machineRowLineSpacing + state.height();
    // No width of its own: a long line is cut to the column rather than widening the list.
    return {1, machineRowPadding * 2 + std::max(texts, iconSide)};
}

void MachineListRow::paint(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const {
    QStyleOptionViewItem look = option;
    initStyleOption(&look, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The list's own ground: its selection and the row under the pointer.
    look.text.clear();
    look.icon = {};
    look.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &look, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    // An inactive window has its own palette group, so the text follows the selection's colour
    // there too.
    const QColor ink = option.palette.color(
        option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive,
        selected ? QPalette::HighlightedText : QPalette::Text);
    // The secondary colour is the row's ink, fainter: on the selection too.
    QColor secondary = ink;
    secondary.setAlphaF(0.6f);

    const QRect row = option.rect.adjusted(machineRowSide, machineRowPadding, -machineRowSide,
                                           -machineRowPadding);
    int left = row.left();
    const QPixmap icon = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!icon.isNull()) {
        // The icon stands (22 - 16) / 2 = 3 pixels into its frame, and the text starts 22 + 8 = 30
        // pixels in. A row without an icon reserves no frame: its text starts at the left edge.
        const int x = left + (iconFrame - iconSide) / 2;
        painter->drawPixmap(x, row.center().y() - iconSide / 2, icon);
        left += iconFrame + machineRowSpacing;
    }

    const QFont nameFont = option.font;
    const QFont stateFont = TextStyle::caption(option.font);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics stateMetrics(stateFont);
    const int height = nameMetrics.height() + machineRowLineSpacing + stateMetrics.height();
    const int top = row.top() + (row.height() - height) / 2;
    // The + 1 makes up for QRect's inclusive right edge, and the floor of 0 keeps a very narrow
    // row from giving a negative width.
    const int room = std::max(0, row.right() + 1 - left);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString state = index.data(stateRole).toString();

    // The view paints its other rows with this painter too, so the font and pen set here must not
    // leak out.
    painter->save();
    painter->setFont(nameFont);
    painter->setPen(ink);
    painter->drawText(QRect(left, top, room, nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(name, Qt::ElideRight, room));
    painter->setFont(stateFont);
    painter->setPen(secondary);
    painter->drawText(QRect(left, top + nameMetrics.height() + machineRowLineSpacing, room,
                            stateMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      stateMetrics.elidedText(state, Qt::ElideRight, room));
    painter->restore();
}

} // namespace corvane::ui
