#pragma once

#include <QString>

#include <string>
#include <string_view>

// The core speaks UTF-8 std::string; Qt speaks UTF-16 QString. Every crossing goes through here.
namespace corvane::ui {

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string toStdString(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A tooltip takes a text that looks like markup for markup: this one shows a name such as
// "<b>.txt" as written.
QString plainToolTip(const QString &text);

} // namespace corvane::ui
