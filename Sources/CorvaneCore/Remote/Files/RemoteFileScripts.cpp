/*
 * Builds the shell scripts that look at, read, save, create, move and remove files on a remote
 * machine, each returned with its time limit, output limit and reader. A script is joined from
 * pieces: the prelude first, then function definitions, then the steps that call them. The pieces
 * share the shell's variables: cv_resolve leaves its path in cv_r, cv_st its record in cv_raw and
 * cv_rec, and cv_digest its result in cv_h, so the next call overwrites the last. Scripts that
 * change something resolve the path and refuse protected places before they act. moveLanded and
 * removeLanded change nothing and look whether such a change took place.
 */
#include "CorvaneCore/Remote/Files/RemoteFileScripts.h"

#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Scripts/RemoteScriptText.h"
#include "model/Sha256.h"

#include <fmt/format.h>

using namespace std::chrono_literals;

namespace corvane::core::RemoteFileScripts {

namespace {

using scripttext::base64Lines;
using scripttext::parentOf;
using scripttext::q;

// A script that only looks, or makes one entry, answers at once on a live link.
constexpr auto lookTimeout = 15s;
// A move may copy a whole tree across file systems, and a removal walk one: they may take long.
constexpr auto treeTimeout = 300s;

// The path as a string literal, for error texts.
std::string literal(std::string_view path) {
    std::string text = "\"";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            text += {'\\', c};
        else if (c == '\n')
            text += "\\n";
        else if (c == '\t')
            text += "\\t";
        else if (c == '\r')
            text += "\\r";
        else if (byte < 0x20 || byte == 0x7f)
            text += fmt::format("\\u{{{:x}}}", byte);
        else
            text += c;
    }
    return text + "\"";
}

// A trailing slash would give an empty name here. The public functions that lead to this one run
// checkPlain on the path first, and that refuses such a path.
std::string nameOf(std::string_view path) {
    return std::string(path.substr(path.rfind('/') + 1));
}

std::string dropOneTrailingSlash(std::string text) {
    // The size test keeps "/" from becoming empty.
    if (text.size() >= 2 && text.back() == '/')
        text.pop_back();
    return text;
}

// Prints the denial of the error text held in cv_e.
constexpr std::string_view denyCvE =
    "{ printf 'denied\\t%s\\n' \"$(printf '%s' \"$cv_e\" | cv_b64)\"; exit 0; }";

// A further stage for a pipe, empty where case counts. Under the prelude's LC_ALL=C, tr changes
// ASCII letters only, which agrees with the letters patternLiteral folds.
std::string lowerCaseCommand(const RemoteFileDialect &dialect) {
    return dialect.isCaseSensitive ? "" : " | tr '[:upper:]' '[:lower:]'";
}

std::string withStatFunctions(const RemoteFileDialect &dialect) {
    // cv_stat calls cv_st, and both use cv_b64 from the prelude, so the three pieces belong
    // together.
    return std::string(prelude()) + statFunctions(dialect.flavour) +
           std::string(statLineFunction());
}

RemoteScript fileScript(std::string body) {
    return RemoteScript(std::move(body), RemoteToken::make("CORVANE_"));
}

} // namespace

void checkAbsolute(std::string_view path) {
    // The empty test must come first, as front() needs a character. A NUL is refused because a
    // shell word cannot hold one and the answers use it to end a path.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
        throw ProjectFileError::failed(literal(path) + " is not an absolute path");
}

// Walks the parts between slashes and refuses an empty one, "." and "..". So "/a/b" passes, while
// "/", "/a/", "/a//b" and "/a/../b" throw. Callers may then cut the path at its last slash and get
// a real name.
void checkPlain(std::string_view path) {
    checkAbsolute(path);
    std::size_t start = 1;
    while (true) {
        const auto slash = path.find('/', start);
        const auto part =
            path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            throw ProjectFileError::failed(literal(path) + " is not a plain path to a file");
        if (slash == std::string_view::npos)
            return;
        start = slash + 1;
    }
}

// With the home "/home/u", the paths "/home/u/", "/home" and "/" give true, and "/home/u/x" gives
// false. Without a known home the answer is false.
bool isHomeOrAbove(std::string_view path, const std::optional<std::string> &home) {
    if (!home || home->empty())
        return false;
    const std::string folder = dropOneTrailingSlash(*home);
    const std::string at = dropOneTrailingSlash(std::string(path));
    if (folder == at)
        return true;
    // The root needs its own test, because adding a slash to it would search for "//".
    if (at == "/")
        return folder.starts_with('/');
    // The added slash makes the match end at a whole name, so "/ho" is not taken as above
    // "/home/u".
    return folder.starts_with(at + "/");
}

std::string_view prelude() {
    // LC_ALL=C makes the tools give their errors in the fixed English wording that missingOrDenied
    // compares. The newline is written out in quotes because command substitution strips trailing
    // newlines, and a tab has no such trouble. cv_b64 removes line breaks so its output fits into
    // a one-line record.
    return "LC_ALL=C; export LC_ALL\n"
           "cv_nl='\n'\n"
           "cv_tab=$(printf '\\t')\n"
           "cv_b64() { base64 | tr -d '\\n'; }\n";
}

// Defines cv_resolve, which sets cv_r to the path with its links followed, even when the last
// parts do not exist yet. It tries the whole path and, on failure, moves the last part to a suffix
// and tries the rest. If the tool fails until only /a is left of /a/new/x, the suffix has grown to
// /new/x and the result is /a/new/x. Returns 1 when nothing can be resolved.
std::string resolveFunction(const RemoteFileDialect &dialect) {
    const std::string canonicaliser =
        dialect.resolver == RemoteFileTools::Resolver::realpath ? "realpath --" : "readlink -f --";
    // The dot printed after a path protects newlines at the end of a name, since command
    // substitution would strip them; cutting two characters then removes the dot and the tool's
    // own newline. A link that does not resolve is followed by its text, taken from the link's
    // folder when relative. The limit of 64 rounds ends a circle of links.
    return "cv_canon() {\n"
           "  cv_r=$(" +
           canonicaliser +
           " \"$1\" 2>/dev/null && printf .) || return 1\n"
           "  cv_r=${cv_r%??}\n"
           "  [ -n \"$cv_r\" ]\n"
           "}\n"
           "cv_resolve() {\n"
           "  cv_rs_p=$1; cv_rs_s=; cv_rs_i=0\n"
           "  while [ \"$cv_rs_i\" -lt 64 ]; do\n"
           "    cv_rs_i=$((cv_rs_i + 1))\n"
           "    if cv_canon \"$cv_rs_p\"; then\n"
           "      [ -z \"$cv_rs_s\" ] || cv_r=${cv_r%/}$cv_rs_s\n"
           "      return 0\n"
           "    fi\n"
           "    if [ -h \"$cv_rs_p\" ]; then\n"
           "      cv_rs_l=$(readlink -- \"$cv_rs_p\" 2>/dev/null && printf .) || return 1\n"
           "      cv_rs_l=${cv_rs_l%??}\n"
           "      case $cv_rs_l in\n"
           "        /*) cv_rs_p=$cv_rs_l ;;\n"
           "        *) cv_rs_p=${cv_rs_p%/*}/$cv_rs_l ;;\n"
           "      esac\n"
           "      continue\n"
           "    fi\n"
           "    case $cv_rs_p in /?*) ;; *) return 1 ;; esac\n"
           "    cv_rs_s=/${cv_rs_p##*/}$cv_rs_s\n"
           "    cv_rs_p=${cv_rs_p%/*}\n"
           "    [ -n \"$cv_rs_p\" ] || cv_rs_p=/\n"
           "  done\n"
           "  return 1\n"
           "}\n";
}

