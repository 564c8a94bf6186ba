/*
 * Sorts a terminal program's clipboard payload into a write, a query or something to ignore, and
 * counts the characters of a text as a reader sees them.
 */
#include "CorvaneUI/Terminal/ClipboardRequest.h"

#include "model/Bytes.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace corvane::ui {

namespace {

bool isUtf8(const Bytes &bytes) {
    const QByteArray raw(reinterpret_cast<const char *>(bytes.data()),
                         static_cast<qsizetype>(bytes.size()));
    // A genuine U+FFFD in the input still passes, since it encodes back to its own bytes.
    const QString decoded = QString::fromUtf8(raw);
    // Malformed sequences come back as U+FFFD, which does not encode to the bytes it replaced.
    return decoded.toUtf8() == raw;
}

} // namespace

ClipboardRequest::Value ClipboardRequest::parse(std::string_view payload) {
    const std::size_t semicolon = payload.find(';');
    if (semicolon == std::string_view::npos)
        return Ignored{};
    const std::string_view selection = payload.substr(0, semicolon);
    const std::string_view data = payload.substr(semicolon + 1);
    // Tested before the selection list, so "p;?" is a query while "p;aGk=" is ignored and "c;aGk="
    // writes "hi".
    if (data == "?")
        return Query{};
    if (!selection.empty() && selection.find('c') == std::string_view::npos)
        return Ignored{};
    const std::optional<Bytes> decoded = bytes::base64Decode(data);
    if (!decoded || decoded->empty() || !isUtf8(*decoded))
        return Ignored{};
    return Write{bytes::toText(*decoded)};
}

std::size_t characterCount(std::string_view text) {
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    std::size_t count = 0;
    // Each step reaches the end of one cluster, so "e" plus a combining accent counts once and
    // empty text gives 0.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace corvane::ui
