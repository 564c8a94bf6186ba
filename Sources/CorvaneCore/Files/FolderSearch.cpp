/*
 * Turns session summaries into project folders that can be searched by typed words. Data flows one
 * way: folders reduces sessions to one hit per project, prepare splits each hit's names and path
 * into word lists, and match tests a query against those lists and ranks what passes. Nothing is
 * remembered between calls, so the caller keeps the candidates and must prepare them again when
 * the hits or home folders change. newestFirst serves both the plain list and the ranking, so
 * equally good matches appear in the same order as in the list.
 */
#include "CorvaneCore/Files/FolderSearch.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "model/SearchText.h"
#include "model/Unicode.h"

#include <algorithm>
#include <unordered_map>

namespace corvane::core {
namespace {

// Empty parts are dropped, so leading, doubled and trailing slashes don't matter: "/home//ana/"
// gives "home" and "ana". An empty path gives no parts.
std::vector<std::string> pieces(const std::string &path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start)
            out.push_back(path.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return out;
}

bool beginsAWord(const std::string &prefix, const std::vector<std::string> &words) {
    // With a start position of 0, rfind can match only at the beginning of the word, so it doesn't
    // scan the rest.
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string &word) { return word.rfind(prefix, 0) == 0; });
}

void append(std::vector<std::string> &to, const std::vector<std::string> &more) {
    to.insert(to.end(), more.begin(), more.end());
}

} // namespace

ProjectKey FolderHit::id() const {
    return project.key();
}

bool FolderSearch::newestFirst(const FolderHit &a, const FolderHit &b) {
    if (a.lastActivityAt != b.lastActivityAt)
        return a.lastActivityAt > b.lastActivityAt;
    // The tie-break by key gives folders with equal times a fixed order; without it they would
    // come out in the hash map's arbitrary order.
    return a.id().rawValue() < b.id().rawValue();
}

std::vector<FolderHit> FolderSearch::folders(const std::vector<SessionSummary> &sessions) {
    std::unordered_map<ProjectKey, FolderHit> byKey;
    for (const SessionSummary &session : sessions) {
        const auto &project = session.project();
        if (!project || project->isMissing)
            continue;
        FolderHit hit{*project, session.lastActivityAt()};
        ProjectKey key = hit.id();
        auto found = byKey.find(key);
        // On equal times the session seen first stays, so its project details win over those of a
        // later one.
        if (found != byKey.end() && found->second.lastActivityAt >= hit.lastActivityAt)
            continue;
        byKey.insert_or_assign(key, std::move(hit));
    }
    std::vector<FolderHit> hits;
    hits.reserve(byKey.size());
    for (auto &[key, hit] : byKey)
        hits.push_back(std::move(hit));
    std::sort(hits.begin(), hits.end(), newestFirst);
    return hits;
}

std::vector<std::string> FolderSearch::components(const std::string &path,
                                                  const std::optional<std::string> &home) {
    std::vector<std::string> parts = pieces(path);
    if (home) {
        std::vector<std::string> homeParts = pieces(*home);
        // The home must be strictly shorter than the path. With home /home/ana, /home/ana/src/app
        // gives "src" and "app", while the home folder itself keeps "home" and "ana" rather than
        // ending up with nothing to match. Comparing whole parts keeps /home/anabel from counting
        // as below /home/ana.
        if (!homeParts.empty() && homeParts.size() < parts.size() &&
            std::equal(homeParts.begin(), homeParts.end(), parts.begin()))
            return {parts.begin() + static_cast<long>(homeParts.size()), parts.end()};
        return parts;
    }
    // Without a known home, the first two parts are taken for it only when something follows:
    // /Users/ana/app gives "app", but /Users/ana stays whole.
    if (parts.size() >= 3 && (parts[0] == "home" || parts[0] == "Users"))
        return {parts.begin() + 2, parts.end()};
    if (parts.size() >= 2 && parts[0] == "root")
        return {parts.begin() + 1, parts.end()};
    return parts;
}

