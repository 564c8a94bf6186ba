/*
 * Reads what the remote file scripts print and turns it into stats, file contents, save outcomes
 * and paths, or throws a ProjectFileError that tells what went wrong. Output is first cut into
 * lines, NUL-ended parts or counted frames; stat records then go through statRecord, which knows
 * both the GNU and the BSD layout. A read travels compressed: parseRead unpacks it and hands it to
 * reading(), and parseSave takes the same path when the file had changed. The parsers look for an
 * end mark, a terminator or a byte count, so that an answer cut short is not taken for a full one.
 */
#include "CorvaneCore/Remote/Files/RemoteFileScripts.h"
#include "CorvaneCore/Remote/Scripts/AnswerFraming.h"
#include "CorvaneCore/Remote/Scripts/GzipData.h"
#include "CorvaneCore/Remote/Scripts/RemoteScriptText.h"
#include "CorvaneCore/Remote/Scripts/SupportFolderWords.h"
#include "model/WholeNumber.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace corvane::core::RemoteFileScripts {

namespace {

using scripttext::startsWith;

// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string repairedText(const Bytes &data) {
    std::string text;
    std::size_t at = 0;
    while (at < data.size()) {
        const std::uint8_t lead = data[at];
        // The high bits of the first byte give the length. A continuation byte, or 0xf8 and above,
        // can't begin a sequence and gets 0.
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xe  ? 3
                             : (lead >> 3) == 0x1e ? 4
                                                   : 0;
        bool valid = length > 0 && at + length <= data.size();
        for (std::size_t i = 1; valid && i < length; ++i)
            valid = (data[at + i] & 0xc0) == 0x80;
        // 0xc0 and 0xc1 could only encode characters that fit in one byte, which UTF-8 forbids.
        if (valid && length == 2)
            valid = lead >= 0xc2;
        if (valid && length == 3) {
            const unsigned code =
                ((lead & 0x0fu) << 12) | ((data[at + 1] & 0x3fu) << 6) | (data[at + 2] & 0x3fu);
            // Refuses overlong forms and the surrogate range: E0 80 80 would be code 0 and ED A0
            // 80 would be U+D800.
            valid = code >= 0x800 && (code < 0xd800 || code > 0xdfff);
        }
        if (valid && length == 4) {
            const unsigned code = ((lead & 0x07u) << 18) | ((data[at + 1] & 0x3fu) << 12) |
                                  ((data[at + 2] & 0x3fu) << 6) | (data[at + 3] & 0x3fu);
            // F4 90 80 80 would give 0x110000, just past the last Unicode code point.
            valid = code >= 0x10000 && code <= 0x10ffff;
        }
        if (!valid) {
            text += "\xEF\xBF\xBD";
            // Only one byte is passed over, so a valid character right after a broken lead is
            // kept. E2 82 at the end of the data gives two replacement characters.
            ++at;
            continue;
        }
        text.append(reinterpret_cast<const char *>(data.data() + at), length);
        at += length;
    }
    return text;
}

// Repair leaves valid UTF-8 unchanged, so any difference means a broken sequence. A properly
// encoded U+FFFD already in the data still passes.
bool isValidText(const Bytes &data) {
    return repairedText(data) == bytes::toText(data);
}

template <typename T> std::optional<T> number(std::string_view text, int base = 10) {
    return wholeInteger<T>(text, PlusSign::refused, base);
}

// The text is octal and may carry the file type too. The mask keeps the permission, setuid, setgid
// and sticky bits, so "100644" gives 0644.
std::optional<std::uint16_t> permissionBits(std::string_view text) {
    const auto mode = number<std::uint16_t>(text, 8);
    if (!mode)
        return std::nullopt;
    return static_cast<std::uint16_t>(*mode & 07777);
}

// Empty fields are kept, so "a  b" gives three fields and positions don't shift. There is at least
// one field even for an empty record, which lets statRecord call back() at once.
std::vector<std::string> fieldsOf(std::string_view record) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const auto space = record.find(' ', start);
        fields.emplace_back(record.substr(
            start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos)
            return fields;
        start = space + 1;
    }
}

// Goes through completeLines, so a last line without its newline is dropped; a final "end" that
// lost its newline therefore counts as missing.
std::vector<std::string> textLines(const Bytes &output) {
    std::vector<std::string> lines;
    for (const auto &line : completeLines(output))
        lines.push_back(repairedText(line));
    return lines;
}

} // namespace

