#pragma once

#include <QStyledItemDelegate>

namespace corvane::ui {

// Draws a file panel row: a turning mark in place of the icon while a folder reads slowly, and a
// small dot at the row's end for a file with unsaved edits, which the name is cut short before.
// The turning mark moves with time: the panel repaints while something reads. The rename field
// keeps a usable width however narrow the panel. A notice that stands in place of a folder's
// listing gets a taller row, its text wrapped onto a second line when it needs one.
class FileCellDelegate : public QStyledItemDelegate {
public:
    // Booleans the row's model answers.
    static constexpr int UnsavedRole = Qt::UserRole + 1;
    static constexpr int ReadingRole = Qt::UserRole + 2;
    static constexpr int NoticeInPlaceRole = Qt::UserRole + 3;
    // Row heights and the indent per level of folders, in the interface's units (pixels here).
    static constexpr int rowHeight = 24;
    static constexpr int noticeInPlaceHeight = 36;
    static constexpr int indentation = 14;
    // The dot's side and its room at the row's end.
    static constexpr int dotSide = 6;
    static constexpr int dotRoom = 4 + dotSide + 6;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

    static constexpr int minimumFieldWidth = 60;
};

} // namespace corvane::ui
