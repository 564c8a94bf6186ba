/*
 * Turns a word from terminal text into a path with an optional line and column, and decides what
 * opening it should do. Surrounding punctuation is peeled off first, then URLs are rejected and
 * the location is split from the path, and the path is placed against a home or working directory.
 * The local decision asks about the disk through replaceable functions, while the one for another
 * machine works from a peek handed to it. Both test for the project before looking at extensions,
 * so the order of their checks decides the result.
 */
#include "CorvaneCore/Files/FileLink.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Files/TextFile.h"
#include "model/StringWarnings.h"
#include "model/Unicode.h"
#include "model/WholeNumber.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <sys/stat.h>

namespace corvane::core {
namespace {

using Characters = std::vector<std::string>;

// Compared with the first character of a cell when a word's ends are searched; whitespace is
// tested separately.
constexpr std::array<std::string_view, 17> wordBoundaries{
    "(", ")", "[",      "]",      "{",      "}",      "<", ">",     "\"",
    "'", "`", "\u201C", "\u201D", "\u2018", "\u2019", "|", "\u2502"};
// Matched exactly, case included: "Makefile" counts, "makefile" does not.
constexpr std::array<std::string_view, 20> extensionlessNames{
    "Makefile", "GNUmakefile", "Dockerfile",  "Containerfile", "Gemfile",
    "Rakefile", "Podfile",     "Brewfile",    "Procfile",      "Justfile",
    "justfile", "Vagrantfile", "Jenkinsfile", "LICENSE",       "LICENCE",
    "README",   "CHANGELOG",   "NOTICE",      "AUTHORS",       "CODEOWNERS"};
constexpr std::array<std::string_view, 7> quotes{"\"",     "'",      "`",     "\u201C",
                                                 "\u201D", "\u2018", "\u2019"};
// Removed from the end of a word, not from its start. The full stop is absent because stripped has
// a rule of its own for it.
constexpr std::array<std::string_view, 5> trailingPunctuation{",", ";", ":", "!", "?"};
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> brackets{
    {{"(", ")"}, {"[", "]"}, {"{", "}"}, {"<", ">"}}};

// Applications that run, install or execute what they are handed instead of showing it, by the
// desktop ids they declare: terminal emulators (which run a script given to them), package and
// software installers, and interpreters and program launchers. Ids differ between packagings;
// each is listed as the application's own desktop entry names it.
constexpr std::array<std::string_view, 49> runningHandlers{
    // Terminal emulators.
    "org.gnome.Terminal.desktop", "gnome-terminal.desktop", "org.gnome.Console.desktop",
    "org.gnome.Ptyxis.desktop", "org.kde.konsole.desktop", "konsole.desktop",
    "org.kde.yakuake.desktop", "xfce4-terminal.desktop", "xterm.desktop", "uxterm.desktop",
    "debian-xterm.desktop", "debian-uxterm.desktop", "Alacritty.desktop",
    "com.alacritty.Alacritty.desktop", "com.mitchellh.ghostty.desktop", "kitty.desktop",
    "kitty-open.desktop", "org.wezfurlong.wezterm.desktop", "com.gexperts.Tilix.desktop",
    "terminator.desktop", "lxterminal.desktop", "mate-terminal.desktop", "qterminal.desktop",
    "foot.desktop", "org.codeberg.dnkl.foot.desktop", "rxvt-unicode.desktop",
    "io.elementary.terminal.desktop", "deepin-terminal.desktop",
    // Package and software installers.
    "org.gnome.Software.desktop", "gnome-software-local-file.desktop",
    "gnome-software-local-file-packagekit.desktop", "gnome-software-local-file-flatpak.desktop",
    "gnome-software-local-file-snap.desktop", "org.kde.discover.desktop",
    "org.kde.discover.urlhandler.desktop", "gdebi.desktop", "org.debian.apt.aptdaemon.desktop",
    "qapt-deb-installer.desktop", "org.kde.apper_installer.desktop", "apturl.desktop",
    "snap-handle-link.desktop", "appimagelauncher.desktop",
    // Interpreters and program launchers.
    "wine.desktop", "wine-mime-msi.desktop", "java-openjdk-archive-handler.desktop",
    "openjdk-8-java.desktop", "openjdk-11-java.desktop", "openjdk-17-java.desktop",
    "openjdk-21-java.desktop"};
// Files that run or install when opened: scripts, launchers, self-running images and packages.
constexpr std::array<std::string_view, 20> runningExtensions{
    "sh",       "bash", "zsh", "fish",  "csh", "command", "desktop",
    "appimage", "run",  "jar", "class", "deb", "rpm",     "flatpakref",
    "flatpak",  "snap", "exe", "msi",   "bat", "ps1"};
// Looked up before the text test, which could otherwise send these to the editor.
constexpr std::array<std::string_view, 5> viewedDocumentExtensions{"html", "htm", "xhtml", "svg",
                                                                   "rtf"};
// Launchers and self-running images are never handed to the opener, whatever it would use.
constexpr std::array<std::string_view, 2> alwaysRevealedExtensions{"desktop", "appimage"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N> &table, std::string_view value) {
    return std::find(table.begin(), table.end(), value) != table.end();
}

// The text must be well-formed UTF-8. Each boundary is the start of a character, and the last one
// runs to the end of the text.
void appendGraphemes(Characters &out, std::string_view valid) {
    std::vector<std::size_t> starts = unicode::graphemeBoundaries(valid);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::size_t end = i + 1 < starts.size() ? starts[i + 1] : valid.size();
        out.emplace_back(valid.substr(starts[i], end - starts[i]));
    }
}

// The size of the well-formed UTF-8 sequence at the start of the text, 0 when there is none.
std::size_t sequenceSize(std::string_view text) {
    // The text must not be empty. The lead byte merely claims a length, which the validity test
    // then confirms: 0xC3 claims two bytes, so alone at the end of the text it gives 0.
    auto lead = static_cast<unsigned char>(text.front());
    std::size_t size = lead < 0x80           ? 1
                       : (lead >> 5) == 0x06 ? 2
                       : (lead >> 4) == 0x0E ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
    if (size == 0 || size > text.size() || !unicode::isValidUtf8(text.substr(0, size)))
        return 0;
    return size;
}

// The text's user-perceived characters with their own bytes. Terminal output need not be UTF-8:
// each byte outside a well-formed sequence is a character of its own.
Characters characters(std::string_view text) {
    Characters out;
    if (unicode::isValidUtf8(text)) {
        appendGraphemes(out, text);
        return out;
    }
    // Well-formed bytes are collected into a run and split together, so a character made of
    // several sequences stays whole. For "ab", the byte 0xFF and "c", the run "ab" is split at
    // position 2, 0xFF is added alone, and the run starting at 3 yields "c" after the loop.
    std::size_t runStart = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t size = sequenceSize(text.substr(at));
        if (size > 0) {
            at += size;
            continue;
        }
        appendGraphemes(out, text.substr(runStart, at - runStart));
        out.emplace_back(1, text[at]);
        runStart = ++at;
    }
    appendGraphemes(out, text.substr(runStart));
    return out;
}

