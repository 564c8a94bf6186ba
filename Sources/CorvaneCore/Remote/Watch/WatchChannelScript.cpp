/*
 * Builds the shell text that a machine runs to report its agents, their files and its watched
 * folders. The constructor checks the parameters, then joins assignments, generated functions, the
 * fixed body and the launcher in that order, because the launcher starts the program and needs
 * everything before it defined. File patterns are gathered by folder and become find clauses,
 * whose folder paths are escaped for find first and quoted for the shell second. The choice of
 * commands depends on whether find is GNU's and on the kind of stat. The file listings print the
 * same fields in the same order, since one reducer reads them all.
 */
#include "CorvaneCore/Remote/Watch/WatchChannelScript.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <set>

namespace corvane::core {

namespace {

using RemoteQuoting::singleQuoted;
using Stat = RemoteConnectReport::StatDialect;

constexpr std::string_view absentCodexFolder = "/nonexistent/corvane-no-codex";

// A count of zero or less gives an empty string, which transcriptOf relies on for a depth of 1.
std::string repeated(std::string_view text, std::int64_t times) {
    std::string result;
    for (std::int64_t index = 0; index < times; ++index) {
        result += text;
    }
    return result;
}

// Splits a path at its slashes and drops empty parts, so "/a//b/" gives "a" and "b". Comparing
// whole parts keeps "/r/ab" from being taken for a folder inside "/r/a".
std::vector<std::string> pieces(std::string_view path) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            slash = path.size();
        }
        if (slash > start) {
            result.emplace_back(path.substr(start, slash - start));
        }
        // When no slash is left this moves start past the end of the path, which is what ends the
        // loop.
        start = slash + 1;
    }
    return result;
}

// The patterns that share one directory, so that find walks that directory once for all of them.
struct PatternGroup {
    std::string directory;
    std::vector<std::pair<std::int64_t, std::string>> patterns;
    // The largest depth among the patterns. It sets where find stops descending.
    std::int64_t depth = 0;
    std::string prefix;
    // The unescaped parts of the directory, compared by isNested.
    std::vector<std::string> components;
};

// Groups keep the order in which their directories first appear. The prefix is worked out in a
// second pass, once per group, while depth grows as patterns are added.
std::vector<PatternGroup> patternGroups(const std::vector<RemoteWatchPattern> &patterns) {
    std::vector<PatternGroup> groups;
    for (const RemoteWatchPattern &pattern : patterns) {
        const std::string directory = pattern.directory();
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const PatternGroup &g) { return g.directory == directory; });
        if (group == groups.end()) {
            groups.push_back({directory, {}, 0, {}, pieces(directory)});
            // push_back may move the vector's storage, so the iterator is taken afresh instead of
            // using the one from before.
            group = groups.end() - 1;
        }
        group->patterns.emplace_back(pattern.depth, pattern.name);
        group->depth = std::max(group->depth, pattern.depth);
    }
    for (PatternGroup &group : groups) {
        std::string trimmed = group.directory;
        // The size test leaves a lone "/" in place, which the line after the loop then turns into
        // an empty prefix.
        while (trimmed.size() > 1 && trimmed.ends_with('/')) {
            trimmed.pop_back();
        }
        group.prefix = trimmed == "/" ? "" : WatchChannelScript::escapedForFind(trimmed);
    }
    return groups;
}

// True when inner lies strictly below outer. Two groups with equal parts are not nested in each
// other, as the longer path is required.
bool isNested(const PatternGroup &inner, const PatternGroup &outer) {
    return inner.components.size() > outer.components.size() &&
           std::equal(outer.components.begin(), outer.components.end(), inner.components.begin());
}

std::string alternatives(const PatternGroup &group) {
    std::set<std::int64_t> depths;
    for (const auto &[depth, name] : group.patterns) {
        depths.insert(depth);
    }
    std::vector<std::string> parts;
    for (const auto &[depth, name] : group.patterns) {
        std::string part = "\\( -name " + singleQuoted(name) + " -path " +
                           singleQuoted(group.prefix + repeated("/*", depth));
        if (depths.size() > 1) {
            part += " ! -path " + singleQuoted(group.prefix + repeated("/*", depth + 1));
        }
        parts.push_back(part + " \\)");
    }
    return fmt::format("{}", fmt::join(parts, " -o "));
}

