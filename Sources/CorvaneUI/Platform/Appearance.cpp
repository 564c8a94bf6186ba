#include "CorvaneUI/Platform/Appearance.h"

#include "CorvaneUI/Kit/Colors.h"

#include <QDBusConnection>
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

std::optional<unsigned> unwrapScheme(QVariant value) {
    // The portal nests the value in one or two variants.
    while (value.canConvert<QDBusVariant>() && value.typeId() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const unsigned scheme = value.toUInt(&ok);
    return ok ? std::optional(scheme) : std::nullopt;
}

} // namespace

Appearance::Appearance(QObject *parent) : ObservableObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage read = QDBusMessage::createMethodCall(
            portalService, portalPath, settingsInterface, QStringLiteral("Read"));
        read << appearanceGroup << schemeKey;
        const QDBusMessage reply = bus.call(read, QDBus::Block, 1000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            portalScheme_ = unwrapScheme(reply.arguments().constFirst());
        bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                    this, SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    }
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
    update();
}

bool Appearance::isDark(std::optional<unsigned> portalScheme, const QPalette &palette) {
    if (portalScheme == 1u)
        return true;
    if (portalScheme == 2u)
        return false;
    return Colors::isDark(palette);
}

void Appearance::portalSettingChanged(const QString &group, const QString &key,
                                      const QDBusVariant &value) {
    if (group != appearanceGroup || key != schemeKey)
        return;
    portalScheme_ = unwrapScheme(value.variant());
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