std::string joined(const Characters &chars, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i)
        out += chars[i];
    return out;
}

std::size_t countOf(const Characters &chars, std::string_view value) {
    return static_cast<std::size_t>(std::count(chars.begin(), chars.end(), value));
}

// "\r\n" has an entry of its own because the pair forms a single user-perceived character.
bool isWhitespace(std::string_view character) {
    static const std::array<std::string_view, 10> spaces{" ",  "\t", "\n",     "\r\n",   "\r",
                                                         "\v", "\f", "\u00A0", "\u2028", "\u3000"};
    return contains(spaces, character);
}

bool isAsciiAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ":line" or ":line:column" at the end, leftmost such match: its start, line and column texts.
struct SuffixMatch {
    // The line and column are views into the searched text, which must outlive the match; parse
    // keeps its cleaned string for that reason.
    std::size_t start;
    std::string_view line;
    std::optional<std::string_view> column;
};

std::optional<SuffixMatch> locationSuffix(std::string_view text) {
    auto digitsFrom = [&](std::size_t at) {
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        return end;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ':')
            continue;
        std::size_t lineEnd = digitsFrom(i + 1);
        if (lineEnd == i + 1)
            continue;
        if (lineEnd == text.size())
            return SuffixMatch{i, text.substr(i + 1, lineEnd - i - 1), std::nullopt};
        if (text[lineEnd] == ':') {
            std::size_t columnEnd = digitsFrom(lineEnd + 1);
            if (columnEnd > lineEnd + 1 && columnEnd == text.size())
                return SuffixMatch{i, text.substr(i + 1, lineEnd - i - 1),
                                   text.substr(lineEnd + 1)};
        }
    }
    return std::nullopt;
}

