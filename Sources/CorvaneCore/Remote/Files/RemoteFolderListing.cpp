/*
 * Lists one remote folder by building a shell script that prints the entries and by reading the
 * printed bytes back into a sorted FolderListing. The request from list holds both halves, the
 * script text and a callback to parseList, which share one sentinel and dialect. The script prints
 * a status line, a section of entries, a section on what the symbolic links lead to, and an end
 * mark. GNU output is cut at tabs and NULs, BSD output at a token, so gnuListing and bsdListing
 * each read one format into a RawListing. A change to the printed fields must be made in the
 * matching reader too.
 */
#include "CorvaneCore/Files/BrowserOrder.h"
#include "CorvaneCore/Files/ProjectDirectory.h"
#include "CorvaneCore/Remote/Files/RemoteFileScripts.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Scripts/RemoteScriptText.h"
#include "model/NumberFormatting.h"
#include "model/Unicode.h"
#include "model/WholeNumber.h"

#include <algorithm>
#include <charconv>
#include <map>

using namespace std::chrono_literals;

namespace corvane::core::RemoteFileScripts {

namespace {

using scripttext::q;
using scripttext::startsWith;
using scripttext::text;

// A glob for find's -name with 32 hex digits spelled out one by one, because a glob has no repeat
// count. It sits between single quotes in the script, so it must not contain one itself.
constexpr std::string_view stagingNamePattern =
    ".corvane-save-[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]"
    "[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]"
    "[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]"
    "[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f].part";

// Tests for find that both dialects put into each search, so that the entry and link sections
// leave out the same names. Names dropped here also take up no room under the entry cap. Without
// showingHidden, anything that starts with a dot goes too.
std::string nameFilters(bool showingHidden) {
    std::string filters =
        "! -name .git ! -name .DS_Store ! -name '" + std::string(stagingNamePattern) + "'";
    if (!showingHidden)
        filters += " ! -name '.*'";
    return filters;
}

// The cast matters where char is signed: a byte such as 0xC3 would otherwise compare as a negative
// number and never match.
bool equals(const Bytes &data, std::string_view text) {
    return data.size() == text.size() &&
           std::equal(text.begin(), text.end(), data.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The record split at tabs into at most `count` fields, the last keeping further tabs.
std::vector<Bytes> tabFields(const Bytes &record, std::size_t count) {
    std::vector<Bytes> fields;
    auto start = record.begin();
    // One slot is held back for the rest of the record. With count 3, "a\tb\tc\td" gives "a", "b"
    // and "c\td", so a link target that holds tabs stays whole. A record with too few tabs gives
    // fewer fields, which callers check by size.
    while (fields.size() + 1 < count) {
        const auto tab = std::find(start, record.end(), std::uint8_t{'\t'});
        if (tab == record.end())
            break;
        fields.emplace_back(start, tab);
        start = tab + 1;
    }
    fields.emplace_back(start, record.end());
    return fields;
}

// Converts just the leading fields, so callers can keep names and link targets as raw bytes or
// treat them on their own.
std::vector<std::string> texts(const std::vector<Bytes> &fields, std::size_t count) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < count && i < fields.size(); ++i)
        result.push_back(text(fields[i]));
    return result;
}

} // namespace

// Reads records in which the token stands before each field and once more before the closing line
// feed. With count 2, "TaTbT\nTcTdT\n" splits into "", "a", "b", "\n", "c", "d", "\n", which makes
// two records. Because fields are found by token and not by line, a name may contain tabs or line
// feeds.
TokenRecords tokenRecords(const Bytes &data, std::string_view token, std::size_t count) {
    if (data.empty())
        return {};
    const auto pieces = split(data, token);
    // Output has to open with the token, so the first piece is empty. Anything ahead of it means
    // the fields can't be lined up, and no record is taken.
    if (!pieces.front().empty())
        return {{}, true};
    TokenRecords result;
    std::size_t at = 1;
    while (at < pieces.size()) {
        // A record needs its count fields plus the line feed piece. At the first one that falls
        // short, reading stops and the earlier records are kept, with partial telling the caller
        // that something is lacking.
        if (pieces.size() - at < count + 1 || !equals(pieces[at + count], "\n")) {
            result.partial = true;
            return result;
        }
        result.records.emplace_back(pieces.begin() + static_cast<std::ptrdiff_t>(at),
                                    pieces.begin() + static_cast<std::ptrdiff_t>(at + count));
        at += count + 1;
    }
    return result;
}

// Builds the script's commands; the output order is what parseList and the two readers rely on.
// The status line comes first, and every early exit prints its own. Reading the names needs the r
// permission and looking at the entries needs x, so both are tested before cd. A link that leads
// nowhere fails -e and is reported as missing.
std::string listBody(const std::string &folder, bool showingHidden, std::int64_t limit,
                     std::string_view sentinel, const RemoteFileDialect &dialect) {
    const std::string F = nameFilters(showingHidden);
    const std::string S(sentinel);
    std::string body = "cv_d=" + q(folder) +
                       "\n"
                       "if [ ! -e \"$cv_d\" ]; then printf 'missing\\nend\\n'; exit 0; fi\n"
                       "[ -d \"$cv_d\" ] || { printf 'notfolder\\nend\\n'; exit 0; }\n"
                       "{ [ -r \"$cv_d\" ] && [ -x \"$cv_d\" ]; } || { printf 'denied\\n'; "
                       "printf 'end\\n'; exit 0; }\n"
                       "cd -- \"$cv_d\" 2>/dev/null || { printf 'denied\\n'; printf 'end\\n'; "
                       "exit 0; }\n"
                       "if [ -w . ] && [ -x . ]; then printf 'folder\\tw\\n'; else printf "
                       "'folder\\t-\\n'; fi\n";
    // Each GNU entry is two NUL-ended parts: a record of 11 tab-separated fields, then the name.
    // The first field is w or -, and the last is the link target, put at the end because it may
    // hold tabs itself.
    if (dialect.flavour == RemoteFileDialect::Flavour::gnu) {
        const std::string fields = "\\t%y\\t%Y\\t%i\\t%s\\t%T@\\t%m\\t%n\\t%U\\t%G\\t";
        // The cap counts NUL-ended parts, two for each entry. It lets one entry past the limit
        // through, which is how a cut is noticed: a limit of 20,000 gives 2 * 20,001 = 40,002
        // parts.
        const std::string cap = capNUL(2 * (limit + 1), dialect);
        // The second find runs only if there is a link at all. With -L it describes what a link
        // leads to, while -xtype l still picks out the links. It leaves the eleventh field empty
        // but prints the tab before it, so these records split into 11 fields as well.
        body += "find . -mindepth 1 -maxdepth 1 " + F +
                " \\( -writable -printf w -o -printf - \\) -printf '" + fields +
                "%l\\0%f\\0' 2>/dev/null | " + cap +
                "\n"
                "printf '#links\\000'\n"
                "if [ -n \"$(find . -mindepth 1 -maxdepth 1 " +
                F +
                " -type l -print -quit 2>/dev/null)\" ]; then\n"
                "  find -L . -mindepth 1 -maxdepth 1 " +
                F + " -xtype l \\( -writable -printf w -o -printf - \\) -printf '" + fields +
                "\\0%f\\0' 2>/dev/null | " + cap +
                "\n"
                "  printf '#real\\000'\n";
        // Each link goes to realpath as two paths, a label made of the sentinel and the name, then
        // the link itself. With -m the label needs no existing file and comes back as a line of
        // its own, so the reader knows whose path follows even when another link yields none.
        if (dialect.resolvesMissing) {
            body += "  find . -mindepth 1 -maxdepth 1 " + F + " -type l -printf '/" + S +
                    "/%f\\0%p\\0' 2>/dev/null | " + cap +
                    " | xargs -0 -r realpath -m -z -- 2>/dev/null\n";
        } else {
            // Prints the same label and path pairs without realpath, from a small script that
            // xargs runs. "${cv_dir%/}/" keeps the root folder from giving a double slash: "/" and
            // "x" become "/x".
            const std::string each = resolveFunction(dialect) + "cv_dir=" + q(folder) +
                                     "\n"
                                     "for cv_f; do\n"
                                     "  printf '/" +
                                     S +
                                     "/%s\\000' \"${cv_f#./}\"\n"
                                     "  if cv_resolve \"${cv_dir%/}/${cv_f#./}\"; then printf "
                                     "'%s\\000' \"$cv_r\"; fi\n"
                                     "done";
            // Just names pass through the cap here, so it counts one part for each link. The final
            // sh fills $0, which would otherwise swallow the first name.
            body += "  find . -mindepth 1 -maxdepth 1 " + F + " -type l -print0 2>/dev/null | " +
                    capNUL(limit + 1, dialect) + " | xargs -0 -r sh -c " + q(each) + " sh\n";
        }
        body += "fi\n"
                "printf '#end\\000'\n";
        return body;
    }
    // The field token and the section token differ in their last letter, so splitting at one never
    // cuts at the other.
    const std::string M = S + "_F";
    const std::string R = S + "_S";
    std::string P;
    // These ten fields are followed by an eleventh, %Y for the link's target in the first section
    // and %R for the resolved path in the second. bsdListing goes by position: flags are field 8,
    // the name field 9 and that last one field 10, counted from zero.
    for (const char *format : {"o%p", "%i", "%z", "%Fm", "%Lp", "%l", "%u", "%g", "%f", "%N"})
        P += M + format;
    // The user and group numbers go ahead of the entries because bsdListing needs them for each
    // bsdStat call. Here head counts lines, so a name with a line feed in it uses up more than
    // one, and a record cut in the middle is then reported as partial.
    body += "printf 'ids\\t%s\\t%s\\n' \"$(id -u)\" \"$(id -G)\"\n"
            "find . -mindepth 1 -maxdepth 1 " +
            F + " -print0 2>/dev/null | xargs -0 stat -f '" + P + M + "%Y" + M +
            "' -- 2>/dev/null | head -n " + std::to_string(limit + 1) +
            "\n"
            "printf '%s\\n' '" +
            R +
            "links'\n"
            "find . -mindepth 1 -maxdepth 1 " +
            F + " -type l -print0 2>/dev/null | xargs -0 stat -L -f '" + P + M + "%R" + M +
            "' -- 2>/dev/null | head -n " + std::to_string(limit + 1) +
            "\n"
            "printf '%s\\n' '" +
            R + "end'\n";
    return body;
}

// Reads the parts in three stages: entries up to "#links", followed links up to "#real" or "#end",
// and resolved paths up to "#end". Entries are joined with the other two by name afterwards, so
// the sections need not list links in the same order.
RawListing gnuListing(const Bytes &data, std::string_view sentinel) {
    const auto parts = nulParts(data);
    std::vector<std::pair<Bytes, Bytes>> pairs;
    std::size_t at = 0;
    bool linksSeen = false;
    while (at < parts.size()) {
        // Marks are looked for just where a record would begin. Records start with w or -, and
        // names are consumed as the second half of a pair, so a file named "#links" is not taken
        // for the mark.
        if (equals(parts[at], "#links")) {
            linksSeen = true;
            ++at;
            break;
        }
        if (at + 1 >= parts.size())
            break;
        pairs.emplace_back(parts[at], parts[at + 1]);
        at += 2;
    }
    std::map<Bytes, Bytes> linkRecords;
    std::map<Bytes, Bytes> resolved;
    bool ended = false;
    if (linksSeen) {
        bool real = false;
        while (at < parts.size()) {
            if (equals(parts[at], "#real")) {
                real = true;
                ++at;
                break;
            }
            if (equals(parts[at], "#end")) {
                ended = true;
                break;
            }
            if (at + 1 >= parts.size())
                break;
            linkRecords[parts[at + 1]] = parts[at];
            at += 2;
        }
        if (real) {
            const std::string prefix = "/" + std::string(sentinel) + "/";
            std::optional<Bytes> current;
            for (; at < parts.size(); ++at) {
                if (equals(parts[at], "#end")) {
                    ended = true;
                    break;
                }
                // A label sets the name and the next part is its path. Two labels in a row mean
                // the first link had no path, and the later label simply takes over.
                if (startsWith(parts[at], prefix))
                    current = Bytes(parts[at].begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                                    parts[at].end());
                else if (current) {
                    resolved[*current] = parts[at];
                    current.reset();
                }
            }
        }
    }
    RawListing listing;
    // Both marks have to arrive. Output that stops early still gives the entries read so far, but
    // the listing counts as incomplete.
    listing.isComplete = linksSeen && ended;
    for (const auto &[record, name] : pairs) {
        const auto fields = tabFields(record, 11);
        if (fields.size() != 11) {
            listing.isComplete = false;
            continue;
        }
        auto stat = gnuStat(texts(fields, 10), std::nullopt);
        if (!stat) {
            listing.isComplete = false;
            continue;
        }
        RawEntry entry{name, *stat, std::nullopt, false};
        if (equals(fields[1], "l")) {
            const std::string target = text(fields[10]);
            std::optional<FileStat> followed;
            if (const auto link = linkRecords.find(name); link != linkRecords.end()) {
                const auto linkFields = tabFields(link->second, 11);
                if (linkFields.size() == 11)
                    followed = gnuStat(texts(linkFields, 10), target);
            }
            // The entry takes on the stat of what the link leads to, so a link to a folder is
            // shown as a folder. With no usable link record it keeps its own stat but is marked
            // missing, together with its target.
            if (followed) {
                entry.stat = *followed;
            } else {
                entry.stat.kind = FileStat::Kind::missing;
                entry.stat.symlinkTarget = target;
            }
            if (const auto path = resolved.find(name); path != resolved.end())
                entry.resolved = path->second;
        }
        listing.entries.push_back(std::move(entry));
    }
    // Reaching limit + 1 pairs proves that the folder holds more than the limit.
    listing.isCut = pairs.size() >= static_cast<std::size_t>(FolderListing::limit + 1);
    return listing;
}

// Takes off the line of ids, splits the rest into sections and joins each link with its followed
// record by name. If the ids line isn't there, uid and groups stay empty and the data is read from
// its start.
RawListing bsdListing(const Bytes &input, std::string_view sentinel) {
    Bytes data = input;
    std::optional<std::uint32_t> uid;
    std::set<std::uint32_t> groups;
    const auto newline = std::find(data.begin(), data.end(), std::uint8_t{'\n'});
    if (startsWith(data, "ids\t") && newline != data.end()) {
        const std::string line = text(Bytes(data.begin(), newline));
        std::vector<std::string> pieces;
        std::size_t start = 0;
        while (true) {
            const auto tab = line.find('\t', start);
            pieces.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        if (pieces.size() > 1)
            uid = wholeInteger<std::uint32_t>(pieces[1]);
        if (pieces.size() > 2) {
            std::string word;
            // The added space closes the last word: "20 12" becomes "20 12 ", and 12 is stored
            // when that space is met. Words that aren't whole numbers are passed over.
            for (const char c : pieces[2] + " ") {
                if (c != ' ' && c != '\t') {
                    word += c;
                } else if (!word.empty()) {
                    if (const auto group = wholeInteger<std::uint32_t>(word))
                        groups.insert(*group);
                    word.clear();
                }
            }
        }
        data = Bytes(newline + 1, data.end());
    }
    const std::string M = std::string(sentinel) + "_F";
    const auto sections = split(data, std::string(sentinel) + "_S");
    const auto main = tokenRecords(sections.front(), M, 11);
    TokenRecords links;
    const bool hasLinks = sections.size() > 1 && startsWith(sections[1], "links\n");
    // Skips the six bytes of "links\n", the end of the section mark's line, so that the data opens
    // with the field token as tokenRecords requires.
    if (hasLinks)
        links = tokenRecords(Bytes(sections[1].begin() + 6, sections[1].end()), M, 11);
    RawListing listing;
    // A whole answer has three sections, the entries, the links and "end\n", and no broken record
    // in the first two.
    listing.isComplete = sections.size() >= 3 && hasLinks && equals(sections[2], "end\n") &&
                         !main.partial && !links.partial;
    std::map<Bytes, std::vector<Bytes>> linkMap;
    for (const auto &record : links.records)
        if (startsWith(record[9], "./"))
            linkMap[Bytes(record[9].begin() + 2, record[9].end())] = record;
    for (const auto &record : main.records) {
        if (!startsWith(record[9], "./")) {
            listing.isComplete = false;
            continue;
        }
        const Bytes name(record[9].begin() + 2, record[9].end());
        auto stat = bsdStat(texts(record, 9), uid, groups);
        if (!stat) {
            listing.isComplete = false;
            continue;
        }
        RawEntry entry{name, *stat, std::nullopt, false};
        // Read from the entry's own record, so for a link it tells of the link and not of its
        // target, even when the stat is replaced below.
        if (const auto flags = wholeInteger<std::uint32_t>(text(record[8])))
            entry.hiddenFlag = (*flags & 0x8000) != 0;
        if (stat->symlinkTarget) {
            const std::string target = text(record[10]);
            std::optional<FileStat> followed;
            const auto link = linkMap.find(name);
            if (link != linkMap.end())
                followed = bsdStat(texts(link->second, 9), uid, groups);
            // The resolved path is field 10 of the followed record, used only if the target
            // exists. parseList drops links that are neither missing nor resolved.
            if (followed) {
                entry.stat = *followed;
                entry.stat.symlinkTarget = target;
                if (followed->kind != FileStat::Kind::missing)
                    entry.resolved = link->second[10];
            } else {
                entry.stat.kind = FileStat::Kind::missing;
                entry.stat.symlinkTarget = target;
            }
        }
        listing.entries.push_back(std::move(entry));
    }
    listing.isCut = main.records.size() >= static_cast<std::size_t>(FolderListing::limit + 1);
    return listing;
}

// Turns a finished run into a listing, or throws when the status line reports that the folder
// can't be listed. Trouble with single entries doesn't throw; it clears complete and may add a
// notice.
FolderListing parseList(const RemoteRunResult &result, const std::string &folder,
                        bool showingHidden, std::string_view sentinel,
                        const RemoteFileDialect &dialect) {
    const Bytes &output = result.output;
    const auto newline = std::find(output.begin(), output.end(), std::uint8_t{'\n'});
    if (newline == output.end())
        throw ProjectFileError::failed("the folder's listing stopped before it began");
    const std::string first = text(Bytes(output.begin(), newline));
    const Bytes rest(newline + 1, output.end());
    bool writable = false;
    if (first == "folder\tw")
        writable = true;
    else if (first == "folder\t-")
        writable = false;
    else if (first == "missing")
        throw ProjectFileError::denied("No such file or directory");
    else if (first == "notfolder")
        throw ProjectFileError::denied("Not a directory");
    else if (first == "denied")
        throw ProjectFileError::denied("Permission denied");
    else
        throw ProjectFileError::failed("the folder's listing began with something else");

    const RawListing raw = dialect.flavour == RemoteFileDialect::Flavour::gnu
                               ? gnuListing(rest, sentinel)
                               : bsdListing(rest, sentinel);
    bool complete = raw.isComplete && !result.isTruncated;
    std::int64_t unshowable = 0;
    std::vector<FolderListing::Entry> entries;
    for (const auto &item : raw.entries) {
        const std::string name = bytes::toText(item.name);
        // Names that can't be shown as text, or that would break the joined path, are counted for
        // the notice and not listed.
        if (!unicode::isValidUtf8(name) || name.empty() || name.find('/') != std::string::npos) {
            ++unshowable;
            continue;
        }
        // Names are checked again after find's filters, since isTransient and the BSD hidden flag
        // are not among the tests that find makes.
        if (name == ".git" || name == ".DS_Store" || ProjectDirectory::isTransient(name) ||
            RemoteStagingFile::isStagingName(name))
            continue;
        const bool hidden = name.starts_with('.') || item.hiddenFlag;
        if (!showingHidden && hidden)
            continue;
        const std::string path = folder.ends_with('/') ? folder + name : folder + "/" + name;
        // An ordinary entry resolves to its own path, a link that leads nowhere to none, and any
        // other link to the path the script found. When that path didn't come, the entry is left
        // out and the listing is incomplete.
        std::optional<std::string> resolvedPath = path;
        if (item.stat.symlinkTarget) {
            if (item.stat.kind == FileStat::Kind::missing) {
                resolvedPath.reset();
            } else if (!item.resolved) {
                complete = false;
                continue;
            } else {
                resolvedPath = bytes::toText(*item.resolved);
                if (!unicode::isValidUtf8(*resolvedPath)) {
                    ++unshowable;
                    continue;
                }
            }
        }
        entries.push_back({name, path, resolvedPath, item.stat, hidden});
    }
    std::optional<std::string> notice;
    const auto cutNotice = [] {
        return "Only the first " + localeInteger(FolderListing::limit) +
               " entries of this folder are listed.";
    };
    // The cut comes before sorting, so the entries kept are the first ones find printed, not the
    // first by name. A cut notice takes precedence over one about unshowable names. raw.isCut
    // still matters when the filters above brought the number back under the limit.
    if (static_cast<std::int64_t>(entries.size()) > FolderListing::limit) {
        entries.resize(static_cast<std::size_t>(FolderListing::limit));
        notice = cutNotice();
        complete = false;
    } else if (raw.isCut) {
        notice = cutNotice();
        complete = false;
    } else if (unshowable == 1) {
        notice = "1 name can't be shown";
        complete = false;
    } else if (unshowable > 1) {
        notice = std::to_string(unshowable) + " names can't be shown";
        complete = false;
    }
    // Folders come first, then browserCompare decides; names it holds equal keep the order in
    // which they arrived.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FolderListing::Entry &a, const FolderListing::Entry &b) {
                         if (a.isFolder() != b.isFolder())
                             return a.isFolder();
                         return browserCompare(a.name, b.name) < 0;
                     });
    return FolderListing(std::move(entries), unshowable, complete, writable, notice);
}