std::string tail(const PatternGroup &group, bool findIsGNU) {
    const std::string deepest = singleQuoted(group.prefix + repeated("/*", group.depth));
    // GNU find tests each folder for access itself and reports a closed one as denied, which lets
    // the reducer keep the files known below it. CV_MARK stands in double quotes because the shell
    // has to expand it.
    if (findIsGNU) {
        return "\\( \\( -type d -path " + deepest + " -prune \\) " +
               "-o \\( -type d \\( ! -readable -o ! -executable \\) -printf \"$CV_MARK denied "
               "%p\\n\" -prune \\) " +
               "-o \\( -type f \\( " + alternatives(group) +
               " \\) -printf '%i %s %T@ %p\\n' \\) \\) \\)";
    }
    // Here an -exec follows the whole expression and acts on whatever is true. A pruned directory
    // would be true, so -false keeps it from being handed to stat as if it were a file.
    return "\\( \\( -type d -path " + deepest + " -prune -false \\) -o \\( -type f \\( " +
           alternatives(group) + " \\) \\) \\) \\)";
}

// The stat call that prints the matches when find has no -printf. It must follow the closed group
// of clauses, so that it applies to the matches of all of them, and "{} +" passes many files to
// one stat.
std::string execPart(const WatchChannelScript::Parameters &parameters) {
    if (parameters.findIsGNU) {
        return "";
    }
    return parameters.stat == Stat::gnu ? " -exec stat -c '%i %s %Y %n' {} +"
                                        : " -exec stat -f '%i %z %m %N' {} +";
}

// "%g" drops needless zeros, so 2.0 becomes "2" and 0.5 stays "0.5", and it keeps six significant
// digits.
std::string formattedInterval(double interval) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", interval);
    return text;
}

std::string codexFolder(const std::optional<std::string> &folder) {
    return folder ? FilePathText::trimmed(*folder) : std::string(absentCodexFolder);
}

// Throws at the first rule that is broken. The functions below that write shell text do not test
// these things again, so the constructor calls this before it builds anything.
void check(const WatchChannelScript::Parameters &parameters, const std::string &startMark) {
    using Refusal = WatchChannelScript::Refusal;
    if (!RemoteToken::isWellFormed(startMark)) {
        throw Refusal::startMark();
    }
    // The Linux process section of the shell body uses find's -printf and -lname, whatever the
    // file listings use.
    if (parameters.processes == WatchChannelScript::ProcessDialect::linux &&
        !parameters.findIsGNU) {
        throw Refusal::linuxNeedsGNUFind();
    }
    // The command writers treat every dialect other than gnu as BSD's, so an unknown one has to be
    // stopped here.
    if (parameters.stat == Stat::unknown) {
        throw Refusal::unknownStat();
    }
    // Written as !(x > 0) so that NaN is refused too; isfinite then catches infinity. The listing
    // count is a divisor in the shell's tick arithmetic, so zero would break it.
    if (!(parameters.interval > 0) || !std::isfinite(parameters.interval) ||
        parameters.fullListingEvery < 1) {
        throw Refusal::interval();
    }
    // transcriptOf writes depth - 1 folder levels, so a depth of 0 would yield the same text as a
    // depth of 1.
    if (parameters.transcriptDepth < 1) {
        throw Refusal::pattern("a transcript sits one level or more below its folder");
    }
    for (const RemoteWatchPattern &pattern : parameters.patterns) {
        // A name is matched against the last part of a path, so one holding a slash could match
        // nothing. The root must be absolute because the shell body changes to "/" before its
        // first tick.
        if (pattern.depth < 1 || pattern.name.empty() ||
            pattern.name.find('/') != std::string::npos || !pattern.root.starts_with('/')) {
            throw Refusal::pattern(pattern.directory() +
                                   ": a pattern needs a depth of 1 or more and a name without /");
        }
        // cv_small_in loops over the entries of one folder and does not descend, so a deeper small
        // pattern would find no file at its depth.
        if (pattern.kind == RemoteWatchPattern::Kind::small && pattern.depth != 1) {
            throw Refusal::pattern(pattern.directory() +
                                   ": a small pattern is read from its folder alone");
        }
    }
}

} // namespace