std::vector<FolderSearch::Candidate>
FolderSearch::prepare(const std::vector<FolderHit> &hits, const std::string &home,
                      const std::map<MachineID, std::string> &machineHomes) {
    std::vector<Candidate> candidates;
    for (const FolderHit &hit : hits) {
        if (hit.project.isMissing)
            continue;
        Candidate candidate{hit, {}, {}, {}, {}};
        std::string path = hit.project.path.string();
        candidate.ownName = SearchText::words(FilePathText::name(path));
        candidate.own = candidate.ownName;
        if (auto repository = hit.project.repositoryName())
            append(candidate.own, SearchText::words(*repository));
        // Stays empty for a project on a machine whose home isn't in the map, which makes
        // components guess from the path's layout.
        std::optional<std::string> hitHome;
        if (!hit.project.machine) {
            hitHome = home;
        } else if (auto found = machineHomes.find(*hit.project.machine);
                   found != machineHomes.end()) {
            hitHome = found->second;
        }
        candidate.displayName = SearchText::words(hit.project.displayName());
        for (const std::string &component : components(path, hitHome))
            append(candidate.path, SearchText::words(component));
        // The own words go in again because the repository name need not occur in the path, and
        // match rejects whatever this list doesn't cover.
        append(candidate.path, candidate.own);
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

// Word order doesn't matter, and two query words may be satisfied by the same word. An empty query
// passes; match never sends one, since searchWords has refused it by then.
bool FolderSearch::everyWordBegins(const std::vector<std::string> &query,
                                   const std::vector<std::string> &words) {
    return std::all_of(query.begin(), query.end(),
                       [&](const std::string &word) { return beginsAWord(word, words); });
}

std::optional<std::vector<std::string>> FolderSearch::searchWords(std::string_view query) {
    std::vector<std::string> words = SearchText::words(query);
    bool longEnough = std::any_of(words.begin(), words.end(), [](const std::string &word) {
        // Counts visible characters, not bytes, so a single accented letter is still too short.
        // One long word is enough: in "a bc" both words are kept and both must match.
        return unicode::graphemeCount(word) >= minimumLength;
    });
    if (!longEnough)
        return std::nullopt;
    return words;
}

std::vector<FolderHit> FolderSearch::match(std::string_view query,
                                           const std::vector<Candidate> &candidates,
                                           std::size_t limit) {
    auto words = searchWords(query);
    if (!words)
        return {};
    struct Ranked {
        int tier;
        // Points into the caller's candidates, so that sorting moves small records and only the
        // hits within the limit are copied.
        const FolderHit *hit;
    };
    std::vector<Ranked> matches;
    for (const Candidate &candidate : candidates) {
        if (!everyWordBegins(*words, candidate.path))
            continue;
        // Take a candidate whose path words are "work" and "api" and whose own word is "api". The
        // query "api" gets tier 3, "ap" tier 2, "work ap" tier 1 because its last word begins the
        // folder's own name, and "wor" tier 0 because it matches through the path alone. Tier 3
        // needs the same words in the same order.
        int tier = 0;
        if (*words == candidate.ownName || *words == candidate.displayName)
            tier = 3;
        else if (everyWordBegins(*words, candidate.own))
            tier = 2;
        else if (beginsAWord(words->back(), candidate.own))
            tier = 1;
        matches.push_back({tier, &candidate.hit});
    }
    std::stable_sort(matches.begin(), matches.end(), [](const Ranked &a, const Ranked &b) {
        if (a.tier != b.tier)
            return a.tier > b.tier;
        return newestFirst(*a.hit, *b.hit);
    });
    std::vector<FolderHit> hits;
    for (std::size_t i = 0; i < matches.size() && i < limit; ++i)
        hits.push_back(*matches[i].hit);
    return hits;
}

} // namespace corvane::core
