/*
 * Judges whether a file can be opened as text and converts between its bytes and UTF-8 text. The
 * path form of classify reads the head of the file and passes it to the byte form, which weighs
 * content, then name, then size. decode tries the encodings in a fixed order, detects the line
 * ending on the decoded text and turns a pure CRLF file into line feeds; encode puts the CRLF and
 * the byte order mark back, for UTF-8 only. The two must stay mirror images, or saving would
 * change bytes the user never touched.
 */
#include "CorvaneCore/Files/TextFile.h"

#include "CorvaneCore/System/UniqueFd.h"
#include "model/Unicode.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::core {
namespace {

// Entries are lower case without the dot, as extensionOf returns them. The count must follow the
// list: one entry too few leaves an empty text at the end, which would equal the extension of a
// name that has none and make such files binary.
constexpr std::array<std::string_view, 64> binaryExtensions{
    "png",   "jpg",    "jpeg",    "gif",  "webp",   "heic",  "heif",    "tif",  "tiff",  "bmp",
    "ico",   "icns",   "pdf",     "psd",  "sketch", "zip",   "gz",      "tgz",  "bz2",   "xz",
    "zst",   "7z",     "rar",     "dmg",  "pkg",    "exe",   "dll",     "so",   "dylib", "a",
    "o",     "class",  "jar",     "wasm", "mp3",    "mp4",   "mov",     "m4a",  "m4v",   "wav",
    "aif",   "aiff",   "flac",    "ogg",  "webm",   "avi",   "mkv",     "ttf",  "otf",   "woff",
    "woff2", "sqlite", "sqlite3", "db",   "key",    "pages", "numbers", "docx", "xlsx",  "pptx",
    "car",   "nib",    "mlmodel", "bin"};

bool startsWith(const Bytes &data, std::initializer_list<std::uint8_t> prefix) {
    // The size is tested first because std::equal reads as many bytes as the prefix has.
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// The extension as file names carry it: after the last ".", not for a leading-dot name.
std::string extensionOf(const std::string &name) {
    std::size_t dot = name.rfind('.');
    // "photo.PNG" gives "png", while ".png", "notes." and "Makefile" give an empty text.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return unicode::lowercased(name.substr(dot + 1));
}

// Answers none for an odd number of bytes or an unpaired surrogate, which lets decode fall back.
// The offset must not exceed the size, since the subtraction is unsigned; decode passes 2 only
// after a two-byte mark matched.
std::optional<std::string> utf16ToUtf8(const Bytes &data, std::size_t offset, bool bigEndian) {
    if ((data.size() - offset) % 2 != 0)
        return std::nullopt;
    std::string out;
    auto unitAt = [&](std::size_t i) -> std::uint32_t {
        std::uint8_t a = data[i], b = data[i + 1];
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (std::size_t i = offset; i < data.size(); i += 2) {
        std::uint32_t unit = unitAt(i);
        std::uint32_t code = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // The low half takes bytes i + 2 and i + 3, so both must exist before they are read.
            if (i + 3 >= data.size())
                return std::nullopt;
            std::uint32_t low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step in i skips the low half, which would otherwise be met alone
            // and refused.
            code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// Takes each byte as the code point of the same number, so it cannot fail and can serve as
// decode's last resort: 0xE9 becomes C3 A9. The result may grow to twice the reserved size.
std::string latin1ToUtf8(const Bytes &data) {
    std::string out;
    out.reserve(data.size());
    for (std::uint8_t byte : data) {
        if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

// Turns every CRLF pair into a line feed where the text lies, as a CRLF file is decoded.
void dropCarriageReturnsOfPairs(std::string &text) {
    // The write position never passes the read position, so at[1] is still the original character.
    // A carriage return without a line feed after it is kept.
    auto kept = text.begin();
    for (auto at = text.begin(); at != text.end(); ++at)
        if (*at != '\r' || at + 1 == text.end() || at[1] != '\n')
            *kept++ = *at;
    text.erase(kept, text.end());
}

// The search goes on behind each match in the original text, so replacing "\n" by "\r\n" never
// meets its own output. An empty `from` would never advance and loop for ever.
std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        std::size_t found = text.find(from, start);
        if (found == std::string::npos) {
            out.append(text, start, std::string::npos);
            return out;
        }
        out.append(text, start, found - start);
        out += to;
        start = found + from.size();
    }
}

} // namespace

bool FileContentKinds::isBinaryExtension(std::string_view extension) {
    return std::find(binaryExtensions.begin(), binaryExtensions.end(), extension) !=
           binaryExtensions.end();
}

FileContentKind FileContentKinds::classify(const Bytes &prefix, const std::string &name,
                                           std::int64_t size) {
    // Cut to sniffLength however much the caller passes, so that the same file gets the same
    // verdict from a short head or from its whole content.
    Bytes head(prefix.begin(),
               prefix.begin() + static_cast<long>(std::min(prefix.size(), sniffLength)));
    // UTF-16 text is full of zero bytes, as in 00 41 for "A", so its mark exempts it from the zero
    // test; the extension and size tests still apply.
    bool utf16 = startsWith(head, {0xFE, 0xFF}) || startsWith(head, {0xFF, 0xFE});
    if (!utf16 && std::find(head.begin(), head.end(), 0) != head.end())
        return FileContentKind::binary;
    if (isBinaryExtension(extensionOf(name)))
        return FileContentKind::binary;
    // The size is that of the whole file, not of the head; exactly openLimit still counts as text.
    return size <= openLimit ? FileContentKind::text : FileContentKind::tooLarge;
}

std::optional<FileContentKind> FileContentKinds::classify(const std::filesystem::path &url) {
    std::error_code code;
    // With links resolved, the extension judged below is the target's, not the link's. A missing
    // path or a dangling link ends here with no answer.
    std::filesystem::path resolved = std::filesystem::canonical(url, code);
    if (code)
        return std::nullopt;
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang before fstat could
    // reject it. Checking the open descriptor also means the type and size belong to the very file
    // that is read.
    UniqueFd fd(::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return std::nullopt;
    struct stat record {};
    if (::fstat(fd.get(), &record) != 0 || !S_ISREG(record.st_mode))
        return std::nullopt;
    // The head alone: a log grown to gigabytes is judged by its first bytes.
    Bytes head(sniffLength);
    std::size_t filled = 0;
    // One read may return less than asked, so it repeats until the head is full or the file ends;
    // an interrupted call is simply tried again.
    while (filled < head.size()) {
        ssize_t count = ::read(fd.get(), head.data() + filled, head.size() - filled);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(count);
    }
    // An empty file gives no answer here, although the byte form would judge it by name and size.
    if (filled == 0)
        return std::nullopt;
    head.resize(filled);
    return classify(head, resolved.filename().string(), record.st_size);
}

std::string TextFormat::displayName(Encoding encoding) {
    switch (encoding) {
    case Encoding::utf8:
        return "UTF-8";
    case Encoding::utf16BigEndian:
        return "UTF-16 (big-endian)";
    case Encoding::utf16LittleEndian:
        return "UTF-16 (little-endian)";
    case Encoding::unknown:
        return "not UTF-8";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "not UTF-8";
}

std::string TextFormat::displayName(LineEnding lineEnding) {
    switch (lineEnding) {
    case LineEnding::lf:
        return "LF";
    case LineEnding::crlf:
        return "CRLF";
    case LineEnding::asFound:
        return "Mixed";
    }
    return "Mixed";
}

TextFormat::LineEnding TextFormat::detectLineEnding(std::string_view text) {
    // Most files have no carriage return at all: one search of the whole text tells.
    if (text.find('\r') == std::string_view::npos)
        return LineEnding::lf;
    std::size_t pairs = 0;
    std::size_t lone = 0;
    bool afterCarriageReturn = false;
    // A carriage return is judged one character later, when it is known whether a line feed
    // follows. In "a\r\nb\n" the first line feed adds a pair and the second a lone ending, so the
    // text counts as mixed; in "\r\r\n" the first carriage return is the lone one.
    for (char c : text) {
        if (c == '\n')
            (afterCarriageReturn ? pairs : lone) += 1;
        else if (afterCarriageReturn)
            ++lone;
        afterCarriageReturn = c == '\r';
    }
    // A carriage return at the very end has no next character to settle it, so it is counted here.
    if (afterCarriageReturn)
        ++lone;
    if (pairs > 0)
        return lone == 0 ? LineEnding::crlf : LineEnding::asFound;
    return LineEnding::asFound;
}

TextFile TextFile::decode(const Bytes &data) {
    // Checked in place: the text is copied out of the bytes once, when it is known to be UTF-8.
    const std::string_view bytes(reinterpret_cast<const char *>(data.data()), data.size());
    TextFile file;
    // The marks come before the plain UTF-8 test, which would accept EF BB BF and leave the mark
    // in the text. A mark whose content does not decode falls through to Latin-1 with encoding
    // unknown, because FE and FF never occur in valid UTF-8 either.
    if (startsWith(data, {0xEF, 0xBB, 0xBF}) && unicode::isValidUtf8(bytes.substr(3))) {
        file = {std::string(bytes.substr(3)), {TextFormat::Encoding::utf8, true, {}}};
    } else if (auto big =
                   startsWith(data, {0xFE, 0xFF}) ? utf16ToUtf8(data, 2, true) : std::nullopt) {
        file = {std::move(*big), {TextFormat::Encoding::utf16BigEndian, true, {}}};
    } else if (auto little =
                   startsWith(data, {0xFF, 0xFE}) ? utf16ToUtf8(data, 2, false) : std::nullopt) {
        file = {std::move(*little), {TextFormat::Encoding::utf16LittleEndian, true, {}}};
    } else if (unicode::isValidUtf8(bytes)) {
        file = {std::string(bytes), {TextFormat::Encoding::utf8, false, {}}};
    } else {
        file = {latin1ToUtf8(data), {TextFormat::Encoding::unknown, false, {}}};
    }
    // Only a file whose endings are all CRLF is normalised. Mixed endings stay in the text, since
    // encode could not tell afterwards which lines had which.
    file.format.lineEnding = TextFormat::detectLineEnding(file.text);
    if (file.format.lineEnding == TextFormat::LineEnding::crlf)
        dropCarriageReturnsOfPairs(file.text);
    return file;
}

std::optional<Bytes> TextFile::encode(const std::string &text, const TextFormat &format) {
    if (format.encoding != TextFormat::Encoding::utf8)
        return std::nullopt;
    std::string body = text;
    // Pairs are folded to line feeds first, so a "\r\n" that got into the text during editing does
    // not come out as "\r\r\n".
    if (format.lineEnding == TextFormat::LineEnding::crlf)
        body = replacingAll(replacingAll(std::move(body), "\r\n", "\n"), "\n", "\r\n");
    Bytes out;
    if (format.hasByteOrderMark)
        out = {0xEF, 0xBB, 0xBF};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::optional<std::string> TextFile::readOnlyReason() const {
    if (format.isEditable())
        return std::nullopt;
    return "This file is " + TextFormat::displayName(format.encoding) +
           ". Corvane edits UTF-8 files only, so it is open read-only.";
}

} // namespace corvane::core
