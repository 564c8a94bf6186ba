#pragma once

#include "CorvaneUI/Switcher/SwitcherPresentation.h"
#include "CorvaneUI/Views/Sidebar/SessionListPresentation.h"
#include "CorvaneUI/Views/Sidebar/SessionRowDelegate.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// One line of the switcher's list: a section heading, a folder or page row, or a session row
// drawn as the sidebar draws it.
struct SwitcherLine {
    enum class Kind { section, folder, artifact, session };
    Kind kind = Kind::section;
    // Where the row stands in the switcher's selection order; -1 for a heading.
    int selectionIndex = -1;
    std::string heading{};
    SwitcherPresentation::RowPresentation row{};
    std::shared_ptr<const SessionListItem> session{};
};

// The lines of the switcher's list for its views; replaced whole when the rows change, with
// the selection told apart so that moving it repaints two lines only.
class SwitcherListModel final : public QAbstractListModel {
public:
    static constexpr int lineRole = Qt::UserRole + 10;
    static constexpr int selectedRole = Qt::UserRole + 11;

    using QAbstractListModel::QAbstractListModel;

    // `now` is the moment the lines were made: their rows tell their dates from it.
    void setLines(std::vector<SwitcherLine> lines, Date now);
    void setSelection(int selection);
    // The list row of a selection index; -1 when no line has it.
    int rowOfSelection(int selection) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<SwitcherLine> lines_;
    int selection_ = -1;
    Date now_{};
};

// Paints the switcher's headings, folder and page rows, and hands its session rows to the
// sidebar's painter.
class SwitcherRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintHeading(QPainter &painter, const QStyleOptionViewItem &option,
                      const SwitcherLine &line) const;
    void paintRow(QPainter &painter, const QStyleOptionViewItem &option, const SwitcherLine &line,
                  bool selected) const;

    SessionRowDelegate sessions_;
};

} // namespace corvane::ui

Q_DECLARE_METATYPE(const corvane::ui::SwitcherLine *)
