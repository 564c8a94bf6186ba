#include "CorvaneUI/Files/Buffers/BufferText.h"

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace corvane::ui::BufferText {

namespace {

constexpr std::string_view paragraphSeparator = "\u2029";

// The terminator of a block's line when it is not LF.
class LineEnd final : public QTextBlockUserData {
public:
    explicit LineEnd(std::string terminator) : terminator(std::move(terminator)) {}
    std::string terminator;
};

// The length of the line terminator at `at`, 0 for none.
std::size_t terminatorAt(std::string_view text, std::size_t at) {
    if (text[at] == '\n')
        return 1;
    if (text[at] == '\r')
        return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    if (text.compare(at, paragraphSeparator.size(), paragraphSeparator) == 0)
        return paragraphSeparator.size();
    return 0;
}

// Calls `each` with every line's terminator in order, the last line's (none) left out. One pass
// that looks closer only at the bytes a terminator starts with.
template <class Each> void eachTerminator(std::string_view text, Each &&each) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != '\n' && c != '\r' && c != paragraphSeparator[0])
            continue;
        const std::size_t length = terminatorAt(text, at);
        if (length == 0)
            continue;
        each(text.substr(at, length));
        at += length - 1;
    }
}

} // namespace

bool canHold(std::string_view text) {
    // U+FDD0 is EF B7 90 and U+FDD1 EF B7 91 in UTF-8.
    for (std::size_t at = text.find('\xEF'); at != std::string_view::npos;
         at = text.find('\xEF', at + 1))
        if (at + 2 < text.size() && text[at + 1] == '\xB7' &&
            (text[at + 2] == '\x90' || text[at + 2] == '\x91'))
            return false;
    return true;
}

// Only LF breaks: the text goes in as it is, and no block needs a terminator of its own.
static bool onlyLineFeeds(std::string_view text) {
    return text.find('\r') == std::string_view::npos &&
           text.find(paragraphSeparator) == std::string_view::npos;
}

// The text in UTF-16, a U+FEFF at its start kept: QString::fromUtf8 takes that for a byte order
// mark and drops it, though the file's own mark has already been taken off.
static QString decoded(std::string_view text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

// The text with each break (CR, CRLF, LF, U+2029) as the one separator. Decoded whole rather
// than line by line, so that no line's start reads as a byte order mark; the breaks are then
// put in place in one pass (one replacement pass per kind of break took three times as long
// for a large text of mixed breaks, on the way to its document).
static QString joined(std::string_view text, QChar separator) {
    QString out = decoded(text);
    if (separator == QChar(u'\n') && onlyLineFeeds(text))
        return out;
    const char16_t mark = separator.unicode();
    char16_t *const start = reinterpret_cast<char16_t *>(out.data());
    char16_t *to = start;
    const char16_t *from = start;
    const char16_t *const end = start + out.size();
    while (from != end) {
        const char16_t c = *from++;
        if (c == u'\r') {
            if (from != end && *from == u'\n')
                ++from;
            *to++ = mark;
        } else {
            *to++ = c == u'\n' || c == u'\u2029' ? mark : c;
        }
    }
    out.truncate(to - start);
    return out;
}

QString positionsText(std::string_view text) {
    return joined(text, QChar(u'\n'));
}

QString rawText(std::string_view text) {
    return joined(text, QChar::ParagraphSeparator);
}

void load(QTextDocument &document, std::string_view text) {
    document.setPlainText(positionsText(text));
    if (!onlyLineFeeds(text))
        markTerminators(document, text);
}

void markTerminators(QTextDocument &document, std::string_view text) {
    QTextBlock block = document.begin();
    // A block that has no terminator of its own already is left as it is: a large text just
    // loaded has a hundred thousand of them.
    auto clear = [](QTextBlock &at) {
        if (at.userData())
            at.setUserData(nullptr);
    };
    eachTerminator(text, [&](std::string_view terminator) {
        if (!block.isValid())
            return;
        if (terminator == "\n")
            clear(block);
        else
            block.setUserData(new LineEnd(std::string(terminator)));
        block = block.next();
    });
    // The last line has no terminator.
    if (block.isValid())
        clear(block);
}

std::string text(const QTextDocument &document) {
    std::string out;
    out.reserve(static_cast<std::size_t>(document.characterCount()));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        out += block.text().toStdString();
        if (!block.next().isValid())
            break;
        const auto *end = dynamic_cast<const LineEnd *>(block.userData());
        out += end ? end->terminator : std::string("\n");
    }
    return out;
}

std::string_view firstLines(std::string_view text, int count) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const std::size_t length = terminatorAt(text, at);
        if (length == 0)
            continue;
        if (--count <= 0)
            return text.substr(0, at);
        at += length - 1;
    }
    return text;
}

qsizetype length(std::string_view text) {
    qsizetype units = 0;
    // Each character but a continuation byte starts one unit; a four-byte one makes two. One
    // pass with no branches, which the compiler turns into vector instructions.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        units +=
            static_cast<qsizetype>((byte & 0xC0) != 0x80) + static_cast<qsizetype>(byte >= 0xF0);
    }
    // CRLF is one break.
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
         at = text.find("\r\n", at + 2))
        --units;
    return units;
}

std::vector<int> innerBreaks(QStringView text, int offset) {
    std::vector<int> found;
    // Each mark found with the string's own search, which a large file needs rather than a
    // step per character.
    for (const QChar mark : {QChar(QChar::LineSeparator), QChar(0x85)}) {
        const auto before = static_cast<std::ptrdiff_t>(found.size());
        for (qsizetype at = text.indexOf(mark); at >= 0; at = text.indexOf(mark, at + 1))
            found.push_back(offset + static_cast<int>(at));
        std::inplace_merge(found.begin(), found.begin() + before, found.end());
    }
    return found;
}

qsizetype lineCount(std::string_view text) {
    // Line feeds counted in one pass the compiler turns into vector instructions; returns,
    // rare, are found by search, and only a lone one (not before a line feed) breaks a line.
    qsizetype lines = 1 + std::count(text.begin(), text.end(), '\n');
    for (std::size_t at = text.find('\r'); at != std::string_view::npos;
         at = text.find('\r', at + 1))
        if (at + 1 == text.size() || text[at + 1] != '\n')
            ++lines;
    for (std::size_t at = text.find("\xE2\x80\xA9"); at != std::string_view::npos;
         at = text.find("\xE2\x80\xA9", at + 3))
        ++lines;
    return lines;
}

QString positionsText(const QTextDocument &document) {
    QString raw = document.toRawText();
    raw.replace(QChar::ParagraphSeparator, QChar(u'\n'));
    return raw;
}

} // namespace corvane::ui::BufferText
