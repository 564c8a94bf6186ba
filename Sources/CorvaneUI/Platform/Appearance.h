#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"

#include <QDBusConnection>
#include <QPalette>

#include <optional>

class QDBusError;
class QDBusMessage;

namespace corvane::ui {

// Whether the desktop is dark: the settings portal's "color-scheme" (org.freedesktop.appearance),
// read at construction without waiting for it and followed through SettingChanged; without a
// portal, or without a preference there, the application palette's window colour tells, and
// every palette change is followed. Main thread.
class Appearance : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(bool isDark READ isDark NOTIFY isDarkChanged)
public:
    // Over the session bus, when there is one.
    explicit Appearance(QObject *parent = nullptr);

    bool isDark() const { return track(isDark_, &Appearance::isDarkChanged); }

    // 1 prefers dark, 2 prefers light, anything else has no preference.
    static bool isDark(std::optional<unsigned> portalScheme, const QPalette &palette);

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void isDarkChanged();

private Q_SLOTS:
    void portalSettingChanged(const QDBusMessage &changed);
    void portalAnswered(const QDBusMessage &reply);
    void portalRefusedReadOne(const QDBusError &error);

private:
    void readPortal(const QString &method, const char *refused);
    void update();

    QDBusConnection bus_;
    std::optional<unsigned> portalScheme_;
    // A setting that changed before the first reading came back wins over that reading.
    bool portalChanged_ = false;
    bool isDark_ = false;
};

} // namespace corvane::ui