// Defines cv_digest, which leaves the SHA-256 of a file in cv_h. The file comes in through
// standard input, so its name does not appear in the tool's output. On failure it returns 1, and
// the callers then empty cv_h so that the comparison fails.
std::string digestFunction(RemoteFileTools::Digest digest) {
    switch (digest) {
    // The digest comes first on the line, so everything from the first space on is cut.
    case RemoteFileTools::Digest::sha256sum:
        return "cv_digest() { cv_h=$(sha256sum < \"$1\" 2>/dev/null) || return 1; "
               "cv_h=${cv_h%% *}; }\n";
    case RemoteFileTools::Digest::shasum:
        return "cv_digest() { cv_h=$(shasum -a 256 < \"$1\" 2>/dev/null) || return 1; "
               "cv_h=${cv_h%% *}; }\n";
    // openssl puts a label before the digest, so here the text after the last space is kept.
    case RemoteFileTools::Digest::openssl:
        return "cv_digest() { cv_h=$(openssl dgst -sha256 < \"$1\" 2>/dev/null) || return 1; "
               "cv_h=${cv_h##* }; }\n";
    }
    return {};
}

namespace {

// The tail of cv_st both flavours share: the link field and the whole record.
constexpr std::string_view statRecordTail = "  cv_lk=-\n"
                                            "  if [ -h \"$1\" ]; then\n"
                                            "    cv_lk=$(readlink -- \"$1\" 2>/dev/null | cv_b64)\n"
                                            "    [ -n \"$cv_lk\" ] || cv_lk=-\n"
                                            "  fi\n"
                                            "  cv_rec=\"$cv_raw $cv_lk\"\n"
                                            "  return 0\n"
                                            "}\n";

// What to do with the output in cv_o when the tool did not give a record; `dangling` stats a
// dangling link itself and sets cv_raw, or returns 1.
std::string missingOrDenied(std::string_view dangling) {
    // Decides between missing and denied by the tool's message. Where the path is itself a link,
    // the given lines stat the link. Otherwise too many links return 2 with the message in cv_err,
    // and the other two messages return 1. Any different text also returns 2, with a stock
    // sentence in place of an empty one.
    return "    *': No such file or directory'|*': Not a directory'|"
           "*': Too many levels of symbolic links')\n"
           "      if [ -h \"$1\" ]; then\n" +
           std::string(dangling) +
           "      else\n"
           "        case $cv_o in *': Too many levels of symbolic links') "
           "cv_err=$cv_o; return 2 ;; esac\n"
           "        return 1\n"
           "      fi ;;\n"
           "    *) cv_err=${cv_o:-it could not be looked at}; return 2 ;;\n"
           "  esac\n";
}

} // namespace

// Defines three functions with the same names for both tool families. cv_st returns 0 with a
// record, 1 for nothing there and 2 for a denial. cv_post gives the raw records of two files, one
// per line, and cv_attrs prints mode, group, link count and owner in that order. The raw fields
// sit in different places per family, and readFunction picks its positions to match, so a changed
// format needs a change there too.
std::string statFunctions(RemoteFileDialect::Flavour flavour) {
    // find prints the record and tests write permission in one run. Errors go into the same
    // variable, and a record is known by its first characters, "w " or "- ". -L follows links, and
    // a dangling link is asked again with -P, which describes the link itself.
    if (flavour == RemoteFileDialect::Flavour::gnu)
        return "cv_st() {\n"
               "  cv_err=\n"
               "  cv_o=$(find -L \"$1\" -maxdepth 0 \\( -writable -printf w -o -printf - \\) "
               "-printf ' %y %Y %i %s %T@ %m %n %U %G' 2>&1)\n"
               "  case $cv_o in\n"
               "    'w '*|'- '*) cv_raw=$cv_o ;;\n" +
               missingOrDenied("        cv_o=$(find -P \"$1\" -maxdepth 0 -printf "
                               "'- l L %i %s %T@ %m %n %U %G' 2>/dev/null)\n"
                               "        case $cv_o in '- '*) cv_raw=$cv_o ;; *) return 1 ;; "
                               "esac\n") +
               std::string(statRecordTail) +
               "cv_post() { find -L \"$1\" \"$2\" -maxdepth 0 \\( -writable -printf w -o "
               "-printf - \\) -printf ' %y %Y %i %s %T@ %m %n %U %G\\n' 2>/dev/null; }\n"
               "cv_attrs() { find \"$1\" -maxdepth 0 -printf '%m %G %n %U' 2>/dev/null; }\n";
    // The leading o tells a record from an error message. stat does not report whether this
    // account may write, so the shell's -w test supplies the first field. In cv_post the first
    // line is printed even if its stat fails, which keeps the second file's record on the second
    // line.
    return "cv_st() {\n"
           "  cv_err=\n"
           "  cv_o=$(stat -L -f 'o%p %i %z %Fm %Lp %l %u %g' \"$1\" 2>&1)\n"
           "  case $cv_o in\n"
           "    o*) cv_body=$cv_o ;;\n" +
           missingOrDenied("        cv_o=$(stat -f 'o%p %i %z %Fm %Lp %l %u %g' \"$1\" "
                           "2>/dev/null)\n"
                           "        case $cv_o in o*) cv_body=$cv_o ;; *) return 1 ;; esac\n") +
           "  if [ -w \"$1\" ]; then cv_raw=\"w $cv_body\"; else cv_raw=\"- $cv_body\"; fi\n" +
           std::string(statRecordTail) +
           "cv_post() {\n"
           "  printf '%s %s\\n' - \"$(stat -L -f 'o%p %i %z %Fm %Lp %l %u %g' \"$1\" "
           "2>/dev/null)\"\n"
           "  cv_po=$(stat -L -f 'o%p %i %z %Fm %Lp %l %u %g' \"$2\" 2>/dev/null) || return 0\n"
           "  if [ -w \"$2\" ]; then printf '%s %s\\n' w \"$cv_po\"; "
           "else printf '%s %s\\n' - \"$cv_po\"; fi\n"
           "}\n"
           "cv_attrs() { stat -f '%Lp %g %l %u' \"$1\" 2>/dev/null; }\n";
}