// The second character must be a letter, digit or underscore, so ".gitignore" passes while "." and
// ".." do not.
bool isDotFile(std::string_view path) {
    if (path.size() < 2 || path[0] != '.')
        return false;
    if (!(isAsciiAlnum(path[1]) || path[1] == '_'))
        return false;
    return std::all_of(path.begin() + 2, path.end(),
                       [](char c) { return isAsciiAlnum(c) || c == '_' || c == '.' || c == '-'; });
}

// At least one letter is required after the last dot, so "a.mp4" has an extension while "3.14" and
// "end." have none.
bool hasExtension(std::string_view path) {
    std::size_t dot = path.rfind('.');
    if (path.empty() || path.front() == '.' || dot == std::string_view::npos || dot == 0)
        return false;
    std::string_view extension = path.substr(dot + 1);
    return std::all_of(extension.begin(), extension.end(), isAsciiAlnum) &&
           std::any_of(extension.begin(), extension.end(), isAsciiLetter);
}

// Unlike in hasExtension, a leading dot counts here: the name ".sh" gives "sh", so it is matched
// by the extension tables.
std::string lowerExtension(const std::filesystem::path &url) {
    std::string name = FilePathText::name(url.string());
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : unicode::lowercased(name.substr(dot + 1));
}

// Works on the text alone without reading the disk, so "/a/b/../c" becomes "/a/c" even when b is a
// link to somewhere else.
std::filesystem::path normalized(const std::filesystem::path &url) {
    std::filesystem::path normal = url.lexically_normal();
    return normal.empty() ? url : normal;
}

} // namespace

// Accepts a scheme followed by "://", or one of a few listed schemes followed by a colon. The list
// is what keeps "main.c:12" a file: the text before its colon, "main.c", is not in it.
bool FileLink::isURL(std::string_view text) {
    if (!text.empty() && isAsciiLetter(text.front())) {
        std::size_t i = 1;
        while (i < text.size() &&
               (isAsciiAlnum(text[i]) || text[i] == '+' || text[i] == '.' || text[i] == '-'))
            ++i;
        if (text.substr(i, 3) == "://")
            return true;
    }
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    static const std::array<std::string_view, 7> schemes{"mailto", "file", "ssh", "tel",
                                                         "magnet", "news", "data"};
    std::string scheme = unicode::lowercased(text.substr(0, colon));
    return contains(schemes, scheme);
}

// Peels characters off either end until no rule applies; each turn shrinks the range or leaves the
// loop. For "(src/a.c)," the comma goes first, then the pair of brackets, leaving "src/a.c".
// Working on whole characters lets curly quotes, which take several bytes, be compared like plain
// ones.
std::string FileLink::stripped(std::string_view text) {
    Characters chars = characters(text);
    std::size_t from = 0;
    std::size_t to = chars.size();
    auto slice = [&] { return Characters(chars.begin() + from, chars.begin() + to); };
    while (from < to) {
        const std::string &first = chars[from];
        const std::string &last = chars[to - 1];
        if (contains(quotes, first)) {
            ++from;
            continue;
        }
        if (contains(quotes, last) || contains(trailingPunctuation, last)) {
            --to;
            continue;
        }
        // A full stop ending a sentence is dropped, as in "a.c.", but it stays when the last
        // component is nothing but dots, so "src/.." keeps its meaning.
        if (last == ".") {
            std::string current = joined(chars, from, to);
            std::string component = current.substr(
                current.rfind('/') == std::string::npos ? 0 : current.rfind('/') + 1);
            if (component.find_first_not_of('.') != std::string::npos) {
                --to;
                continue;
            }
        }
        auto opener = std::find_if(brackets.begin(), brackets.end(),
                                   [&](const auto &pair) { return pair.first == first; });
        if (opener != brackets.end()) {
            if (to - from >= 2 && last == opener->second) {
                ++from;
                --to;
                continue;
            }
            // An opener without its partner at the end goes only if openers outnumber closers.
            // "(a" becomes "a", while "(a)b" has one of each and stays as it is.
            Characters current = slice();
            if (countOf(current, opener->first) > countOf(current, opener->second)) {
                ++from;
                continue;
            }
        }
        auto closer = std::find_if(brackets.begin(), brackets.end(),
                                   [&](const auto &pair) { return pair.second == last; });
        if (closer != brackets.end()) {
            // A closer that has its opener within the text belongs to the name: "f(x)" stays,
            // while "f(x))" has one opener for two closers and loses the last one.
            Characters current = slice();
            if (countOf(current, closer->first) >= countOf(current, closer->second))
                break;
            --to;
            continue;
        }
        break;
    }
    return joined(chars, from, to);
}

