#pragma once

#include "model/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::core {

// What a file holds as far as the editor is concerned, judged from its head, name and size.
enum class FileContentKind { text, binary, tooLarge };

struct FileContentKinds {
    FileContentKinds() = delete;

    static constexpr std::size_t sniffLength = 8000;
    // The largest file that still opens as text.
    static constexpr std::int64_t openLimit = 8388608;

    // Whether the lower-cased extension always means binary content.
    static bool isBinaryExtension(std::string_view extension);
    static FileContentKind classify(const Bytes &prefix, const std::string &name,
                                    std::int64_t size);
    // Reads at most sniffLength bytes of the file a local path names; absent when it is not a
    // regular file or can't be read.
    static std::optional<FileContentKind> classify(const std::filesystem::path &url);
};

// The encoding, byte order mark and line endings a text was found in, so that it is written
// back the same way.
struct TextFormat {
    enum class Encoding { utf8, utf16BigEndian, utf16LittleEndian, unknown };
    // `asFound`: mixed endings, left exactly as they were.
    enum class LineEnding { lf, crlf, asFound };

    Encoding encoding = Encoding::utf8;
    bool hasByteOrderMark = false;
    LineEnding lineEnding = LineEnding::lf;

    static TextFormat standard() { return {}; }
    bool isEditable() const { return encoding == Encoding::utf8; }

    static std::string displayName(Encoding encoding);
    static std::string displayName(LineEnding lineEnding);
    static LineEnding detectLineEnding(std::string_view text);

    bool operator==(const TextFormat &) const = default;
};

// A file's text as the editor edits it (CRLF pairs turned into line feeds when the file uses
// CRLF throughout) with the format to write it back in.
struct TextFile {
    std::string text;
    TextFormat format;

    // Never fails: Latin-1 is the last resort.
    static TextFile decode(const Bytes &data);
    // Absent for any encoding but UTF-8.
    static std::optional<Bytes> encode(const std::string &text, const TextFormat &format);
    // Why the file opens read-only; absent when it is editable.
    std::optional<std::string> readOnlyReason() const;

    bool operator==(const TextFile &) const = default;
};

} // namespace corvane::core