// Nanoseconds count forward from the whole second, also before 1970. "12.5" gives 12 and
// 500,000,000.
std::optional<FileTime> fileTime(std::string_view text) {
    bool negative = false;
    if (text.starts_with('-')) {
        negative = true;
        text.remove_prefix(1);
    }
    const auto dot = text.find('.');
    const auto whole = text.substr(0, dot);
    // Digits are checked here because only one leading "-" was removed: "--1" and "-.5" are
    // refused.
    if (whole.empty() ||
        !std::all_of(whole.begin(), whole.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto seconds = number<std::int64_t>(whole);
    if (!seconds)
        return std::nullopt;
    std::int32_t nanoseconds = 0;
    if (dot != std::string_view::npos) {
        const auto fraction = text.substr(dot + 1);
        if (!std::all_of(fraction.begin(), fraction.end(),
                         [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        // The fraction is cut or padded to nine digits: ".05" becomes "050000000", which is
        // 50,000,000 nanoseconds. Nine digits fit in 32 bits, so the parse can't fail.
        std::string digits(fraction.substr(0, 9));
        digits.resize(9, '0');
        nanoseconds = *number<std::int32_t>(digits);
    }
    if (!negative)
        return FileTime{*seconds, nanoseconds};
    if (nanoseconds == 0)
        return FileTime{-*seconds, 0};
    // "-1.25" is stored as -2 seconds plus 750,000,000 nanoseconds, which keeps the nanoseconds
    // positive.
    return FileTime{-*seconds - 1, 1'000'000'000 - nanoseconds};
}

// Expects the fields without the trailing link target, which statRecord has already taken off and
// decoded. One number that does not read refuses the whole record.
std::optional<FileStat> gnuStat(const std::vector<std::string> &fields,
                                const std::optional<std::string> &link) {
    if (fields.size() != 10)
        return std::nullopt;
    FileStat stat;
    stat.isWritable = fields[0] == "w";
    // A link is reported as missing, as bsdStat does, and its target is kept in symlinkTarget.
    stat.kind = fields[1] == "f"   ? FileStat::Kind::regular
                : fields[1] == "d" ? FileStat::Kind::folder
                : fields[1] == "l" ? FileStat::Kind::missing
                                   : FileStat::Kind::other;
    const auto inode = number<std::uint64_t>(fields[3]);
    const auto size = number<std::int64_t>(fields[4]);
    const auto modified = fileTime(fields[5]);
    const auto mode = permissionBits(fields[6]);
    const auto links = number<std::int64_t>(fields[7]);
    const auto uid = number<std::uint32_t>(fields[8]);
    const auto gid = number<std::uint32_t>(fields[9]);
    if (!inode || !size || !modified || !mode || !links || !uid || !gid)
        return std::nullopt;
    stat.inode = *inode;
    stat.size = *size;
    stat.modified = *modified;
    stat.mode = *mode;
    stat.linkCount = *links;
    stat.uid = *uid;
    stat.gid = *gid;
    stat.symlinkTarget = link;
    return stat;
}

std::optional<FileStat> bsdStat(const std::vector<std::string> &fields,
                                std::optional<std::uint32_t> uid,
                                const std::set<std::uint32_t> &groups) {
    // The first field is the letter "o" followed by the type and mode in octal. Fields after the
    // eighth are ignored.
    if (fields.size() < 8 || !fields[0].starts_with('o'))
        return std::nullopt;
    const auto typeAndMode = number<std::uint32_t>(std::string_view(fields[0]).substr(1), 8);
    const auto inode = number<std::uint64_t>(fields[1]);
    const auto size = number<std::int64_t>(fields[2]);
    const auto modified = fileTime(fields[3]);
    const auto mode = permissionBits(fields[4]);
    const auto links = number<std::int64_t>(fields[5]);
    const auto owner = number<std::uint32_t>(fields[6]);
    const auto group = number<std::uint32_t>(fields[7]);
    if (!typeAndMode || !inode || !size || !modified || !mode || !links || !owner || !group)
        return std::nullopt;
    FileStat stat;
    // The bits under 0170000 are the POSIX file type; the permission bits come from their own
    // field.
    switch (*typeAndMode & 0170000) {
    case 0100000:
        stat.kind = FileStat::Kind::regular;
        break;
    case 0040000:
        stat.kind = FileStat::Kind::folder;
        break;
    case 0120000:
        stat.kind = FileStat::Kind::missing;
        stat.symlinkTarget = "";
        break;
    default:
        stat.kind = FileStat::Kind::other;
    }
    stat.inode = *inode;
    stat.size = *size;
    stat.modified = *modified;
    stat.mode = *mode;
    stat.linkCount = *links;
    stat.uid = *owner;
    stat.gid = *group;
    // The first class that matches decides alone, as in POSIX permission checks. An owner of a
    // file with mode 0464 can't write it, even when also in the group that can. Without a known
    // uid the file counts as not writable, and uid 0 counts as able to write.
    if (!uid)
        stat.isWritable = false;
    else if (*uid == 0)
        stat.isWritable = true;
    else if (*uid == stat.uid)
        stat.isWritable = (stat.mode & 0200) != 0;
    else if (groups.count(stat.gid))
        stat.isWritable = (stat.mode & 0020) != 0;
    else
        stat.isWritable = (stat.mode & 0002) != 0;
    return stat;
}

// The last field of either layout is the link target in Base64, or "-" for none. Without it a GNU
// record has ten fields, and a BSD record has nine: the writable flag and the eight that bsdStat
// reads.
std::optional<FileStat> statRecord(std::string_view record, const RemoteFileDialect &dialect) {
    auto fields = fieldsOf(record);
    std::optional<std::string> link;
    if (fields.back() != "-") {
        const auto decoded = bytes::base64Decode(fields.back());
        if (!decoded)
            return std::nullopt;
        Bytes target = *decoded;
        // Only one closing newline is removed, so a target ending in two keeps the first.
        if (!target.empty() && target.back() == '\n')
            target.pop_back();
        link = repairedText(target);
    }
    fields.pop_back();
    if (dialect.flavour == RemoteFileDialect::Flavour::gnu)
        return fields.size() == 10 ? gnuStat(fields, link) : std::nullopt;
    if (fields.size() != 9)
        return std::nullopt;
    // No uid is passed, so bsdStat's own answer on writability means nothing here. The record's
    // flag replaces it below, and the decoded link replaces the target.
    auto stat =
        bsdStat(std::vector<std::string>(fields.begin() + 1, fields.end()), std::nullopt, {});
    if (!stat)
        return std::nullopt;
    stat->symlinkTarget = link;
    stat->isWritable = fields[0] == "w";
    return stat;
}

// Gives one piece more than there are separators: empty data gives one empty piece, and a
// separator at either end gives an empty piece there. The separator must not be empty, as the
// search would then match without moving forward.
std::vector<Bytes> split(const Bytes &data, std::string_view separator) {
    std::vector<Bytes> pieces;
    auto start = data.begin();
    while (true) {
        const auto found =
            std::search(start, data.end(), separator.begin(), separator.end(),
                        [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
        pieces.emplace_back(start, found);
        if (found == data.end())
            return pieces;
        start = found + static_cast<std::ptrdiff_t>(separator.size());
    }
}

namespace {

// Bytes after the last end byte are dropped as incomplete: "a\nb\nc" split at newlines gives "a"
// and "b". Unlike split(), empty data gives no pieces.
std::vector<Bytes> endedBy(const Bytes &data, std::uint8_t end) {
    std::vector<Bytes> pieces;
    auto start = data.begin();
    for (auto at = data.begin(); at != data.end(); ++at)
        if (*at == end) {
            pieces.emplace_back(start, at);
            start = at + 1;
        }
    return pieces;
}

} // namespace

std::vector<Bytes> nulParts(const Bytes &data) {
    return endedBy(data, 0);
}

std::vector<Bytes> completeLines(const Bytes &data) {
    return endedBy(data, '\n');
}

// Takes a "denied" line whose text after the tab is the error output in Base64.
std::string deniedWords(std::string_view line) {
    // "denied" and its tab take seven characters; a shorter or bare line leaves nothing to decode
    // and ends in the standard words.
    const auto rest = line.size() > 7 ? line.substr(7) : std::string_view();
    const auto decoded = bytes::base64Decode(rest);
    std::string text = decoded ? repairedText(*decoded) : std::string();
    // Keeps what follows the last ": ", so "cat: /etc/x: Permission denied" becomes "Permission
    // denied" without the tool's name and the path.
    if (const auto colon = text.rfind(": "); colon != std::string::npos)
        text = text.substr(colon + 2);
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.back()))
        text.pop_back();
    while (!text.empty() && isSpace(text.front()))
        text.erase(text.begin());
    return text.empty() ? "Permission denied" : text;
}

// An absent result means the file is not there, while a refused or unreadable stat throws. A
// caller can thus take absence as a real answer.
std::optional<FileStat> statAnswer(std::string_view line, const RemoteFileDialect &dialect) {
    if (line == "none")
        return std::nullopt;
    if (line == "denied")
        throw ProjectFileError::denied("Permission denied");
    if (line.starts_with("denied\t"))
        throw ProjectFileError::denied(deniedWords(line));
    // A record that does not parse falls through to the error at the end, so it is not mistaken
    // for a missing file.
    if (line.starts_with("stat\t"))
        if (auto stat = statRecord(line.substr(5), dialect))
            return stat;
    throw ProjectFileError::failed("the stat did not read");
}

std::optional<FileStat> parseStat(const Bytes &output, const RemoteFileDialect &dialect) {
    const auto lines = textLines(output);
    // The script's last line proves that it ran to its end; the first line holds the answer.
    if (lines.empty() || lines.back() != "end")
        throw ProjectFileError::failed("the stat stopped part way");
    return statAnswer(lines.front(), dialect);
}

std::optional<FilePeek> parsePeek(const Bytes &output, const RemoteFileDialect &dialect) {
    const auto lines = textLines(output);
    if (lines.empty() || lines.back() != "end")
        throw ProjectFileError::failed("the stat stopped part way");
    const auto stat = statAnswer(lines.front(), dialect);
    if (!stat)
        return std::nullopt;
    Bytes head;
    // The first bytes stand between a "head" line and a "#" line. No "head" line leaves them
    // empty, but one without its "#" means the answer was cut off. "#" is not a Base64 character,
    // so the data can't end the block early.
    const auto start = std::find(lines.begin(), lines.end(), "head");
    if (start != lines.end()) {
        const auto stop = std::find(start + 1, lines.end(), "#");
        if (stop == lines.end())
            throw ProjectFileError::failed("the file's first bytes were cut off");
        // Base64 output may be wrapped over several lines, so the lines are joined and white space
        // is left out before decoding.
        std::string text;
        for (auto line = start + 1; line != stop; ++line)
            for (const char c : *line)
                if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f')
                    text += c;
        const auto decoded = bytes::base64Decode(text);
        if (!decoded)
            throw ProjectFileError::failed("the file's first bytes did not read");
        head = *decoded;
    }
    // Bytes are only handed on for a regular file, whatever the script printed.
    if (stat->kind != FileStat::Kind::regular)
        head.clear();
    return FilePeek{*stat, head};
}

std::string parseResolve(const Bytes &output) {
    if (startsWith(output, "resolved\n")) {
        // Skips the nine characters of "resolved" and its newline. The path ends at a NUL, not at
        // a line end, because a file name may itself hold a newline.
        const auto start = output.begin() + 9;
        const auto nul = std::find(start, output.end(), std::uint8_t{0});
        if (nul == output.end())
            throw ProjectFileError::failed("the resolved path was cut off");
        const Bytes path(start, nul);
        // The path is returned unrepaired, since a replaced byte would name another file. One that
        // is not valid UTF-8, is empty or is not absolute is refused instead.
        if (!isValidText(path) || path.empty() || path.front() != '/')
            throw ProjectFileError::failed("the resolved path is not text");
        return bytes::toText(path);
    }
    if (startsWith(output, "unresolved\n"))
        throw ProjectFileError::failed("the path could not be resolved");
    throw ProjectFileError::failed("the computer did not say where the path leads");
}

namespace {

// What one try of the read function printed, the last try's winning.
struct ReadRecords {
    // The text after the "#stat" tag, kept raw until reading() parses it in the machine's dialect.
    std::optional<std::string> statText;
    Bytes buffer;
    bool postSeen = false;
    // Absent also when the number did not read, which reading() treats as a changed file.
    std::optional<std::uint64_t> postInode;
    std::optional<std::int64_t> postSize;
    // Holds any tag that readRecords does not handle itself; reading() decides whether it is a
    // known one.
    std::optional<std::string> outcome;
    std::optional<std::string> outcomeField;
    // Set by the "#end" record. Without it reading() refuses the answer, even if an outcome was
    // seen.
    bool ended = false;
};

// Walks the records; throws the failure text when a frame is cut off.
ReadRecords readRecords(const Bytes &answer) {
    ReadRecords records;
    std::size_t at = 0;
    const auto cutOff = [] { return ProjectFileError::failed("the read was cut off"); };
    while (at < answer.size()) {
        const auto end = std::find(answer.begin() + static_cast<std::ptrdiff_t>(at), answer.end(),
                                   std::uint8_t{'\n'});
        // A header without its newline is incomplete, and what it says can't be relied on.
        if (end == answer.end())
            throw cutOff();
        const std::string line(answer.begin() + static_cast<std::ptrdiff_t>(at), end);
        at = static_cast<std::size_t>(end - answer.begin()) + 1;
        const auto fields = tabFields(line);
        const auto &tag = fields.front();
        // Another "#stat" begins another try, so bytes, post record and outcome of the try before
        // are forgotten. The old post numbers may stay, because reading() looks at them only once
        // a new "#post" has set postSeen and replaced them.
        if (tag == "#stat") {
            records.statText = fields.size() > 1 ? std::optional(fields[1]) : std::nullopt;
            records.buffer.clear();
            records.postSeen = false;
            records.outcome.reset();
        } else if (tag == "#fetch") {
            // The fourth field is the number of raw bytes that follow the header line. The
            // position never passes the end of the answer, so the subtraction can't wrap below
            // zero.
            const auto count = fields.size() == 4 ? number<std::size_t>(fields[3]) : std::nullopt;
            if (!count || answer.size() - at < *count)
                throw cutOff();
            // The bytes are taken by count and not searched, so file contents with newlines, or
            // with a line such as "#end", are not read as records.
            records.buffer.assign(answer.begin() + static_cast<std::ptrdiff_t>(at),
                                  answer.begin() + static_cast<std::ptrdiff_t>(at + *count));
            at += *count;
        } else if (tag == "#post") {
            // The inode and size seen after the copy stand in the third and fourth fields.
            records.postSeen = true;
            records.postInode = fields.size() > 2 ? number<std::uint64_t>(fields[2]) : std::nullopt;
            records.postSize = fields.size() > 3 ? number<std::int64_t>(fields[3]) : std::nullopt;
        } else if (tag == "#end") {
            records.ended = true;
        } else {
            records.outcome = tag;
            // Only these two outcomes carry a detail: the Base64 error text for "#denied", and the
            // Base64 folder name for "#full".
            records.outcomeField = (tag == "#denied" || tag == "#full") && fields.size() > 1
                                       ? std::optional(fields[1])
                                       : std::nullopt;
        }
    }
    return records;
}

// The folder the read copied the file through filled up; the script names it in Base64.
std::string fullFolderWords(const std::optional<std::string> &encodedFolder) {
    const auto folder = encodedFolder ? bytes::base64Decode(*encodedFolder) : std::nullopt;
    if (!folder || folder->empty())
        return "the temporary folder there is full";
    return "the temporary folder there, " + repairedText(*folder) + ", is full";
}

} // namespace

// Checks in order that the answer is complete, that its outcome is one of success, and that the
// bytes agree with the stat. Absence means only that the file was not there.
std::optional<FileReading> reading(const Bytes &answer, std::int64_t limit,
                                   const RemoteFileDialect &dialect) {
    const auto records = readRecords(answer);
    if (!records.ended)
        throw ProjectFileError::failed("the read was cut off");
    const auto &outcome = records.outcome;
    if (!outcome)
        throw ProjectFileError::failed("the read did not say how it ended");
    if (*outcome == "#none")
        return std::nullopt;
    if (*outcome == "#notregular")
        throw ProjectFileError::notRegular();
    if (*outcome == "#denied")
        throw ProjectFileError::denied(records.outcomeField
                                           ? deniedWords("denied\t" + *records.outcomeField)
                                           : "Permission denied");
    if (*outcome == "#changed")
        throw ProjectFileError::failed("changed while being read twice");
    // Nowhere there could take the bytes: the temporary folder refused them too.
    if (*outcome == "#nobuffer")
        throw ProjectFileError::failed(
            dialect.runtimeFolder ? SupportFolderWords::removed(std::nullopt)
                                  : "the computer has no runtime folder to read files through");
    if (*outcome == "#full")
        throw ProjectFileError::failed(fullFolderWords(records.outcomeField));
    // From here on only the two outcomes that bring bytes are left.
    if (*outcome != "#same" && *outcome != "#capped")
        throw ProjectFileError::failed("the read did not say how it ended");
    auto stat = records.statText ? statRecord(*records.statText, dialect) : std::nullopt;
    if (!stat)
        throw ProjectFileError::failed("the read's stat did not read");
    const auto length = static_cast<std::int64_t>(records.buffer.size());
    if (*outcome == "#capped") {
        // A capped answer is valid only for a file larger than the limit, and must hold exactly
        // the peek length. It is returned as not whole, without comparing a "#post" record.
        if (limit >= stat->size || length != FileReading::peekLength)
            throw ProjectFileError::failed("the file could not be read whole");
        return FileReading{*stat, records.buffer, false};
    }
    // The inode shows that the file was replaced during the read, and the size that it grew or
    // shrank. Either one makes the bytes unfit to pair with this stat.
    if (!records.postSeen || !records.postInode || !records.postSize ||
        *records.postInode != stat->inode || *records.postSize != stat->size)
        throw ProjectFileError::failed("changed while being read twice");
    // With a limit of 100, a file of 80 bytes must bring all 80 and is whole. A file larger than
    // the limit must bring the peek length, or its full size if that is smaller, and is marked as
    // not whole.
    const std::int64_t expected =
        limit >= stat->size ? stat->size : std::min(stat->size, FileReading::peekLength);
    if (length != expected)
        throw ProjectFileError::failed("the file could not be read whole");
    return FileReading{*stat, records.buffer, limit >= stat->size};
}

std::optional<FileReading> parseRead(const RemoteRunResult &result, std::int64_t limit,
                                     const RemoteFileDialect &dialect) {
    // Tested before unpacking: a truncated answer would otherwise be reported as one that did not
    // unpack, hiding that the size was the cause.
    if (result.isTruncated)
        throw ProjectFileError::failed("the file's bytes passed what may be read");
    const auto answer = gunzip(result.output);
    if (!answer)
        throw ProjectFileError::failed("the read was cut off: its compressed answer did not read");
    return reading(*answer, limit, dialect);
}

// The first line names the outcome. When it can't be told, the result is unknown instead of an
// error, since the file may or may not have been written.
SaveOutcome parseSave(const RemoteRunResult &result, std::int64_t limit,
                      const RemoteFileDialect &dialect) {
    const Bytes &output = result.output;
    const auto newline = std::find(output.begin(), output.end(), std::uint8_t{'\n'});
    if (newline == output.end())
        return SaveOutcome::unknown();
    const std::string first = repairedText(Bytes(output.begin(), newline));
    // Kept as bytes because after "changed" it is compressed data, not text.
    const Bytes rest(newline + 1, output.end());
    if (first == "saved" || first.starts_with("saved\t")) {
        SaveLoss lost;
        std::string word;
        // Skips the five letters of "saved" and adds a space so that the last word is closed too.
        // "saved\tgroup attributes" records both losses; other words are passed over.
        for (const char c : first.substr(5) + " ") {
            if (c != ' ' && c != '\t') {
                word += c;
                continue;
            }
            if (word == "group")
                lost.insert(SaveLoss::group);
            else if (word == "attributes")
                lost.insert(SaveLoss::attributes);
            word.clear();
        }
        return SaveOutcome::saved(lost);
    }
    if (first == "changed") {
        if (result.isTruncated)
            throw ProjectFileError::failed(
                "changed there, and its contents passed what may be read");
        // After "changed" comes the file's present state in the form parseRead also unpacks, so
        // the same checks apply and reading() may throw its own errors here.
        const auto answer = gunzip(rest);
        if (!answer)
            throw ProjectFileError::failed(
                "the read was cut off: its compressed answer did not read");
        const auto current = reading(*answer, limit, dialect);
        // The file vanished before it could be read back, which is reported just like "gone":
        // changed, with no contents.
        if (!current)
            return SaveOutcome::changedOnDisk(std::nullopt);
        // A peek holds only the file's first bytes, so handing it on as the current contents would
        // make the comparison wrong.
        if (!current->isWhole)
            throw ProjectFileError::failed("changed there, and is now too large to compare");
        return SaveOutcome::changedOnDisk(current->data);
    }
    if (first == "gone")
        return SaveOutcome::changedOnDisk(std::nullopt);
    if (first == "acl")
        return SaveOutcome::asksAboutACL();
    if (first == "notregular")
        throw ProjectFileError::notRegular();
    if (first == "protected")
        throw ProjectFileError::protected_();
    if (first == "corrupt")
        throw ProjectFileError::corrupt();
    // The link count follows the nine characters of the tag. If it does not read, no later test
    // matches either and the outcome is unknown.
    if (first.starts_with("hardlink\t"))
        if (const auto count = number<std::int64_t>(std::string_view(first).substr(9)))
            return SaveOutcome::splitsHardLink(*count);
    if (first.starts_with("denied\t"))
        throw ProjectFileError::denied(deniedWords(first));
    return SaveOutcome::unknown();
}

FileStat parseCreate(const Bytes &output, const RemoteFileDialect &dialect) {
    const auto lines = textLines(output);
    if (lines.empty())
        throw ProjectFileError::failed("the create did not answer");
    const auto &first = lines.front();
    if (first == "created") {
        // The file exists by now, so a missing stat is reported as such and not as a failed
        // create. A stat line that was denied or does not parse throws from statAnswer.
        if (lines.size() > 1)
            if (const auto stat = statAnswer(lines[1], dialect))
                return *stat;
        throw ProjectFileError::failed("the file was made, but its stat did not come back");
    }
    if (first == "exists")
        throw ProjectFileError::exists();
    if (first == "protected")
        throw ProjectFileError::protected_();
    if (first.starts_with("denied\t"))
        throw ProjectFileError::denied(deniedWords(first));
    throw ProjectFileError::failed("the create answered something else");
}

// Success prints the word on its own line and then the paths, each ended by a NUL. With the word
// "moved" and a count of 2, "moved\n/a\0/b\0" gives "/a" and "/b".
std::vector<std::string> changedPaths(const Bytes &output, std::string_view word, std::size_t count,
                                      std::string_view act) {
    const std::string actText(act);
    if (startsWith(output, std::string(word) + "\n")) {
        const auto parts = nulParts(
            Bytes(output.begin() + static_cast<std::ptrdiff_t>(word.size() + 1), output.end()));
        // A last path without its NUL is not among the parts, so a cut-off answer comes up short
        // here. Parts beyond the count are ignored. The text says the act was done, so that nobody
        // takes the error to mean that nothing changed.
        if (parts.size() < count)
            throw ProjectFileError::failed("the " + actText +
                                           " was done, but its answer was cut off");
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < count; ++i) {
            // As in parseResolve, a path that is not valid UTF-8 is refused, because a repaired
            // one would point elsewhere.
            if (!isValidText(parts[i]) || parts[i].empty() || parts[i].front() != '/')
                throw ProjectFileError::failed("the " + actText +
                                               " was done, but its answer is not a path");
            paths.push_back(bytes::toText(parts[i]));
        }
        return paths;
    }
    // Without the success word, the first line tells why nothing was reported as done.
    const auto lines = textLines(output);
    if (lines.empty())
        throw ProjectFileError::failed("the " + actText + " did not answer");
    const auto &line = lines.front();
    if (line == "exists")
        throw ProjectFileError::exists();
    if (line == "protected")
        throw ProjectFileError::protected_();
    if (line == "none")
        throw ProjectFileError::failed("it is no longer there");
    if (line == "nofolder")
        throw ProjectFileError::failed("the folder it would go into is not there");
    if (line == "inside")
        throw ProjectFileError::failed("a folder can't be moved into itself");
    // A bare "denied" is fine here too: deniedWords finds nothing to decode and gives the standard
    // words.
    if (line == "denied" || line.starts_with("denied\t"))
        throw ProjectFileError::denied(deniedWords(line));
    throw ProjectFileError::failed("the " + actText + " answered something else");
}

} // namespace corvane::core::RemoteFileScripts
