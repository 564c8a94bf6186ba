#pragma once

#include "CorvaneUI/Views/Sidebar/SessionListPresentation.h"

#include <QFont>
#include <QStyledItemDelegate>

#include <optional>

namespace corvane::ui {

// Paints the sidebar's rows and group headers from their presentation; the list's model hands
// each item over in `itemRole`, and a session row's presentation in `presentationRole`.
class SessionRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int itemRole = Qt::UserRole + 1;
    static constexpr int presentationRole = Qt::UserRole + 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Where a group header draws each of its parts, and in which fonts; a part it lacks has no
    // place.
    struct HeaderPlaces {
        QRect chevron;
        QRect title;
        QString shownTitle;
        std::optional<QRect> worktree;
        std::optional<QRect> dot;
        std::optional<QRect> machineIcon;
        std::optional<QRect> machineName;
        std::optional<QRect> missing;
        QFont titleFont;
        QFont markFont;
    };
    static HeaderPlaces headerPlaces(const QStyleOptionViewItem &option,
                                     const SessionListItem &item);
    // Where a session row draws its time.
    static QRect timeArea(const QStyleOptionViewItem &option, const SessionListItem &item,
                          const SessionRowPresentation &row);

private:
    struct Heights {
        QFont font;
        int header = 0;
        int fold = 0;
        int row = 0;
        int rowWithCaption = 0;
    };
    const Heights &heightsFor(const QFont &font) const;
    // Where a session row draws its content.
    static QRect rowArea(const QStyleOptionViewItem &option, const SessionListItem &item,
                         const SessionRowPresentation &row);

    void paintHeader(QPainter &painter, const QStyleOptionViewItem &option,
                     const SessionListItem &item) const;
    void paintRow(QPainter &painter, const QStyleOptionViewItem &option,
                  const SessionListItem &item, const SessionRowPresentation &row) const;
    void paintFold(QPainter &painter, const QStyleOptionViewItem &option,
                   const SessionListItem &item) const;

    mutable std::optional<Heights> heights_;
};

} // namespace corvane::ui

Q_DECLARE_METATYPE(const corvane::ui::SessionListItem *)
Q_DECLARE_METATYPE(const corvane::ui::SessionRowPresentation *)