// A folder that is empty or "." means the root itself. Otherwise root "/r" and folder "a/b" give
// "/r/a/b".
std::string RemoteWatchPattern::directory() const {
    return folder.empty() || folder == "." ? root : root + "/" + folder;
}

// Makes a literal path safe to use in front of the wildcards of -path: "/r/a[1]" becomes
// "/r/a\[1\]". This is for find alone, and the result still needs quoting for the shell.
std::string WatchChannelScript::escapedForFind(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            result += '\\';
        }
        result += c;
    }
    return result;
}

// Writes one cv_small_in call per small pattern. The name reaches the shell as a pattern,
// unescaped, and is matched there in a case. The closing ":" keeps the function valid when there
// are no calls, as a shell function may not have an empty body.
std::string WatchChannelScript::smallPatterns(const std::vector<RemoteWatchPattern> &patterns) {
    std::string text = "cv_small_patterns() {\n";
    for (const RemoteWatchPattern &pattern : patterns) {
        if (pattern.kind == RemoteWatchPattern::Kind::small) {
            text += "  cv_small_in " + singleQuoted(pattern.directory()) + " " +
                    singleQuoted(pattern.name) + "\n";
        }
    }
    return text + "  :\n}";
}

// Writes one call per distinct root, in order of first appearance, so patterns sharing a root do
// not resolve and report it several times a tick.
std::string WatchChannelScript::rootPatterns(const std::vector<RemoteWatchPattern> &patterns) {
    std::string text = "cv_root_patterns() {\n";
    std::vector<std::string> seen;
    for (const RemoteWatchPattern &pattern : patterns) {
        if (std::find(seen.begin(), seen.end(), pattern.root) == seen.end()) {
            seen.push_back(pattern.root);
            text += "  cv_say_root " + singleQuoted(pattern.root) + "\n";
        }
    }
    return text + "  :\n}";
}

// Writes the function behind a full listing, covering patterns of every kind, small ones included.
// It uses a single find over all folders where it can, and one find per folder where the reach of
// one group runs into the folder of another.
std::string WatchChannelScript::fullListing(const Parameters &parameters) {
    const std::vector<PatternGroup> groups = patternGroups(parameters.patterns);
    std::string text = "cv_full_patterns() {\n";
    if (groups.empty()) {
        return text + "  :\n}";
    }
    // nested[i] holds the indexes of the groups whose folder lies below that of group i.
    std::vector<std::vector<std::size_t>> nested(groups.size());
    bool onePerGroup = false;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        for (std::size_t j = 0; j < groups.size(); ++j) {
            if (i != j && isNested(groups[j], groups[i])) {
                nested[i].push_back(j);
                const auto extra = static_cast<std::int64_t>(groups[j].components.size() -
                                                             groups[i].components.size());
                // Shows whether the outer group reaches into the nested folder. With "/r" at depth
                // 3 and "/r/a" below it, extra is 1 and 1 < 3, so "/r/a/x" may belong to both. At
                // depth 1 the outer find stops at "/r/a" itself, and 1 < 1 is false.
                onePerGroup = onePerGroup || extra < groups[i].depth;
            }
        }
    }
    const std::string exec = execPart(parameters);
    auto clause = [&](std::size_t i, bool excludeNested) {
        std::string words = "\\( -path " + singleQuoted(groups[i].prefix + "/*");
        if (excludeNested) {
            for (const std::size_t j : nested[i]) {
                words += " ! -path " + singleQuoted(groups[j].prefix + "/*");
            }
        }
        return words + " " + tail(groups[i], parameters.findIsGNU);
    };
    // Excluding the nested folder would hide files that the outer group also wants, so each group
    // gets its own find without exclusions. A file that two of them print is stored once, as the
    // reducer keys files by path.
    if (onePerGroup) {
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const std::string directory = singleQuoted(groups[i].directory);
            text += "  if cv_dir " + directory + "; then\n";
            // -H follows a link given as the start folder but not links met below it. A failing
            // find sets cv_ok, and the reducer then removes no file for this listing.
            text += fmt::format("    find -H {} -mindepth 1 -maxdepth {} \\( {} \\){} 2>/dev/null "
                                "|| cv_ok=failed\n",
                                directory, groups[i].depth, clause(i, false), exec);
            text += "  fi\n";
        }
        return text + "}";
    }
    // Empties the shell's positional parameters, which then collect the folders that cv_dir finds
    // usable. Missing and denied folders stay out, so they do not make the shared find fail.
    text += "  set --\n";
    std::int64_t deepest = 0;
    std::vector<std::string> clauses;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::string directory = singleQuoted(groups[i].directory);
        text += "  cv_dir " + directory + " && set -- \"$@\" " + directory + "\n";
        deepest = std::max(deepest, groups[i].depth);
        clauses.push_back(clause(i, true));
    }
    // Without a start folder GNU find would search the current directory, which is "/" here, so
    // the function returns first.
    text += "  [ $# -gt 0 ] || return 0\n";
    // One -maxdepth serves all the start folders, so it takes the largest depth. Groups with a
    // smaller depth are held back by the prune in their own clause.
    text += fmt::format("  find -H \"$@\" -mindepth 1 -maxdepth {} \\( {} \\){} 2>/dev/null || "
                        "cv_ok=failed\n",
                        deepest, fmt::join(clauses, " -o "), exec);
    return text + "}";
}