std::string_view statLineFunction() {
    // The status has to be read right after cv_st, before another command replaces it. A denial
    // carries its message in base64 so that it stays on one line.
    return "cv_stat() {\n"
           "  cv_st \"$1\"\n"
           "  case $? in\n"
           "    0) printf 'stat\\t%s\\n' \"$cv_rec\" ;;\n"
           "    2) printf 'denied\\t%s\\n' \"$(printf '%s' \"$cv_err\" | cv_b64)\" ;;\n"
           "    *) printf 'none\\n' ;;\n"
           "  esac\n"
           "}\n";
}

// Defines cv_read, which takes a path and a limit. It stats the file, copies its first bytes into
// a buffer, stats buffer and file again, then sends the buffer's length and bytes. The buffer is
// what lets the length go ahead of the bytes. Equal records before and after give "#same";
// otherwise the file changed while it was read and is tried once more. A file over the limit sends
// just its first 8000 bytes: with a limit of 1,000,000, a file of 5,000,000 bytes sends 8000.
std::string readFunction(RemoteFileDialect::Flavour flavour) {
    const bool gnu = flavour == RemoteFileDialect::Flavour::gnu;
    // Positions of the fields once a cv_raw record is split into words, following the formats in
    // statFunctions. Where a default is wanted the dollar sign is dropped, so "$5" becomes
    // "${5:--}", which yields a dash if the field is absent.
    const std::string size = gnu ? "$5" : "$4";
    const std::string inode = gnu ? "$4" : "$3";
    // The buffer is made where the script's own names allow: the runtime folder first, the
    // temporary folder when that cannot take it.
    return "cv_buffer() {\n"
           "  for cv_x in ${CV_X:+\"$CV_X\"} \"$CV_T\"; do\n"
           "    (set -C; umask 077; : > \"$cv_x\") 2>/dev/null && return 0\n"
           "  done\n"
           "  cv_x=; return 1\n"
           "}\n"
           // Copies the file's first bytes into the buffer; what went wrong is in cv_he.
           "cv_copy() { cv_he=$({ head -c \"$cv_want\" < \"$cv_rp\"; } 2>&1 > \"$cv_x\"); }\n"
           "cv_read() {\n"
           "  cv_rp=$1; cv_rl=$2; cv_try=0; cv_x=\n"
           "  while :; do\n"
           "    cv_try=$((cv_try + 1))\n"
           "    cv_st \"$cv_rp\"; cv_rc=$?\n"
           "    if [ \"$cv_rc\" -eq 2 ]; then printf '#denied\\t%s\\n' \"$(printf '%s' "
           "\"$cv_err\" | cv_b64)\"; return 0; fi\n"
           "    if [ \"$cv_rc\" -ne 0 ]; then printf '#none\\n'; return 0; fi\n"
           "    cv_pre=$cv_raw\n"
           "    printf '#stat\\t%s\\n' \"$cv_rec\"\n"
           "    [ -f \"$cv_rp\" ] || { printf '#notregular\\n'; return 0; }\n"
           "    [ -r \"$cv_rp\" ] || { printf '#denied\\n'; return 0; }\n"
           "    set -f; set -- $cv_pre; set +f\n"
           "    if [ \"" +
           size +
           "\" -gt \"$cv_rl\" ]; then cv_want=8000; else cv_want=$cv_rl; fi\n"
           "    [ -n \"$cv_x\" ] || cv_buffer || { printf '#nobuffer\\n'; return 0; }\n"
           "    cv_lost=\n"
           "    cv_copy\n"
           // The runtime folder may go while the file is read through it.
           "    [ -f \"$cv_x\" ] || { cv_buffer && cv_copy; } || cv_lost=1\n"
           // A disk that fills up cuts the copy short: that is said, not a file read in part.
           "    case $cv_he in *'No space left on device'*) printf '#full\\t%s\\n' \"$(printf "
           "'%s' \"${cv_x%/*}\" | cv_b64)\"; return 0 ;; esac\n"
           "    [ -z \"$cv_lost\" ] || { printf '#nobuffer\\n'; return 0; }\n"
           "    cv_two=$(cv_post \"$cv_x\" \"$cv_rp\")\n"
           "    case $cv_two in *\"$cv_nl\"*) cv_post=${cv_two#*\"$cv_nl\"} ;; *) cv_post= ;; "
           "esac\n"
           "    set -f; set -- ${cv_two%%\"$cv_nl\"*}; set +f\n"
           "    cv_n=" +
           size +
           "\n"
           "    case $cv_n in ''|*[!0-9]*) cv_n=0; true > \"$cv_x\" ;; esac\n"
           "    set -f; set -- $cv_post; set +f\n"
           "    printf '#fetch\\t-\\t0\\t%s\\n' \"$cv_n\"\n"
           "    cat -- \"$cv_x\"\n"
           "    printf '#post\\t-\\t%s\\t%s\\n' \"${" +
           inode.substr(1) + ":--}\" \"${" + size.substr(1) +
           ":--}\"\n"
           "    if [ \"$cv_post\" = \"$cv_pre\" ]; then printf '#same\\n'; return 0; fi\n"
           "    if [ \"$cv_want\" -eq 8000 ] && [ \"${" +
           size.substr(1) +
           ":-0}\" -gt \"$cv_rl\" ]; then printf '#capped\\n'; return 0; fi\n"
           "    printf '#changed\\n'\n"
           "    [ \"$cv_try\" -lt 2 ] || return 0\n"
           "  done\n"
           "}\n";
}

