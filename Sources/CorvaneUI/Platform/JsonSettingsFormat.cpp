/*
 * Turns a map of `QVariant` into JSON text and back, working down through nested lists and maps.
 * `write` builds the whole document before it hands the device a byte, and `read` parses the whole
 * text before it fills the map. Bytes and dates, which JSON has no types for, travel as objects
 * with one marked member. The two conversions must change together, or a saved value would read
 * back as another type.
 */
#include "CorvaneUI/Platform/JsonSettingsFormat.h"

#include "CorvaneUI/Kit/QtText.h"

#include "model/Date.h"
#include "model/Json.h"

#include <QDateTime>
#include <QIODevice>

#include <cmath>
#include <cstdint>
#include <limits>

namespace corvane::ui {

namespace {

// A map holding just this key with a string, or just the next one with a number, can read back as
// bytes or a date, so a setting must not use either name for a lone member of its own.
constexpr const char *dataKey = "$data";
constexpr const char *dateKey = "$date";
// A hundred million days either side of 1970, the range dates are read in.
constexpr double latestMilliseconds = 8.64e15;

Json toJsonValue(const QVariant &value);

Json toJsonObject(const QVariantMap &map) {
    Json object = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it)
        object[toStdString(it.key())] = toJsonValue(it.value());
    return object;
}

Json toJsonValue(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return value.toLongLong();
    // Kept apart from the cases above, as `toLongLong` would turn a number beyond the signed range
    // negative.
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return toStdString(value.toString());
    case QMetaType::QByteArray:
        return Json{{dataKey, value.toByteArray().toBase64().toStdString()}};
    case QMetaType::QDateTime: {
        // The fraction carries the milliseconds: ten and a half seconds after the reference date
        // is written as 10.5.
        const double seconds1970 =
            static_cast<double>(value.toDateTime().toMSecsSinceEpoch()) / 1000.0;
        return Json{{dateKey, seconds1970 - date::referenceDateOffset}};
    }
    // Both kinds become the same array, which reads back as a `QVariantList`.
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        Json array = Json::array();
        for (const QVariant &element : value.toList())
            array.push_back(toJsonValue(element));
        return array;
    }
    case QMetaType::QVariantMap:
        return toJsonObject(value.toMap());
    default:
        // A type the format does not know is kept as its text rather than lost.
        return value.isValid() ? Json(toStdString(value.toString())) : Json(nullptr);
    }
}

QVariant fromJsonValue(const Json &value) {
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return QVariant::fromValue(value.get<qlonglong>());
    // The parser gives an integer without a minus sign as unsigned, so a plain 5 comes here and
    // leaves as a `qlonglong`, just as -5 does above.
    case Json::value_t::number_unsigned: {
        // Kept unsigned above the largest signed value, so that a rewrite keeps the number.
        const std::uint64_t number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<qlonglong>::max()))
            return QVariant::fromValue(qulonglong(number));
        return QVariant::fromValue(qlonglong(number));
    }
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return toQString(value.get_ref<const std::string &>());
    case Json::value_t::array: {
        QVariantList list;
        for (const Json &element : value)
            list.push_back(fromJsonValue(element));
        return list;
    }
    case Json::value_t::object: {
        // An object that misses one of these tests, such as {"$data": 5}, stays an ordinary map.
        if (value.size() == 1 && value.contains(dataKey) && value.at(dataKey).is_string())
            return QByteArray::fromBase64(
                QByteArray::fromStdString(value.at(dataKey).get<std::string>()));
        if (value.size() == 1 && value.contains(dateKey) && value.at(dateKey).is_number()) {
            const double seconds1970 = value.at(dateKey).get<double>() + date::referenceDateOffset;
            // A date no QDateTime holds stays the object it was written as. Rounded, not cut, so
            // that a date written back reads as the same milliseconds.
            const double milliseconds = std::round(seconds1970 * 1000.0);
            // The bound also keeps the cast to `qint64` within range. At or past it, control falls
            // through to the map below.
            if (std::abs(milliseconds) < latestMilliseconds)
                return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds), Qt::UTC);
        }
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(toQString(it.key()), fromJsonValue(it.value()));
        return map;
    }
    // A JSON null becomes an invalid `QVariant`, which `toJsonValue` writes as null again.
    default:
        return {};
    }
}

} // namespace

bool JsonSettingsFormat::read(QIODevice &device, QSettings::SettingsMap &map) {
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty())
        return true;
    const Json document = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr,
                                      /*allow_exceptions=*/false);
    // With exceptions off, broken text parses to a discarded value, which is no object, so this
    // one test refuses it along with arrays and bare numbers.
    if (!document.is_object())
        return false;
    // Members are added to what the map already holds; it is not cleared first.
    for (auto it = document.begin(); it != document.end(); ++it)
        map.insert(toQString(it.key()), fromJsonValue(it.value()));
    return true;
}

bool JsonSettingsFormat::write(QIODevice &device, const QSettings::SettingsMap &map) {
    Json document = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it)
        document[toStdString(it.key())] = toJsonValue(it.value());
    const std::string text = document.dump(2) + "\n";
    return device.write(text.data(), static_cast<qint64>(text.size())) ==
           static_cast<qint64>(text.size());
}

} // namespace corvane::ui
