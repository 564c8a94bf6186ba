#pragma once

#include <QSettings>

namespace corvane::ui::JsonSettingsFormat {

// The settings file format: one JSON object whose members keep their value types (true/false,
// integers, fractional numbers, strings, arrays, objects), with {"$data": base64} for bytes and
// {"$date": seconds since 2001} for dates. INI cannot tell false from "false"; this can.
QSettings::Format format();

// The conversions the format uses, for tests and for reading a file by hand.
bool read(QIODevice &device, QSettings::SettingsMap &map);
bool write(QIODevice &device, const QSettings::SettingsMap &map);

} // namespace corvane::ui::JsonSettingsFormat