// Gives a shell case pattern that matches the text itself, with characters such as * quoted. When
// case is folded, each ASCII letter becomes a pair in brackets, so "/Ab1" turns into a quoted
// slash, [aA][bB] and a quoted 1.
std::string patternLiteral(std::string_view text, bool foldingCase) {
    if (!foldingCase)
        return q(text);
    std::string result;
    std::string run;
    // Quotes the characters gathered since the last letter. Brackets work in a pattern only
    // outside quotes, so each run has to be closed before a pair is added.
    const auto flush = [&] {
        if (!run.empty())
            result += q(run);
        run.clear();
    };
    for (const char c : text) {
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        if (!upper && !lower) {
            run += c;
            continue;
        }
        flush();
        const char low = upper ? static_cast<char>(c - 'A' + 'a') : c;
        const char high = lower ? static_cast<char>(c - 'a' + 'A') : c;
        result += {'[', low, high, ']'};
    }
    // Adds what followed the last letter.
    flush();
    return result;
}

// Gives two patterns for each root, the folder itself and anything below it. "/srv/data/" protects
// /srv/data and /srv/data/x but not /srv/database. In a case pattern * also matches slashes, so
// all depths are covered. Roots that are not absolute are skipped.
std::string protectedPatterns(const std::vector<std::string> &roots, bool foldingCase) {
    std::vector<std::string> patterns;
    for (std::string root : roots) {
        if (!root.starts_with('/'))
            continue;
        if (root == "/") {
            patterns.push_back("/*");
            continue;
        }
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        const std::string lit = patternLiteral(root, foldingCase);
        patterns.push_back(lit);
        patterns.push_back(lit + "/*");
    }
    // A case branch needs some pattern to be valid shell. This one starts with a backslash, so it
    // cannot match a path that starts with a slash.
    if (patterns.empty())
        return "'\\nnothing protected'";
    return fmt::format("{}", fmt::join(patterns, "|"));
}

// Refuses an entry that lies in a protected folder and also one that holds such a folder, since
// moving or deleting it would take the folder along. Leaves the resolved path in cv_f, and in cv_h
// the same path in lower case where case does not count. move and remove go on to use these
// variables, so this text has to come before their own steps.
std::string entryChecks(std::string_view path, const std::vector<std::string> &protectedRoots,
                        const RemoteFileDialect &dialect) {
    const bool folding = !dialect.isCaseSensitive;
    // Just the parent is resolved and the last name is joined on as given, so a link is treated as
    // the entry and not what it points to.
    std::string text = "cv_resolve " + q(parentOf(path)) +
                       " || { printf 'denied\\t\\n'; exit 0; }\n"
                       "cv_f=${cv_r%/}/" +
                       q(nameOf(path)) +
                       "\n"
                       "case $cv_f in */../*|*/./*) printf 'denied\\t\\n'; exit 0 ;; esac\n"
                       "case $cv_f in " +
                       protectedPatterns(protectedRoots, folding) +
                       ") printf 'protected\\n'; exit 0 ;; esac\n";
    text +=
        folding ? "cv_h=$(printf '%s' \"$cv_f\" | tr '[:upper:]' '[:lower:]')\n" : "cv_h=$cv_f\n";
    text += "cv_held() {\n"
            "  cv_resolve \"$1\" || cv_r=$1\n"
            "  cv_r=${cv_r%/}\n"
            "  cv_r=$(printf '%s' \"$cv_r\"" +
            lowerCaseCommand(dialect) +
            ")\n"
            "  case \"$cv_r/\" in \"$cv_h\"/*) return 0 ;; esac\n"
            "  return 1\n"
            "}\n";
    // The home and Corvane's folder are added for this test alone. Entries inside them may still
    // be changed, but not the folders themselves or anything above them.
    std::vector<std::string> held = protectedRoots;
    if (dialect.home)
        held.push_back(*dialect.home);
    if (dialect.corvaneFolder)
        held.push_back(*dialect.corvaneFolder);
    for (const auto &folder : held)
        if (folder.starts_with('/'))
            text += "cv_held " + q(folder) + " && { printf 'protected\\n'; exit 0; }\n";
    return text;
}

RemoteFileRequest<std::optional<FileStat>> stat(const std::string &path,
                                                const RemoteFileDialect &dialect) {
    checkAbsolute(path);
    // The closing "end" line shows that the answer arrived whole.
    std::string body = withStatFunctions(dialect) + "cv_stat " + q(path) + "\nprintf 'end\\n'\n";
    return {fileScript(std::move(body)), lookTimeout, 64 * 1024, std::nullopt,
            [dialect](const RemoteRunResult &result) { return parseStat(result.output, dialect); }};
}

// Gives the stat line and, for a regular file that can be read, its first 8000 bytes in base64.
// That is at most 10,668 characters plus line breaks, well within the output limit.
RemoteFileRequest<std::optional<FilePeek>> peek(const std::string &path,
                                                const RemoteFileDialect &dialect) {
    checkAbsolute(path);
    // The line with "#" closes the head, as that character does not occur in base64.
    std::string body = withStatFunctions(dialect) + "cv_p=" + q(path) +
                       "\n"
                       "cv_stat \"$cv_p\"\n"
                       "if [ -f \"$cv_p\" ] && [ -r \"$cv_p\" ]; then\n"
                       "  printf 'head\\n'\n"
                       "  head -c 8000 < \"$cv_p\" 2>/dev/null | base64\n"
                       "  printf '#\\n'\n"
                       "fi\n"
                       "printf 'end\\n'\n";
    return {fileScript(std::move(body)), lookTimeout, 128 * 1024, std::nullopt,
            [dialect](const RemoteRunResult &result) { return parsePeek(result.output, dialect); }};
}

RemoteFileRequest<std::string> resolve(const std::string &path, const RemoteFileDialect &dialect) {
    checkAbsolute(path);
    // The path ends in a NUL, not a newline, because a file name may contain newlines.
    std::string body = std::string(prelude()) + resolveFunction(dialect) + "if cv_resolve " +
                       q(path) +
                       "; then printf 'resolved\\n%s\\000' \"$cv_r\"; "
                       "else printf 'unresolved\\n'; fi\n";
    return {fileScript(std::move(body)), lookTimeout, 64 * 1024, std::nullopt,
            [](const RemoteRunResult &result) { return parseResolve(result.output); }};
}

