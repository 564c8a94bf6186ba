#pragma once

#include <QSettings>

namespace corvane::ui::JsonSettingsFormat {

// The settings file format: one JSON object whose members keep their value types (true/false,
// integers, fractional numbers, strings, arrays, objects), with {"$data": base64} for bytes and
// {"$date": seconds since 2001} for dates. INI cannot tell false from "false"; this can.
//
// `read` answers false for anything but one JSON object (nothing but white space reads as an
// empty one); `write` answers false when the device took less than the whole text.
bool read(QIODevice &device, QSettings::SettingsMap &map);
bool write(QIODevice &device, const QSettings::SettingsMap &map);

} // namespace corvane::ui::JsonSettingsFormat