// Gives nothing for URLs and for text with no path left, such as ":12". The path of a parsed link
// is therefore not empty, and url depends on that when it reads the first character.
std::optional<FileLink> FileLink::parse(std::string_view text) {
    std::string cleaned = stripped(unicode::trimmingWhitespace(text));
    if (cleaned.empty() || isURL(cleaned))
        return std::nullopt;
    FileLink link;
    if (auto match = locationSuffix(cleaned)) {
        // A line that cannot be read counts as 0. The suffix is cut off even when its line is
        // unusable: "a.c:0" gives the path "a.c" without a location.
        std::int64_t line = wholeInteger<std::int64_t>(match->line).value_or(0);
        std::optional<std::int64_t> column;
        if (match->column)
            column = wholeInteger<std::int64_t>(*match->column);
        if (line >= 1)
            link.location = TextLocation(line, column && *column >= 1 ? column : std::nullopt);
        // Stripped a second time because a quote may stand between path and location. From
        // "a.c":12 with its quotes, the first pass removes the opening quote and this one the
        // closing quote.
        link.path = stripped(std::string_view(cleaned).substr(0, match->start));
    } else {
        link.path = cleaned;
    }
    if (link.path.empty())
        return std::nullopt;
    return link;
}

// Finds the word around a column, with one cell per column. A column outside the cells, or one on
// whitespace or a boundary character, gives nothing.
std::optional<std::string> FileLink::word(const std::vector<std::string> &cells, long column) {
    if (column < 0 || column >= static_cast<long>(cells.size()))
        return std::nullopt;
    auto ends = [](const std::string &cell) {
        if (cell.empty())
            return false;
        std::string first = characters(cell).front();
        return isWhitespace(first) || contains(wordBoundaries, first);
    };
    auto at = static_cast<std::size_t>(column);
    // An empty cell counts as part of the nearest filled cell to its left. The boundary test
    // likewise lets empty cells through, so they do not split a word.
    while (cells[at].empty() && at > 0)
        --at;
    if (cells[at].empty() || ends(cells[at]))
        return std::nullopt;
    std::size_t start = at;
    while (start > 0 && !ends(cells[start - 1]))
        --start;
    std::size_t end = at + 1;
    while (end < cells.size() && !ends(cells[end]))
        ++end;
    std::string word;
    for (std::size_t i = start; i < end; ++i)
        word += cells[i];
    // Leading mention signs are dropped, so "@src/a.c" gives "src/a.c" and a word of "@" alone
    // gives nothing.
    std::size_t mention = word.find_first_not_of('@');
    word = mention == std::string::npos ? std::string() : word.substr(mention);
    if (word.empty())
        return std::nullopt;
    return word;
}

// Judges the parsed path rather than the raw word, so "main.c:12" is tested as "main.c". A slash
// anywhere in the path is enough, and no disk is consulted.
bool FileLink::looksLikeFileName(std::string_view word) {
    auto link = parse(word);
    if (!link)
        return false;
    const std::string &path = link->path;
    if (path.find('/') != std::string::npos || isDotFile(path))
        return true;
    if (hasExtension(path)) {
        std::string extension = path.substr(path.rfind('.') + 1);
        // Longer endings are taken for ordinary words joined by a dot: "example.verylongword" has
        // 12 characters after it and is refused.
        return unicode::graphemeCount(extension) <= 10;
    }
    return contains(extensionlessNames, path);
}

// A relative path needs a working directory: "../b.c" in "/w/a" gives "/w/b.c", and without one
// there is no result. The home directory stands in for "~" alone or before a slash; a form such as
// "~name" is treated as a relative name.
std::optional<std::filesystem::path>
FileLink::url(const std::optional<std::filesystem::path> &workingDirectory,
              const std::filesystem::path &home) const {
    if (path == "~")
        return normalized(home);
    if (path.rfind("~/", 0) == 0)
        return normalized(home / path.substr(2));
    if (path.front() == '/')
        return normalized(std::filesystem::path(path));
    if (!workingDirectory)
        return std::nullopt;
    return normalized(*workingDirectory / path);
}