namespace {

std::string readBufferPath(const std::string &runtimeFolder, const std::string &token) {
    // Sixteen characters of the token keep the buffers of different scripts apart.
    return runtimeFolder + "/fetch." + token.substr(0, 16) + ".read.part";
}

// The two files a read may keep the bytes it sends in, both named for this script alone: one in
// the runtime folder, whose leftovers the connect removes, and one in the account's temporary
// folder, which takes over while the runtime folder is gone (or was never made), so that a read
// needs no folder of Corvane's. `removedToo` goes with them when the script ends.
std::string readBuffers(const std::optional<std::string> &runtimeFolder, const std::string &token,
                        std::string_view removedToo = {}) {
    // Without a runtime folder CV_X is empty and drops out of the commands that use it. A TMPDIR
    // that is not an absolute path is passed over for /tmp.
    std::string text =
        "CV_X=" + (runtimeFolder ? q(readBufferPath(*runtimeFolder, token)) : std::string()) +
        "\n"
        "case $TMPDIR in /*) CV_T=${TMPDIR%/} ;; *) CV_T=/tmp ;; esac\n"
        "CV_T=$CV_T/corvane-read." +
        token.substr(0, 16) + ".part\n";
    // The traps are in single quotes, so the variables are expanded when a trap runs and not when
    // it is set. removedToo is joined directly to the next word and has to end with a space. The
    // signal trap must exit by itself, or the script would carry on after the signal.
    const std::string removing =
        "rm -f -- " + std::string(removedToo) + "${CV_X:+\"$CV_X\"} \"$CV_T\"";
    return text + "trap '" + removing + "' EXIT\ntrap '" + removing +
           "; exit 1' HUP INT TERM PIPE\n";
}

// cv_read sends 8000 bytes of a file over the limit, so a limit of 100 is raised to 8000 and that
// piece fits within it.
std::int64_t readLimit(std::int64_t limit) {
    return std::max<std::int64_t>(limit, 8000);
}

// Both grow by 2 s for each whole part of the bytes that may cross the link.
std::chrono::nanoseconds readTimeout(std::int64_t L) {
    // A limit of 1,048,576 bytes holds two whole parts and gives 24 s.
    return 20s + 2s * (L / (512 * 1024));
}

// Content grows by a third in base64, and the current file may be sent back twice. For 3,145,728
// bytes of content and a limit of 1,048,576, the sum is 6,291,456 bytes, or six parts, which gives
// 32 s.
std::chrono::nanoseconds saveTimeout(std::int64_t contentBytes, std::int64_t L) {
    return 20s + 2s * ((4 * contentBytes / 3 + 2 * L) / (1024 * 1024));
}

} // namespace

RemoteFileRequest<std::optional<FileReading>> read(const std::string &path, std::int64_t limit,
                                                   const RemoteFileDialect &dialect) {
    checkAbsolute(path);
    const std::int64_t L = readLimit(limit);
    // The "#end" record is printed inside the compressed stream, so it shows that the stream is
    // whole. The buffers and their traps are set up before cv_read, which makes its buffer under
    // those names.
    std::string body = withStatFunctions(dialect) + readFunction(dialect.flavour) +
                       readBuffers(dialect.runtimeFolder, RemoteToken::make("")) + "{ cv_read " +
                       q(path) + " " + std::to_string(L) + "; printf '#end\\n'; } | gzip -1\n";
    // Twice the file for the second try, and room for the records around it.
    return {fileScript(std::move(body)), readTimeout(L), 2 * L + 1024 * 1024, std::nullopt,
            [L, dialect](const RemoteRunResult &result) { return parseRead(result, L, dialect); }};
}

namespace {

// Carries mode and group over one by one when cp cannot copy the attributes. Errors are ignored
// here because save compares the result afterwards. An access list on the target sets cv_acl.
std::string attributeFallback(const RemoteFileDialect &dialect) {
    std::string text = "  chmod \"$cv_m\" \"$cv_s\" 2>/dev/null; chgrp \"$cv_g\" \"$cv_s\" "
                       "2>/dev/null\n";
    // On macOS this ls lists extended attributes on lines that start with a tab and access entries
    // on lines that start with a space and a number. An attribute line of the target that the
    // staging file lacks is noted as lost. IFS is a newline during the loop so that lines stay
    // whole, and it is put back afterwards.
    if (dialect.system.kind == RemoteConnectReport::System::Kind::darwin)
        return text +
               "  cv_la=$(ls -ld@eq -- \"$cv_t\" 2>/dev/null); cv_lb=$(ls -ld@eq -- \"$cv_s\" "
               "2>/dev/null)\n"
               "  case $cv_la in *\"$cv_nl\"' '[0-9]*) cv_acl=1 ;; esac\n"
               "  case $cv_la in *\"$cv_nl\"*) cv_rest=${cv_la#*\"$cv_nl\"} ;; *) cv_rest= ;; "
               "esac\n"
               "  cv_ifs=$IFS; IFS=$cv_nl; set -f\n"
               "  for cv_line in $cv_rest; do\n"
               "    case $cv_line in \"$cv_tab\"*)\n"
               "      case \"$cv_nl$cv_lb$cv_nl\" in *\"$cv_nl$cv_line$cv_nl\"*) ;;\n"
               "        *) cv_lost=\"$cv_lost attributes\"; break ;; esac ;;\n"
               "    esac\n"
               "  done\n"
               "  IFS=$cv_ifs; set +f\n";
    // A plus sign after the ten characters of the mode column, as in -rw-r--r--+, marks an access
    // list.
    return text + "  cv_la=$(ls -ldq -- \"$cv_t\" 2>/dev/null)\n"
                  "  case ${cv_la%% *} in ??????????+*) cv_acl=1 ;; esac\n";
}

std::string attributeCopy(const RemoteFileDialect &dialect) {
    if (!dialect.copiesAttributes)
        return attributeFallback(dialect);
    // cp copies the attributes without the contents and leaves out the times. The fallback runs if
    // cp fails.
    return "  if ! cp --attributes-only --preserve=all --no-preserve=timestamps -- \"$cv_t\" "
           "\"$cv_s\" 2>/dev/null; then\n" +
           attributeFallback(dialect) + "  fi\n";
}

} // namespace

