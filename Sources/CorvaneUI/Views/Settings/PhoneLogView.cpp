/*
 * Shows a list of day groups as nested layouts and rebuilds the whole column whenever the list
 * differs from the one on display. The constructor presents an empty list, so the view has content
 * before its owner first calls it. Later calls with equal days return early, which keeps frequent
 * updates from recreating labels.
 */
#include "CorvaneUI/Views/Settings/PhoneLogView.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/TextStyle.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

namespace {

constexpr int daySpacing = 10;
constexpr int rowSpacing = 4;
constexpr int timeGap = 12;

} // namespace

PhoneLogView::PhoneLogView(QWidget *parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(daySpacing);
    present({});
}

void PhoneLogView::present(std::vector<PhoneSettingsView::LogDay> days) {
    // An empty list equals the initial days_, so the flag is what lets the first call through to
    // build the placeholder; exchange sets it in the same step.
    if (std::exchange(presented_, true) && days == days_)
        return;
    days_ = std::move(days);
    // takeAt hands over the layout item but not its widget, so both are deleted. The closing
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (days_.empty())
        column_->addWidget(SettingsForm::secondary(this, "Nothing yet."));
    for (const auto &day : days_)
        column_->addWidget(dayGroup(day));
    column_->addStretch();
}

QWidget *PhoneLogView::dayGroup(const PhoneSettingsView::LogDay &day) {
    auto *group = new QWidget(this);
    auto *rows = new QVBoxLayout(group);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(rowSpacing);
    QLabel *title = SettingsForm::caption(group, day.title);
    QFont font = title->font();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setWordWrap(false);
    rows->addWidget(title);
    for (const auto &row : day.rows)
        rows->addWidget(entryRow(row, group));
    return group;
}

// The text takes all spare width and wraps, while the time keeps its own width. Both are aligned
// to the top, so the time is pushed down by the difference in font ascent: with ascents of 15 and
// 12 it gets a top margin of 3. A time font with the larger ascent gets 0.
QWidget *PhoneLogView::entryRow(const PhoneSettingsView::LogDay::Row &row, QWidget *parent) {
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(timeGap);
    auto *text = new QLabel(toQString(row.text), line);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(text, 1, Qt::AlignTop);
    // The interface's fonts draw their digits at one width, so times stand in a column.
    QLabel *time = SettingsForm::secondary(line, row.time, TextStyle::calloutScale);
    // The two stand on the first line's baseline.
    time->setContentsMargins(
        0, std::max(0, text->fontMetrics().ascent() - time->fontMetrics().ascent()), 0, 0);
    layout->addWidget(time, 0, Qt::AlignTop);
    return line;
}

} // namespace corvane::ui