// Yields a relative path fit for matching against the ends of other paths. Leading "./" parts are
// dropped, so "././src/a.c" gives "src/a.c". Since the match compares text, an empty, "." or ".."
// component anywhere gives nothing, as in "src/../a.c".
std::optional<std::string> FileLink::projectSuffix() const {
    std::string_view rest = path;
    while (rest.substr(0, 2) == "./")
        rest.remove_prefix(2);
    if (rest.empty() || rest.front() == '/' || rest.front() == '~' || rest.back() == '/')
        return std::nullopt;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = rest.find('/', start);
        std::string_view component = rest.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (component.empty() || component == "." || component == "..")
            return std::nullopt;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return std::string(rest);
}

// The slash put before the suffix makes a match start at a whole component: "a.c" finds "src/a.c"
// but not "src/ba.c". Several candidates may match, and they keep their given order.
CORVANE_STRING_WARNINGS_OFF
std::vector<std::string> FileLink::paths(const std::vector<std::string> &paths,
                                         std::string_view suffix) {
    std::vector<std::string> found;
    std::string withSlash = "/" + std::string(suffix);
    for (const std::string &candidate : paths)
        if (candidate == suffix || (candidate.size() > withSlash.size() &&
                                    candidate.compare(candidate.size() - withSlash.size(),
                                                      withSlash.size(), withSlash) == 0))
            found.push_back(candidate);
    return found;
}
CORVANE_STRING_WARNINGS_ON

std::optional<FileLink::MachinePath>
FileLink::machinePath(std::string_view word, const std::optional<std::string> &workingDirectory,
                      const std::string &home) {
    // Goes through the same parsing and placing as a local link, but against the folders passed
    // in, so a relative word without a working directory gives nothing.
    auto link = parse(word);
    if (!link)
        return std::nullopt;
    std::optional<std::filesystem::path> folder;
    if (workingDirectory)
        folder = std::filesystem::path(*workingDirectory);
    auto url = link->url(folder, std::filesystem::path(home));
    if (!url)
        return std::nullopt;
    return MachinePath{FilePaths::key(*url), link->location};
}

// Links are followed, so a link to a file has the kind of its target, and a dangling link is
// missing, as is a path whose stat fails for another reason. One execute bit of owner, group or
// others makes a file executable. The application and package kinds are not produced here; they
// can reach destination through a replaced facts.kind.
FileLink::Kind FileLink::kind(const std::filesystem::path &url) {
    struct stat record {};
    if (::stat(url.c_str(), &record) != 0)
        return Kind::missing;
    if (S_ISREG(record.st_mode))
        return (record.st_mode & 0111) != 0 ? Kind::executableFile : Kind::regularFile;
    if (S_ISDIR(record.st_mode))
        return Kind::directory;
    return Kind::other;
}

// Both sides are normalized first, so "/w/app/../x" is not inside "/w/app". Comparing with a slash
// added keeps "/w/app2" out of "/w/app". The root is handled apart, since adding a slash to it
// would give "//", which ordinary paths do not start with. A folder counts as inside itself.
bool FileLink::isInside(const std::filesystem::path &url, const std::filesystem::path &folder) {
    std::string key = FilePaths::key(normalized(url));
    std::string folderKey = FilePaths::key(normalized(folder));
    if (key == folderKey)
        return true;
    if (folderKey == "/")
        return key.rfind('/', 0) == 0;
    return key.rfind(folderKey + "/", 0) == 0;
}

