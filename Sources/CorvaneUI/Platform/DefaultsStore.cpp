#include "CorvaneUI/Platform/DefaultsStore.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Platform/JsonSettingsFormat.h"

#include <QDateTime>
#include <QSettings>
#include <QStringList>

namespace corvane::ui {

namespace {

bool isInteger(const QVariant &value) {
    const int type = value.typeId();
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
           type == QMetaType::ULongLong;
}

} // namespace

std::unique_ptr<DefaultsStore> DefaultsStore::standard() {
    return std::unique_ptr<DefaultsStore>(new DefaultsStore(
        std::make_unique<QSettings>(JsonSettingsFormat::format(), QSettings::UserScope,
                                    QStringLiteral("co.quenstrom"), QStringLiteral("Corvane"))));
}

DefaultsStore::DefaultsStore(const std::string &filePath)
    : settings_(std::make_unique<QSettings>(toQString(filePath), JsonSettingsFormat::format())) {}

DefaultsStore::DefaultsStore(std::unique_ptr<QSettings> settings)
    : settings_(std::move(settings)) {}

DefaultsStore::~DefaultsStore() = default;

bool DefaultsStore::contains(std::string_view key) const {
    return settings_->contains(toQString(key));
}

std::optional<bool> DefaultsStore::boolean(std::string_view key) const {
    const QVariant value = settings_->value(toQString(key));
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

std::optional<std::int64_t> DefaultsStore::integer(std::string_view key) const {
    const QVariant value = settings_->value(toQString(key));
    if (!isInteger(value))
        return std::nullopt;
    return value.toLongLong();
}

std::optional<double> DefaultsStore::number(std::string_view key) const {
    const QVariant value = settings_->value(toQString(key));
    if (value.typeId() != QMetaType::Double && !isInteger(value))
        return std::nullopt;
    return value.toDouble();
}

std::optional<std::string> DefaultsStore::string(std::string_view key) const {
    const QVariant value = settings_->value(toQString(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return toStdString(value.toString());
}

std::optional<std::vector<std::string>> DefaultsStore::strings(std::string_view key) const {
    const QVariant value = settings_->value(toQString(key));
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    std::vector<std::string> result;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        result.push_back(toStdString(element.toString()));
    }
    return result;
}

std::optional<QByteArray> DefaultsStore::data(std::string_view key) const {
    const QVariant value = settings_->value(toQString(key));
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

std::optional<Date> DefaultsStore::date(std::string_view key) const {
    const QVariant value = settings_->value(toQString(key));
    if (value.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return Date(std::chrono::milliseconds(value.toDateTime().toMSecsSinceEpoch()));
}

void DefaultsStore::setBoolean(std::string_view key, bool value) {
    settings_->setValue(toQString(key), value);
}

void DefaultsStore::setInteger(std::string_view key, std::int64_t value) {
    settings_->setValue(toQString(key), QVariant::fromValue(static_cast<qlonglong>(value)));
}

void DefaultsStore::setNumber(std::string_view key, double value) {
    settings_->setValue(toQString(key), value);
}

void DefaultsStore::setString(std::string_view key, std::string_view value) {
    settings_->setValue(toQString(key), toQString(value));
}

void DefaultsStore::setStrings(std::string_view key, const std::vector<std::string> &value) {
    QVariantList list;
    for (const std::string &element : value)
        list.push_back(toQString(element));
    settings_->setValue(toQString(key), list);
}

void DefaultsStore::setData(std::string_view key, const QByteArray &value) {
    settings_->setValue(toQString(key), value);
}

void DefaultsStore::setDate(std::string_view key, Date value) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(value.time_since_epoch()).count();
    settings_->setValue(toQString(key), QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC));
}

void DefaultsStore::remove(std::string_view key) {
    settings_->remove(toQString(key));
}

void DefaultsStore::sync() {
    settings_->sync();
}

} // namespace corvane::ui