// Writes the new content to a staging file in the target's folder, gives it the target's
// attributes and checks its digest. The target is then compared with what the caller expects, and
// the staging file is renamed over it. Up to the rename the target is untouched, so an early exit
// leaves the old content. The order matters: the comparison stands close before the rename to keep
// the time for another change short.
RemoteFileRequest<SaveOutcome> save(const Bytes &data, const std::string &path,
                                    const SaveRequestOptions &options,
                                    const std::vector<std::string> &protectedRoots,
                                    const RemoteFileDialect &dialect) {
    checkPlain(path);
    // The digest and base64 settings are dereferenced below without another test, which relies on
    // this check.
    if (const auto reason = dialect.readOnlyReason())
        throw ProjectFileError::readOnlyFileSystem(*reason);
    const std::string token = RemoteToken::make("");
    const std::string stagingName = ".corvane-save-" + token + ".part";
    const auto digestOf = [](const Bytes &bytes) {
        return sha256Hex(
            std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    };
    // "none" is never equal to a hexadecimal digest. A caller that expects no file therefore gets
    // "changed" when one exists.
    const std::string expected = options.expected ? digestOf(*options.expected) : "none";
    const std::string fresh = digestOf(data);
    const std::int64_t L = readLimit(options.currentLimit);
    const auto content = RemoteScript::hereDocument(base64Lines(data));
    // The word "denied" is followed by base64 in these answers, so this fixed message is encoded
    // as well.
    const std::string missingFolder =
        bytes::base64Encode(std::string_view("No such file or directory"));
    const std::string rename = dialect.moveRefusesFolders ? "mv -fT" : "mv -f";

    std::string body = withStatFunctions(dialect) + resolveFunction(dialect) +
                       digestFunction(*dialect.digest) + readFunction(dialect.flavour);
    // The whole path is resolved here, not just its parent, so saving through a link changes the
    // file it leads to and the link stays.
    body += "cv_resolve " + q(path) + " || { printf 'gone\\n'; exit 0; }\n";
    // For a target such as /a the folder part comes out empty and is set to "/".
    body += "cv_t=$cv_r\n"
            "cv_d=${cv_t%/*}; [ -n \"$cv_d\" ] || cv_d=/\n";
    body += "case $cv_t in " + protectedPatterns(protectedRoots, !dialect.isCaseSensitive) +
            ") printf 'protected\\n'; exit 0 ;; esac\n";
    body += "if [ ! -d \"$cv_d\" ]; then " +
            (options.expected ? std::string("printf 'gone\\n'")
                              : "printf 'denied\\t%s\\n' " + q(missingFolder)) +
            "; exit 0; fi\n";
    // cv_s and the traps are set before the staging file is made, so an exit from then on removes
    // it.
    body += "cv_s=${cv_d%/}/" + q(stagingName) + "\n" +
            readBuffers(dialect.runtimeFolder, token, "\"$cv_s\" ");
    // A write that fails part way (a full disk, a quota) says why in its own words, on its
    // first line; the staging file it leaves is removed on the way out and the target stays
    // as it was.
    body += "cv_e=$( (set -C; umask 077; exec base64 " + q(*dialect.base64Decode) +
            " > \"$cv_s\") 2>&1 " + content.redirection + "\n" + content.lines +
            ") || { [ ! -f \"$cv_s\" ] || { cv_e=${cv_e%%\"$cv_nl\"*}; " + std::string(denyCvE) +
            "; }; }\n";
    // Tries to create an empty file under the same name. If that works, the folder was not the
    // obstacle and the answer is "corrupt"; if it fails, the shell's message becomes the denial.
    body += "if [ ! -f \"$cv_s\" ]; then\n"
            "  if cv_e=$( (set -C; true > \"$cv_s\") 2>&1 ); then rm -f -- \"$cv_s\"; "
            "printf 'corrupt\\n'; exit 0; fi\n  " +
            std::string(denyCvE) + "\nfi\n";
    // An existing target passes its mode and group to the staging file, which is then read back.
    // If the modes differ but their last three digits agree, as with 4755 and 755, the loss is
    // noted and the save goes on; 644 against 600 ends it. A new file gets the mode the umask
    // would give, so 022 makes 0666 into 644.
    body += "cv_lost=; cv_acl=; cv_k=1\n"
            "if [ -e \"$cv_t\" ]; then\n"
            "  [ -f \"$cv_t\" ] || { printf 'notregular\\n'; exit 0; }\n"
            "  set -f; set -- $(cv_attrs \"$cv_t\"); set +f\n"
            "  [ $# -eq 4 ] || { printf 'gone\\n'; exit 0; }\n"
            "  cv_m=$1; cv_g=$2; cv_k=$3; cv_u=$4\n" +
            attributeCopy(dialect) +
            "  set -f; set -- $(cv_attrs \"$cv_s\"); set +f\n"
            "  if [ \"$1\" != \"$cv_m\" ]; then\n"
            "    if [ \"${1#\"${1%???}\"}\" = \"${cv_m#\"${cv_m%???}\"}\" ]; then "
            "cv_lost=\"$cv_lost attributes\"; else printf 'corrupt\\n'; exit 0; fi\n"
            "  fi\n"
            "  [ \"$2\" = \"$cv_g\" ] || cv_lost=\"$cv_lost group\"\n"
            "  [ \"$4\" = \"$cv_u\" ] || cv_lost=\"$cv_lost attributes\"\n"
            "else\n"
            "  cv_m=$(printf '%o' $((0666 & ~0$(umask))))\n"
            "  chmod \"$cv_m\" \"$cv_s\" 2>/dev/null\n"
            "  set -f; set -- $(cv_attrs \"$cv_s\"); set +f\n"
            "  [ \"$1\" = \"$cv_m\" ] || { printf 'corrupt\\n'; exit 0; }\n"
            "fi\n";
    // Checks the staging file as it lies on the disk. An empty cv_h after a failed digest cannot
    // equal the expected value.
    body += "cv_digest \"$cv_s\" || cv_h=\n"
            "[ \"$cv_h\" = " +
            fresh + " ] || { printf 'corrupt\\n'; exit 0; }\n";
    // When the target holds something else, the current content is sent back after the word
    // "changed", so the caller has it without a second request. That word itself is not
    // compressed, but what follows it is.
    body += "if [ -e \"$cv_t\" ]; then\n"
            "  cv_digest \"$cv_t\" || cv_h=\n"
            "  if [ \"$cv_h\" != " +
            expected +
            " ]; then\n"
            "    printf 'changed\\n'\n"
            "    { cv_read \"$cv_t\" " +
            std::to_string(L) +
            "; printf '#end\\n'; } | gzip -1\n"
            "    exit 0\n"
            "  fi\n";
    // A rename gives the name a new file, and other hard links would keep the old content. The
    // caller must agree to that split.
    if (!options.splittingHardLinks)
        body += "  if [ \"$cv_k\" -gt 1 ]; then printf 'hardlink\\t%s\\n' \"$cv_k\"; exit 0; fi\n";
    // The staging file does not carry the access list at this point, so the loss is either
    // recorded or stops the save, as the caller chose.
    body += options.droppingAccessList ? "  [ -z \"$cv_acl\" ] || cv_lost=\"$cv_lost attributes\"\n"
                                       : "  [ -z \"$cv_acl\" ] || { printf 'acl\\n'; exit 0; }\n";
    // Closes the test for an existing target. If the caller expected a file and there is none, it
    // was removed in the meantime and is not made again.
    body += options.expected ? "else\n  printf 'gone\\n'; exit 0\nfi\n" : "fi\n";
    // A folder at the target is refused, since mv without -T would put the file inside it. The
    // rename stays within one folder, so a reader sees either the old file or the new one, never a
    // part. Afterwards the staging name is free and the exit trap finds nothing there to remove.
    body += "[ -d \"$cv_t\" ] && { printf 'notregular\\n'; exit 0; }\n"
            "{ [ -f \"$cv_s\" ] && [ ! -h \"$cv_s\" ]; } || { printf 'corrupt\\n'; exit 0; }\n"
            "cv_e=$(" +
            rename + " -- \"$cv_s\" \"$cv_t\" 2>&1) || " + std::string(denyCvE) +
            "\n"
            "printf 'saved\\t%s\\n' \"$cv_lost\"\n"
            "cv_stat \"$cv_t\"\n"
            "printf 'end\\n'\n";

    const auto stagingPath = dropOneTrailingSlash(parentOf(path));
    // The root becomes an empty string here so that the joined path starts with one slash and not
    // two.
    RemoteStagingFile staging{(stagingPath == "/" ? "" : stagingPath) + "/" + stagingName, path};
    const auto timeout = saveTimeout(static_cast<std::int64_t>(data.size()), L);
    return {fileScript(std::move(body)), timeout, 2 * L + 1024 * 1024, staging,
            [L, dialect](const RemoteRunResult &result) { return parseSave(result, L, dialect); }};
}

// Makes an empty file or a folder, along with any missing parents, and answers with its stat. An
// entry that is already there is reported and left as it is.
RemoteFileRequest<FileStat> create(const std::string &path, bool folder,
                                   const std::vector<std::string> &protectedRoots,
                                   const RemoteFileDialect &dialect) {
    checkPlain(path);
    std::string body = withStatFunctions(dialect) + resolveFunction(dialect);
    body += "cv_resolve " + q(parentOf(path)) +
            " || { printf 'denied\\t\\n'; exit 0; }\n"
            "cv_f=${cv_r%/}/" +
            q(nameOf(path)) +
            "\n"
            "case $cv_f in */../*|*/./*) printf 'denied\\t\\n'; exit 0 ;; esac\n"
            "case $cv_f in " +
            protectedPatterns(protectedRoots, !dialect.isCaseSensitive) +
            ") printf 'protected\\n'; exit 0 ;; esac\n"
            "if [ -e \"$cv_f\" ] || [ -h \"$cv_f\" ]; then printf 'exists\\n'; exit 0; fi\n"
            "cv_e=$(mkdir -p -- \"${cv_f%/*}/\" 2>&1) || " +
            std::string(denyCvE) + "\n";
    // Both commands fail if the name is taken: mkdir because -p is left out, and the file because
    // of set -C. An entry made by someone else since the first test is thus not overwritten.
    body +=
        folder ? "cv_e=$(mkdir -- \"$cv_f\" 2>&1)" : "cv_e=$( (set -C; true > \"$cv_f\") 2>&1 )";
    // Looks again after a failure, so an entry that appeared in between is reported as existing
    // and not as a denial.
    body += " || {\n"
            "  if [ -e \"$cv_f\" ] || [ -h \"$cv_f\" ]; then printf 'exists\\n'; exit 0; fi\n  " +
            std::string(denyCvE) + "\n}\n";
    // Confirms that the entry is of the kind asked for and not a link.
    body += folder ? "{ [ -d \"$cv_f\" ] && [ ! -h \"$cv_f\" ]; }"
                   : "{ [ -f \"$cv_f\" ] && [ ! -h \"$cv_f\" ]; }";
    body += " || { printf 'exists\\n'; exit 0; }\n"
            "printf 'created\\n'\n"
            "cv_stat \"$cv_f\"\n"
            "printf 'end\\n'\n";
    return {
        fileScript(std::move(body)), lookTimeout, 64 * 1024, std::nullopt,
        [dialect](const RemoteRunResult &result) { return parseCreate(result.output, dialect); }};
}

namespace {

// -e is false for a dangling link, so -h is needed to count it as an entry.
constexpr std::string_view somethingAt = "{ [ -e \"$cv_f\" ] || [ -h \"$cv_f\" ]; }";
constexpr std::string_view somethingAtTarget = "{ [ -e \"$cv_t\" ] || [ -h \"$cv_t\" ]; }";
// Each path ends in a NUL, so the reader can split the two even if a name holds a newline.
constexpr std::string_view renamedAnswer = "printf 'renamed\\n%s\\000%s\\000' \"$cv_f\" \"$cv_t\"";

// Prints device and inode number without following links. Two names with the same pair lead to the
// same entry.
std::string identityFunction(const RemoteFileDialect &dialect) {
    return dialect.flavour == RemoteFileDialect::Flavour::bsd
               ? "cv_id() { stat -f '%d:%i' -- \"$1\" 2>/dev/null; }\n"
               : "cv_id() { find -P -- \"$1\" -maxdepth 0 -printf '%D:%i' 2>/dev/null; }\n";
}

// Compares last names alone, so "/a/Readme" and "/b/README" give true; the script itself checks
// that the folders are the same. Equal names give false.
bool differsOnlyByCase(const std::string &from, const std::string &to) {
    const auto lower = [](std::string text) {
        for (char &c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    const auto a = nameOf(from);
    const auto b = nameOf(to);
    return a != b && lower(a) == lower(b);
}

} // namespace

RemoteFileRequest<std::vector<std::string>> move(const std::string &from, const std::string &to,
                                                 const std::vector<std::string> &protectedRoots,
                                                 const RemoteFileDialect &dialect) {
    checkPlain(from);
    checkPlain(to);
    const bool folding = !dialect.isCaseSensitive;
    std::string body = std::string(prelude()) + resolveFunction(dialect) +
                       identityFunction(dialect) + entryChecks(from, protectedRoots, dialect);
    body += "cv_resolve " + q(parentOf(to)) +
            " || { printf 'denied\\t\\n'; exit 0; }\n"
            "cv_t=${cv_r%/}/" +
            q(nameOf(to)) +
            "\n"
            "case $cv_t in */../*|*/./*) printf 'denied\\t\\n'; exit 0 ;; esac\n"
            "case $cv_t in " +
            protectedPatterns(protectedRoots, folding) +
            ") printf 'protected\\n'; exit 0 ;; esac\n"
            "" +
            std::string(somethingAt) +
            " || { printf 'none\\n'; exit 0; }\n"
            "if [ \"$cv_f\" = \"$cv_t\" ]; then " +
            std::string(renamedAnswer) +
            "; exit 0; fi\n"
            "[ -d \"${cv_t%/*}/\" ] || { printf 'nofolder\\n'; exit 0; }\n"
            "cv_u=$(printf '%s' \"$cv_t\"" +
            lowerCaseCommand(dialect) +
            ")\n"
            "case $cv_u in \"$cv_h\"/*) printf 'inside\\n'; exit 0 ;; esac\n"
            "cv_same=\n";
    // Where case does not count, renaming "a" to "A" finds the old entry under the new name. The
    // same folder and the same identity show that it is one entry, and cv_same lets the rename go
    // on.
    if (folding && differsOnlyByCase(from, to))
        body += "if " + std::string(somethingAtTarget) +
                "; then\n"
                "  if [ \"${cv_f%/*}\" = \"${cv_t%/*}\" ] && "
                "[ \"$(cv_id \"$cv_f\")\" = \"$(cv_id \"$cv_t\")\" ]; then cv_same=1; "
                "else printf 'exists\\n'; exit 0; fi\n"
                "fi\n";
    else
        body += "if " + std::string(somethingAtTarget) + "; then printf 'exists\\n'; exit 0; fi\n";
    // A change of case needs -f, as -n would see the target as taken. With -n, mv may skip the
    // move and still report success, so the script looks whether the source is still there. That
    // look is left out for a change of case, where the old name still finds the entry, and mv's
    // status in cv_s decides.
    body += "if [ -n \"$cv_same\" ]; then cv_e=$(mv -f -- \"$cv_f\" \"$cv_t\" 2>&1)\n"
            "else cv_e=$(mv -n " +
            std::string(dialect.moveRefusesFolders ? "-T " : "") +
            "-- \"$cv_f\" \"$cv_t\" 2>&1); fi\n"
            "cv_s=$?\n"
            "if [ -z \"$cv_same\" ] && " +
            std::string(somethingAt) +
            "; then\n"
            "  if " +
            std::string(somethingAtTarget) + "; then printf 'exists\\n'; exit 0; fi\n  " +
            std::string(denyCvE) +
            "\n"
            "fi\n"
            "[ \"$cv_s\" -eq 0 ] || " +
            std::string(denyCvE) + "\n" + std::string(renamedAnswer) + "\n";
    return {fileScript(std::move(body)), treeTimeout, 64 * 1024, std::nullopt,
            [](const RemoteRunResult &result) {
                return changedPaths(result.output, "renamed", 2, "move");
            }};
}

RemoteFileRequest<std::vector<std::string>> remove(const std::string &path,
                                                   const std::vector<std::string> &protectedRoots,
                                                   const RemoteFileDialect &dialect) {
    checkPlain(path);
    std::string body = std::string(prelude()) + resolveFunction(dialect) +
                       entryChecks(path, protectedRoots, dialect);
    // What is left at the path decides, not the status of rm. rm's error text is kept for the case
    // that something remains. A link is removed as a link, and what it leads to stays.
    body += std::string(somethingAt) +
            " || { printf 'none\\n'; exit 0; }\n"
            "cv_e=$(rm -rf -- \"$cv_f\" 2>&1)\n"
            "if " +
            std::string(somethingAt) + "; then " + std::string(denyCvE) +
            "; fi\n"
            "printf 'removed\\n%s\\000' \"$cv_f\"\n";
    return {fileScript(std::move(body)), treeTimeout, 64 * 1024, std::nullopt,
            [](const RemoteRunResult &result) {
                return changedPaths(result.output, "removed", 1, "removal");
            }};
}

namespace {

// Forms the path the same way as entryChecks, with a resolved parent and the name as given, and
// puts it in the named variable. A parent that cannot be resolved gives "unknown".
std::string landedPath(std::string_view variable, const std::string &path) {
    return "cv_resolve " + q(parentOf(path)) + " || { printf 'unknown\\n'; exit 0; }\n" +
           std::string(variable) + "=${cv_r%/}/" + q(nameOf(path)) + "\n";
}

} // namespace

// Looks whether a move took place: the source must be gone and something must stand at the target.
// The answer has the same form as that of move, so one reader serves both.
RemoteFileRequest<std::vector<std::string>>
moveLanded(const std::string &from, const std::string &to, const RemoteFileDialect &dialect) {
    checkPlain(from);
    checkPlain(to);
    std::string body = std::string(prelude()) + resolveFunction(dialect) +
                       landedPath("cv_f", from) + landedPath("cv_t", to) + "if ! " +
                       std::string(somethingAt) + " && " + std::string(somethingAtTarget) +
                       "; then " + std::string(renamedAnswer) + "; else printf 'unknown\\n'; fi\n";
    return {fileScript(std::move(body)), lookTimeout, 64 * 1024, std::nullopt,
            [](const RemoteRunResult &result) {
                return changedPaths(result.output, "renamed", 2, "move");
            }};
}

// Finding nothing at the path counts as removed, in the same form as the answer of remove. An
// entry that is still there gives "unknown".
RemoteFileRequest<std::vector<std::string>> removeLanded(const std::string &path,
                                                         const RemoteFileDialect &dialect) {
    checkPlain(path);
    std::string body = std::string(prelude()) + resolveFunction(dialect) +
                       landedPath("cv_f", path) + "if ! " + std::string(somethingAt) +
                       "; then printf 'removed\\n%s\\000' \"$cv_f\"; "
                       "else printf 'unknown\\n'; fi\n";
    return {fileScript(std::move(body)), lookTimeout, 64 * 1024, std::nullopt,
            [](const RemoteRunResult &result) {
                return changedPaths(result.output, "removed", 1, "removal");
            }};
}

} // namespace corvane::core::RemoteFileScripts