// The first rule that applies wins: web address, missing or special file, folder, project file,
// then the checks on what would open it.
FileLink::Destination
FileLink::destination(std::string_view text,
                      const std::optional<std::filesystem::path> &workingDirectory,
                      const std::optional<std::filesystem::path> &project,
                      const std::filesystem::path &home, LocalFacts facts) {
    // The facts are taken by value, so filling the gaps leaves the caller's copy alone. The
    // handler gets no default; when unset, the file counts as having no known application.
    if (!facts.canonical)
        facts.canonical = [](const std::filesystem::path &url) {
            return FilePaths::canonicalDirectory(url);
        };
    if (!facts.isText)
        facts.isText = [](const std::filesystem::path &url) {
            return FileContentKinds::classify(url) == FileContentKind::text;
        };
    if (!facts.kind)
        facts.kind = &FileLink::kind;
    std::string word = stripped(unicode::trimmingWhitespace(text));
    // Tested before parse, which gives nothing for any URL, so a web address would otherwise end
    // up unhandled, as "mailto:" addresses do.
    if (auto web = Url::parse(word); web && web->scheme() &&
                                     (unicode::lowercased(*web->scheme()) == "http" ||
                                      unicode::lowercased(*web->scheme()) == "https"))
        return {Destination::Browser{*web}};
    auto link = parse(text);
    if (!link)
        return {Destination::Unhandled{}};
    auto url = link->url(workingDirectory, home);
    if (!url)
        return {Destination::NothingThere{}};
    std::string extension = lowerExtension(*url);
    Kind kind = facts.kind(*url);
    switch (kind) {
    case Kind::missing:
        return {Destination::NothingThere{}};
    // Devices, sockets and the like are shown in their folder rather than opened.
    case Kind::other:
    case Kind::application:
        return {Destination::Reveal{*url}};
    case Kind::directory:
        return {Destination::DefaultApp{*url}};
    case Kind::package: {
        auto handler = facts.handler ? facts.handler(*url) : std::nullopt;
        if (handler && contains(runningHandlers, *handler))
            return {Destination::Reveal{*url}};
        return {Destination::DefaultApp{*url}};
    }
    case Kind::regularFile:
    case Kind::executableFile:
        break;
    }
    if (project) {
        bool inside = isInside(*url, *project);
        if (!inside) {
            // A second try for a project reached by another route. If the canonical form of "/l"
            // is "/w", then "/l/a.c" is rebuilt as "/w/a.c" and found inside "/w". Just the parent
            // is made canonical, so the file is judged by where it lies, even if it is itself a
            // link.
            std::filesystem::path folder = facts.canonical(url->parent_path());
            std::filesystem::path rebuilt(
                FilePathText::joined(FilePaths::key(folder), FilePathText::name(url->string())));
            inside = isInside(rebuilt, facts.canonical(*project));
        }
        // Comes before the extension and handler checks, so a script or executable of the project
        // is edited rather than revealed.
        if (inside)
            return {Destination::Editor{*url, link->location}};
    }
    if (contains(alwaysRevealedExtensions, extension))
        return {Destination::Reveal{*url}};
    // A known handler outside the list lets even a script pass on to the checks below, so a ".sh"
    // file that a text editor handles can still open in the editor.
    auto handler = facts.handler ? facts.handler(*url) : std::nullopt;
    if (handler && contains(runningHandlers, *handler))
        return {Destination::Reveal{*url}};
    // Without an application that shows them, executables and scripts are only revealed: what
    // the opener does with them then is up to the desktop.
    if (!handler && (kind == Kind::executableFile || contains(runningExtensions, extension)))
        return {Destination::Reveal{*url}};
    if (contains(viewedDocumentExtensions, extension))
        return {Destination::DefaultApp{*url}};
    if (facts.isText(*url))
        return {Destination::Editor{*url, link->location}};
    return {Destination::DefaultApp{*url}};
}

// Decides from the peek instead of the local disk; without a peek the file is treated as missing.
// Where the local version would open an application or reveal the file, this one copies the path,
// and a folder is revealed in the panel.
FileLink::Destination FileLink::destinationOnMachine(const std::string &path,
                                                     const std::optional<TextLocation> &location,
                                                     const std::optional<FilePeek> &peek,
                                                     const std::optional<std::string> &project) {
    if (!peek || peek->stat.kind == FileStat::Kind::missing)
        return {Destination::NothingThere{}};
    std::string shortPath = FilePathText::trimmed(path);
    if (peek->stat.kind == FileStat::Kind::folder)
        return {Destination::RevealInPanel{shortPath}};
    if (peek->stat.kind != FileStat::Kind::regular)
        return {Destination::CopyPath{shortPath}};
    std::filesystem::path url(path);
    bool isExecutable = (peek->stat.mode & 0111) != 0;
    // Judged from the bytes at the head of the file together with its name and full size.
    bool isText = FileContentKinds::classify(peek->head, FilePathText::name(path),
                                             peek->stat.size) == FileContentKind::text;
    // Inside the project being text is enough, so scripts are editable there whatever their mode;
    // other content has its path copied.
    if (project && isInside(url, std::filesystem::path(*project))) {
        if (isText)
            return {Destination::Editor{url, location}};
        return {Destination::CopyPath{shortPath}};
    }
    std::string extension = lowerExtension(url);
    // Outside the project any one of these is enough to refuse the editor: "run.sh" is text but
    // has a listed extension, and a text file with mode 0755 has execute bits.
    if (contains(alwaysRevealedExtensions, extension) || contains(runningExtensions, extension) ||
        contains(viewedDocumentExtensions, extension) || isExecutable || !isText)
        return {Destination::CopyPath{shortPath}};
    return {Destination::Editor{url, location}};
}

} // namespace corvane::core