// Gives a pipeline stage that passes on the first count NUL-ended parts. Where head can't count
// NULs, tr swaps them with line feeds and swaps back afterwards. The name "a\nb" with its closing
// NUL becomes a single line with a NUL inside, and comes out unchanged.
std::string capNUL(std::int64_t count, const RemoteFileDialect &dialect) {
    if (dialect.headTakesNUL)
        return "head -z -n " + std::to_string(count);
    return "tr '\\000\\n' '\\n\\000' | head -n " + std::to_string(count) +
           " | tr '\\000\\n' '\\n\\000'";
}

// The callback keeps its own copies of the folder, sentinel and dialect, so it can run long after
// the caller's arguments are gone.
RemoteFileRequest<FolderListing> list(const std::string &folder, bool showingHidden,
                                      const RemoteFileDialect &dialect) {
    checkAbsolute(folder);
    const std::string sentinel = RemoteToken::make("CORVANE_LINK_");
    std::string body = std::string(prelude()) +
                       listBody(folder, showingHidden, FolderListing::limit, sentinel, dialect);
    // 20,001 entries fit in 4 MiB unless their names are long; a longer answer is read as cut.
    return {RemoteScript(std::move(body), RemoteToken::make("CORVANE_")), 20s, 4 * 1024 * 1024,
            std::nullopt,
            [folder, showingHidden, sentinel, dialect](const RemoteRunResult &result) {
                return parseList(result, folder, showingHidden, sentinel, dialect);
            }};
}

} // namespace corvane::core::RemoteFileScripts