std::string WatchChannelScript::transcriptOf(std::int64_t depth) {
    return "cv_transcript_of() {\n  for cv_f in \"$CV_TRANSCRIPTS\"" + repeated("/*", depth - 1) +
           "/\"$1\".jsonl; do\n    [ -f \"$cv_f\" ] && [ ! -h \"$cv_f\" ] || continue\n    "
           "cv_g=$cv_f; " +
           repeated("cv_g=${cv_g%/*}; [ -h \"$cv_g\" ] && continue; ", depth - 1) +
           "cv_hot=$cv_hot$cv_f$cv_nl\n  done\n}";
}

// Lists given files between full listings. The fields and the precision of the times must equal
// those of fullListing for the same parameters, or the reducer would see every such file as
// changed whenever the two alternate.
std::string WatchChannelScript::listFilesCommand(const Parameters &parameters) {
    if (parameters.findIsGNU) {
        return "find \"$@\" -maxdepth 0 -printf '%i %s %T@ %p\\n'";
    }
    return parameters.stat == Stat::gnu ? "stat -c '%i %s %Y %n' \"$@\""
                                        : "stat -f '%i %z %m %N' \"$@\"";
}

// Lists the entries of watched folders as path, tab and value. A name holding a tab, newline or
// carriage return would break that line format, so a dirbad line takes its place and the reducer
// counts it as dropped.
std::string WatchChannelScript::listDirsCommand(const Parameters &parameters) {
    const std::string badName =
        "\\( -name \"*$cv_tab*\" -o -name \"*$cv_nl*\" -o -name \"*$cv_cr*\" \\)";
    // -ignore_readdir_race keeps an entry that vanishes while the folder is being read from
    // failing the whole listing.
    if (parameters.findIsGNU) {
        return "find -H \"$@\" -mindepth 1 -maxdepth 1 -ignore_readdir_race \\( " + badName +
               " -printf \"$CV_MARK dirbad\\n\" \\) -o -printf '%p\\t%y %i %s %T@\\n'";
    }
    // %Sp prints a full mode such as "-rw-r--r--", where GNU's %y prints a single letter. The
    // reducer cuts it to its first character and turns "-" into "f", so both forms end up alike.
    return "find -H \"$@\" -mindepth 1 -maxdepth 1 \\( " + badName +
           " -exec printf '%s\\n' \"$CV_MARK dirbad\" \\; \\) -o -exec stat -f '%N%t%Sp %i %z "
           "%Fm' {} +";
}

// Looks at the watched paths themselves, following a path that is a link. The text goes behind an
// exec in the shell body, so it must stay one simple command. Lines must come in the order of the
// arguments, as the shell pairs them with its own list one by one and takes a path without a line
// as one to examine further.
std::string WatchChannelScript::watchedLook(const Parameters &parameters) {
    if (parameters.findIsGNU) {
        return "find -H \"$@\" -maxdepth 0 -printf '%p\\t%y %i %s %T@\\n'";
    }
    return "stat -L -f '%N%t%Sp %i %z %Fm' \"$@\"";
}

