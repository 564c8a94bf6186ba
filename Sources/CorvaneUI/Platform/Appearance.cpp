#include "CorvaneUI/Platform/Appearance.h"

#include "CorvaneUI/Kit/Colors.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>

namespace corvane::ui {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");
// The portal may be started on demand by the bus; a portal that does not answer in this time
// leaves the palette in charge.
constexpr int portalTimeout = 3000;

std::optional<unsigned> unwrapScheme(QVariant value) {
    // ReadOne answers the value in one variant, the older Read in two.
    while (value.typeId() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const unsigned scheme = value.toUInt(&ok);
    return ok ? std::optional(scheme) : std::nullopt;
}

} // namespace

Appearance::Appearance(QObject *parent)
    : ObservableObject(parent), bus_(QDBusConnection::sessionBus()) {
    if (bus_.isConnected()) {
        // The whole message is taken: a slot of the signal's own types is not matched to it.
        bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                     QStringLiteral("ssv"), this, SLOT(portalSettingChanged(QDBusMessage)));
        // ReadOne first; a portal older than it knows only Read.
        readPortal(QStringLiteral("ReadOne"), SLOT(portalRefusedReadOne(QDBusError)));
    }
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
    update();
}

void Appearance::readPortal(const QString &method, const char *refused) {
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    read << appearanceGroup << schemeKey;
    if (refused)
        bus_.callWithCallback(read, this, SLOT(portalAnswered(QDBusMessage)), refused,
                              portalTimeout);
    else
        bus_.callWithCallback(read, this, SLOT(portalAnswered(QDBusMessage)), portalTimeout);
}

void Appearance::portalRefusedReadOne(const QDBusError &) {
    readPortal(QStringLiteral("Read"), nullptr);
}

void Appearance::portalAnswered(const QDBusMessage &reply) {
    if (portalChanged_ || reply.arguments().isEmpty())
        return;
    portalScheme_ = unwrapScheme(reply.arguments().constFirst());
    update();
}

bool Appearance::isDark(std::optional<unsigned> portalScheme, const QPalette &palette) {
    if (portalScheme == 1u)
        return true;
    if (portalScheme == 2u)
        return false;
    return Colors::isDark(palette);
}

void Appearance::portalSettingChanged(const QDBusMessage &changed) {
    const QList<QVariant> arguments = changed.arguments();
    if (arguments.size() != 3 || arguments[0].toString() != appearanceGroup ||
        arguments[1].toString() != schemeKey)
        return;
    portalChanged_ = true;
    portalScheme_ = unwrapScheme(arguments[2]);
    update();
}

bool Appearance::eventFilter(QObject *watched, QEvent *event) {
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange)
        update();
    return false;
}

void Appearance::update() {
    assign(isDark_, isDark(portalScheme_, QGuiApplication::palette()), &Appearance::isDarkChanged);
}

} // namespace corvane::ui
