#pragma once

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>

class QWidget;

namespace corvane::ui {

class ApplicationAlerts;

// Follows whether the index's disk is full: each time it fills, the alert goes up among the
// application's own `alerts`, over the window `parent` gives; once writes work again it goes away
// by itself, so that it never outlives its cause.
class IndexDiskFullNotice : public QObject {
public:
    IndexDiskFullNotice(ApplicationAlerts &alerts, std::function<QWidget *()> parent,
                        QObject *owner);

    void follow(bool full, const std::filesystem::path &index);

private:
    ApplicationAlerts &alerts_;
    std::function<QWidget *()> parent_;
    // Lives from a fill until writes work again; the alert closes with it.
    QPointer<QObject> fill_;
};

} // namespace corvane::ui
