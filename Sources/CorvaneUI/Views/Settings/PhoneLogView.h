#pragma once

#include "CorvaneUI/Views/Settings/PhoneSettingsView.h"

#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace corvane::ui {

// What the phone console did, one group per day: the day's title, then each entry's text with
// its time of day at the trailing edge; "Nothing yet." while the log is empty.
class PhoneLogView : public QWidget {
public:
    explicit PhoneLogView(QWidget *parent = nullptr);

    void present(std::vector<PhoneSettingsView::LogDay> days);

private:
    QWidget *dayGroup(const PhoneSettingsView::LogDay &day);
    QWidget *entryRow(const PhoneSettingsView::LogDay::Row &row, QWidget *parent);

    QVBoxLayout *column_;
    std::vector<PhoneSettingsView::LogDay> days_;
    bool presented_ = false;
};

} // namespace corvane::ui
