/*
 * Counts the reports for a list view through three paints: none while its model is empty, one once
 * two rows are there, and still one after the rows change.
 */
#include "CorvaneUI/Views/Window/FirstRowsPaint.h"

#include <QApplication>
#include <QListView>
#include <QStringListModel>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

TEST(FirstRowsPaint, ReportsOnceAfterTheFirstPaintWithRowsAndNeverForAnEmptyList) {
    QStringListModel rows;
    QListView list;
    list.setModel(&rows);
    int reports = 0;
    FirstRowsPaint::watch(&list, [&] { ++reports; });
    list.show();
    // repaint() paints at once; processing events then delivers a report queued until after the
    // paint.
    const auto paint = [&] {
        list.viewport()->repaint();
        QApplication::processEvents();
    };

    paint();
    EXPECT_EQ(reports, 0) << "an empty list is not the list a person waits for";

    rows.setStringList({"alpha", "beta"});
    paint();
    EXPECT_EQ(reports, 1);

    rows.setStringList({"gamma"});
    paint();
    EXPECT_EQ(reports, 1) << "later paints are not the first";
}

} // namespace
} // namespace corvane::ui
