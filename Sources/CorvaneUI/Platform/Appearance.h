#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"

#include <QDBusVariant>
#include <QPalette>

#include <optional>

namespace corvane::ui {

// Whether the desktop is dark: the portal's "color-scheme" setting, followed as it changes;
// without a portal, or without a preference there, the palette's window colour tells.
class Appearance : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(bool isDark READ isDark NOTIFY isDarkChanged)
public:
    explicit Appearance(QObject *parent = nullptr);

    bool isDark() const { return track(isDark_, &Appearance::isDarkChanged); }

    // 1 prefers dark, 2 prefers light, anything else has no preference.
    static bool isDark(std::optional<unsigned> portalScheme, const QPalette &palette);

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void isDarkChanged();

private Q_SLOTS:
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void update();

    std::optional<unsigned> portalScheme_;
    bool isDark_ = false;
};

} // namespace corvane::ui
