#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractItemView;

namespace corvane::ui {

// Calls `painted` once, after the first time the list is drawn holding rows: the moment a person
// starting the program sees their sessions, which the start-up log reports. Until then an empty
// list's paints pass unnoticed. Goes away with the list, or after reporting.
class FirstRowsPaint : public QObject {
public:
    static void watch(QAbstractItemView *list, std::function<void()> painted);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FirstRowsPaint(QAbstractItemView *list, std::function<void()> painted);

    QPointer<QAbstractItemView> list_;
    std::function<void()> painted_;
    bool reported_ = false;
};

} // namespace corvane::ui
