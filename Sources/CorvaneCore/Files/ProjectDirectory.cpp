/*
 * Lists one folder level for display and holds the name rules that decide what is left out and in
 * which order the rest appears. A name read from the folder first passes the fixed filters, then
 * the dot-name filter, and only then gets its path and type worked out, so dropped names cost no
 * stat call. The kept entries are sorted once at the end with folders in front, using a comparison
 * that folds letter case and weighs digit runs as numbers. The name rules need no disk access and
 * keep no state, so other listings can apply them too.
 */
#include "CorvaneCore/Files/ProjectDirectory.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/System/StagingFile.h"
#include "CorvaneCore/System/SystemError.h"
#include "model/AsciiCharacters.h"
#include "model/Unicode.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace corvane::core {
namespace {

bool isLowerHex(std::string_view text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Two shapes after the last ".tmp." count: eight lower-case hex digits, as in
// "a.json.tmp.12ab34cd", or a number, a dot and twelve hex digits, as in
// "a.json.tmp.4711.0123456789ab". Something must stand before the marker. "notes.tmp.txt" is an
// ordinary file, because "txt" fits neither shape.
bool isAtomicWriteTemporary(std::string_view name) {
    std::size_t marker = name.rfind(".tmp.");
    if (marker == std::string_view::npos || marker == 0)
        return false;
    std::string_view rest = name.substr(marker + 5);
    std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos)
        return isLowerHex(rest, 8);
    std::string_view first = rest.substr(0, dot);
    std::string_view second = rest.substr(dot + 1);
    if (second.find('.') != std::string_view::npos)
        return false;
    return isDigits(first) && isLowerHex(second, 12);
}

// Compares digit runs by value without converting them, so runs of any length work.
int compareDigitRuns(std::string_view a, std::string_view b) {
    // Leading zeros are dropped first, after which the longer run is the larger number and equal
    // lengths compare as text. "007" against "12" becomes "7" against "12" and is smaller by
    // length. A run of zeros alone becomes empty, below every other value.
    std::size_t leadA = a.find_first_not_of('0');
    std::size_t leadB = b.find_first_not_of('0');
    std::string_view valueA = leadA == std::string_view::npos ? "" : a.substr(leadA);
    std::string_view valueB = leadB == std::string_view::npos ? "" : b.substr(leadB);
    if (valueA.size() != valueB.size())
        return valueA.size() < valueB.size() ? -1 : 1;
    int order = valueA.compare(valueB);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

bool ProjectDirectory::isAlwaysHidden(std::string_view name) {
    return name == ".git" || name == ".DS_Store";
}

bool ProjectDirectory::isTransient(std::string_view name) {
    return StagingFile::isName(name) || isAtomicWriteTemporary(name);
}

namespace {

bool isAsciiText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Compares two texts whose characters `fold` maps to their lower case, digit runs by value.
template <class Fold>
int compareFolded(std::string_view foldedA, std::string_view foldedB, Fold fold) {
    // The two positions move separately because equal numbers may differ in length: "a01b" and
    // "a1b" match through their digits, with i at 3 and j at 2 afterwards.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < foldedA.size() && j < foldedB.size()) {
        // Digits count as a number only when both sides stand at one. "file2" comes before
        // "file10" since 2 is less than 10, while a digit against a letter is compared as plain
        // bytes.
        if (ascii::isDigit(foldedA[i]) && ascii::isDigit(foldedB[j])) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < foldedA.size() && ascii::isDigit(foldedA[endA]))
                ++endA;
            while (endB < foldedB.size() && ascii::isDigit(foldedB[endB]))
                ++endB;
            int order = compareDigitRuns(foldedA.substr(i, endA - i), foldedB.substr(j, endB - j));
            if (order != 0)
                return order;
            i = endA;
            j = endB;
            continue;
        }
        const char x = fold(foldedA[i]);
        const char y = fold(foldedB[j]);
        // Compared as unsigned bytes, so the bytes of non-ASCII UTF-8 characters sort after ASCII
        // even where char is signed.
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
        ++i;
        ++j;
    }
    // Everything so far was equal, so the name with text left over goes last: "note" before
    // "notes".
    if (i < foldedA.size())
        return 1;
    if (j < foldedB.size())
        return -1;
    return 0;
}

} // namespace

int ProjectDirectory::compareNames(std::string_view a, std::string_view b) {
    // Folders hold thousands of names, nearly all ASCII: those are folded as they are compared,
    // without making lower-cased copies for every comparison of the sort.
    if (isAsciiText(a) && isAsciiText(b))
        return compareFolded(a, b, asciiLower);
    // One non-ASCII name is enough to send both through full Unicode lower-casing. They are folded
    // whole beforehand, so the comparison itself gets a fold that changes nothing.
    const std::string foldedA = unicode::lowercased(a);
    const std::string foldedB = unicode::lowercased(b);
    return compareFolded(foldedA, foldedB, [](char c) { return c; });
}

std::vector<FileEntry> ProjectDirectory::entries(const std::filesystem::path &folder,
                                                 bool showingHidden) {
    DIR *stream = ::opendir(folder.c_str());
    if (!stream)
        throw SystemError::fromErrno("opendir", folder);
    std::vector<FileEntry> kept;
    std::string base = folder.string();
    while (dirent *record = ::readdir(stream)) {
        std::string_view name = record->d_name;
        if (name == "." || name == ".." || isAlwaysHidden(name) || isTransient(name))
            continue;
        bool isHidden = name.front() == '.';
        if (!showingHidden && isHidden)
            continue;
        FileEntry entry;
        entry.url = std::filesystem::path(FilePathText::joined(base, name));
        // Copied, because `name` points into the directory record, which the next readdir may
        // overwrite.
        entry.name = std::string(name);
        entry.isHidden = isHidden;
        unsigned char type = record->d_type;
        // Some file systems don't report a type. The lstat looks at the entry itself, so a link is
        // still seen as a link; if it fails, the entry stays listed as neither folder nor link.
        if (type == DT_UNKNOWN) {
            struct stat own {};
            if (::lstat(entry.url.c_str(), &own) == 0)
                type = S_ISLNK(own.st_mode) ? DT_LNK : S_ISDIR(own.st_mode) ? DT_DIR : DT_REG;
        }
        entry.isSymbolicLink = type == DT_LNK;
        if (entry.isSymbolicLink) {
            struct stat target {};
            // This stat follows the link, so a link to a folder sorts among the folders. A
            // dangling link fails here and is listed as a non-folder.
            entry.isDirectory = ::stat(entry.url.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
        } else {
            entry.isDirectory = type == DT_DIR;
        }
        kept.push_back(std::move(entry));
    }
    ::closedir(stream);
    // Names can compare equal without being the same, such as "A1" and "a01". The stable sort
    // leaves those in the order the folder gave them.
    std::stable_sort(kept.begin(), kept.end(), [](const FileEntry &a, const FileEntry &b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return compareNames(a.name, b.name) < 0;
    });
    return kept;
}

} // namespace corvane::core
