#pragma once

#include <QStyledItemDelegate>

namespace corvane::ui {

// A row of the Remote Computers list: the computer's icon, then its name over its state line,
// the state in the caption size and the secondary colour, each on one line cut at its end. The
// list's items hold the name as their text, the state line in `stateRole` and the icon (a
// MachineIcon pixmap) as their decoration; a computer without a badge has none.
class MachineListRow final : public QStyledItemDelegate {
public:
    static constexpr int stateRole = Qt::UserRole + 1;
    // The side of the icon, and the width of the frame it stands centred in.
    static constexpr int iconSide = 16;
    static constexpr int iconFrame = 22;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace corvane::ui