// Ends the program by piping cv_main into the reducer. mawk holds back piped input until its
// buffer fills, so it gets -W interactive to read each line as it comes. The version is asked of
// the awk finally chosen, with empty input so that it cannot wait. cv_awk is set before cv_main
// starts, since the process sections use it too.
std::string WatchChannelScript::launcher() {
    return "cv_awk=$CV_AWK\n"
           "if [ \"$CV_PREFER_MAWK\" = 1 ]; then\n"
           "  cv_m=$(command -v mawk 2>/dev/null) && [ -f \"$cv_m\" ] && [ -x \"$cv_m\" ] && "
           "cv_awk=$cv_m\n"
           "fi\n"
           "case $(\"$cv_awk\" -W version </dev/null 2>&1) in\n"
           "*mawk*) cv_main | CV_MARK=\"$CV_MARK\" \"$cv_awk\" -W interactive \"$CV_DIFF\" ;;\n"
           "*) cv_main | CV_MARK=\"$CV_MARK\" \"$cv_awk\" \"$CV_DIFF\" ;;\n"
           "esac";
}

// The script starts with an empty body, which is filled at the end; if check throws, no object
// comes into being.
WatchChannelScript::WatchChannelScript(const Parameters &parameters, bool once,
                                       std::string startMark, const WatchProgramTexts &texts)
    : script("", startMark), isOnce(once) {
    check(parameters, startMark);
    const std::vector<std::pair<std::string, std::string>> assignments = {
        {"CV_MARK", startMark},
        {"CV_OS", parameters.processes == ProcessDialect::linux ? "linux" : "darwin"},
        {"CV_INTERVAL", formattedInterval(parameters.interval)},
        {"CV_FULL_EVERY", std::to_string(parameters.fullListingEvery)},
        {"CV_ONCE", once ? "1" : "0"},
        {"CV_PROC", parameters.procRoot},
        {"CV_LISTS_SINCE", std::to_string(parameters.listsSince)},
        {"CV_AWK", parameters.awk},
        {"CV_PREFER_MAWK", parameters.prefersMawk ? "1" : "0"},
        {"CV_TMUX", parameters.tmux.value_or("")},
        {"CV_RUNTIME", parameters.runtimeFolder},
        {"CV_TRANSCRIPTS", parameters.transcripts.value_or("")},
        {"CV_CODEX_SESSIONS", codexFolder(parameters.codexSessions)},
        {"CV_CODEX_LOCKS", codexFolder(parameters.codexLocks)},
        {"CV_DIFF", texts.reducer},
        {"CV_AGENTS", texts.linuxAgents},
    };
    // This local hides the path splitter of the same name for the rest of the constructor.
    std::vector<std::string> pieces;
    for (const auto &[name, value] : assignments) {
        pieces.push_back(name + "=" + singleQuoted(value));
    }
    pieces.push_back(smallPatterns(parameters.patterns));
    pieces.push_back(rootPatterns(parameters.patterns));
    pieces.push_back(fullListing(parameters));
    pieces.push_back(transcriptOf(parameters.transcriptDepth));
    // listFilesCommand and listDirsCommand return bare commands, so they are wrapped here in the
    // functions that the body calls with the paths as arguments.
    pieces.push_back("cv_list_files() {\n  " + listFilesCommand(parameters) + "\n}");
    pieces.push_back("cv_list_dirs() {\n  " + listDirsCommand(parameters) + "\n}");

    // A copy, because the texts are shared between scripts and the command put in depends on these
    // parameters.
    std::string body = texts.body;
    constexpr std::string_view placeholder = "CV_STAT_WATCHED";
    // Replaces the first occurrence and no other; a body without the word is used as it is.
    if (const auto at = body.find(placeholder); at != std::string::npos) {
        body.replace(at, placeholder.size(), watchedLook(parameters));
    }
    // The body goes in as an argument and not as part of the format string, so its many braces are
    // copied and not read as fields.
    script.body = fmt::format("{}\n{}\n{}", fmt::join(pieces, "\n"), body, launcher());
}

} // namespace corvane::core
