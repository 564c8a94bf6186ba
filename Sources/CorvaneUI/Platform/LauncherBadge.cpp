/*
 * Shows one label in two places: as a count signalled to the desktop's launcher over D-Bus, and
 * through a callback given at construction.
 */
#include "CorvaneUI/Platform/LauncherBadge.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace corvane::ui {

LauncherBadge::LauncherBadge(std::function<void(const std::optional<std::string> &)> showInTitles)
    : showInTitles_(std::move(showInTitles)) {}

QVariantMap LauncherBadge::properties(const std::optional<std::string> &label) {
    qlonglong count = 0;
    if (label) {
        try {
            // "3" gives a visible 3. Text that does not start with a number, or one too large,
            // throws and counts as 0, which hides the badge.
            count = std::stoll(*label);
        } catch (const std::exception &) {
            count = 0;
        }
    }
    return {{QStringLiteral("count"), count}, {QStringLiteral("count-visible"), count > 0}};
}

std::string LauncherBadge::title(const std::string &base, const std::optional<std::string> &label) {
    if (!label)
        return base;
    const char *noun = *label == "1" ? " session waiting)" : " sessions waiting)";
    return base + " (" + *label + noun;
}

void LauncherBadge::setBadgeLabel(const std::optional<std::string> &label) {
    label_ = label;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the signal is skipped and the callback still runs.
    if (bus.isConnected()) {
        QDBusMessage update = QDBusMessage::createSignal(
            QStringLiteral("/co/quenstrom/Corvane"),
            QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
        // The order is fixed by the signal: the application first, then its properties.
        update << QString::fromLatin1(applicationURI) << properties(label);
        bus.send(update);
    }
    if (showInTitles_)
        showInTitles_(label);
}

} // namespace corvane::ui
