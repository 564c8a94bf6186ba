/*
 * Turns a parsed typed path into ranked folder choices. The start of the path gives candidate
 * places, each middle component narrows or moves them, and the last component turns them into
 * rows, which are matched with known projects, sorted, freed of duplicates and cut to the limit.
 * One Reader serves the whole call, so its cache, read cap and time budget are shared by all the
 * steps. When a listing is not available its place adds no folders from it, and only an empty
 * final list leads to fuzzy matching of the known folders.
 */
#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Files/FolderPaths.h"
#include "CorvaneCore/Files/ProjectDirectory.h"
#include "model/SearchText.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <unordered_map>

namespace corvane::core {
namespace {

// Listings asked for in one call; a failed one uses up a slot as well.
constexpr std::size_t readCap = 16;
// Candidate folders carried from one component to the next. Each may cost a read per component, so
// this keeps one ambiguous name from using up readCap.
constexpr std::size_t placeCap = 6;
// The fuzzy fallback uses this cap in place of the caller's limit.
constexpr std::size_t fallbackLimit = 4;

// A folder the typed text may mean so far, spelled the way it was reached.
struct Place {
    std::string path;
    // Known only when a parent's listing led here; absent for a start place and after "..".
    std::optional<std::string> realPath;
};

// The order of the enumerators is the order of the rows, since isBefore compares them with <. A
// new tier must be put in at its rank.
enum class Tier { typed, exact, beginsWithSessions, begins, make };

struct Row {
    std::string path;
    std::optional<std::string> realPath;
    Tier tier;
};

struct Ranked {
    FolderChoice choice;
    Tier tier;
    // The last activity of the matched project; absent for rows without sessions.
    std::optional<Date> used;
    std::string path;
};

// The folders read in one call, under its budget and cap.
class Reader {
public:
    // The clock starts here, so the budget covers the whole call and not each single read.
    Reader(SubfolderReading &reading, std::stop_token stop)
        : reading_(reading), stop_(std::move(stop)), began_(std::chrono::steady_clock::now()) {}

    // There are three answers: null when the folder was not read because of the cap, the budget or
    // a stop; a pointer to an empty optional when reading failed; otherwise the entries. A cached
    // folder is still answered after a stop. The pointers stay valid while the Reader lives,
    // because map nodes do not move on insertion.
    const std::optional<FolderEntries> *entries(const std::string &path) {
        if (auto found = read_.find(path); found != read_.end())
            return &found->second;
        if (read_.size() >= readCap || stop_.stop_requested() ||
            std::chrono::steady_clock::now() - began_ >= reading_.keystrokeBudget())
            return nullptr;
        std::optional<FolderEntries> answer;
        try {
            answer = reading_.entries(std::filesystem::path(path));
        } catch (...) {
        }
        // A failure is stored too, so the same folder is not tried again within the call.
        return &read_.emplace(path, std::move(answer)).first->second;
    }

    // The folder's entries when it could be read.
    const FolderEntries *folder(const std::string &path) {
        const auto *answer = entries(path);
        return answer && *answer ? &**answer : nullptr;
    }

private:
    SubfolderReading &reading_;
    std::stop_token stop_;
    std::chrono::steady_clock::time_point began_;
    std::map<std::string, std::optional<FolderEntries>> read_;
};

// The path used to recognize a project reached through a link. A plain folder "app" in a listing
// whose real path is "/data/work" gives "/data/work/app", whatever path was typed to get there.
std::optional<std::string> realPathOf(const FolderEntries &listing,
                                      const FolderEntries::Folder &folder) {
    if (folder.target)
        return folder.target;
    return FilePathText::joined(listing.realPath, folder.name);
}

// Keeps the first place for each path and the order of the rest; a differing real path does not
// make a place distinct.
std::vector<Place> unique(const std::vector<Place> &places) {
    std::set<std::string> seen;
    std::vector<Place> kept;
    for (const Place &place : places)
        if (seen.insert(place.path).second)
            kept.push_back(place);
    return kept;
}

// Counts runs of characters between slashes, so "/home//ann/" has 2 components and "/" has 0.
std::size_t componentCount(const std::string &path) {
    std::size_t count = 0;
    bool inPart = false;
    for (char c : path) {
        if (c == '/') {
            inPart = false;
        } else if (!inPart) {
            inPart = true;
            ++count;
        }
    }
    return count;
}

// Looks for the name among the known folders, their ancestors and the direct subfolders of home.
// With home "/home/ann" and known "/home/ann/dev/app", the name "dev" misses at app, matches
// "/home/ann/dev", and the climb ends at "/home/ann".
std::vector<Place> namedPlaces(const std::string &name, const std::vector<std::string> &known,
                               const std::string &home, Reader &reader) {
    std::string folded = SearchText::fold(name);
    std::set<std::string> found;
    for (const std::string &knownPath : known) {
        for (std::string path = knownPath;;) {
            // The climb ends at home, above it, or at a top-level folder. The added "/" compares
            // whole components, so "/home/an" is not taken for an ancestor of "/home/ann".
            if (path == "/" || path == home || home.rfind(path + "/", 0) == 0 ||
                componentCount(path) < 2)
                break;
            if (SearchText::fold(FilePathText::name(path)) == folded)
                found.insert(path);
            path = FilePathText::parent(path);
        }
    }
    if (const FolderEntries *listing = reader.folder(home))
        for (const auto &folder : listing->folders)
            if (folder.folded == folded)
                found.insert(FilePathText::joined(home, folder.name));
    std::vector<Place> places;
    // The set is sorted, so the cap keeps the first paths in byte order, not the most recently
    // used.
    for (const std::string &path : found) {
        if (places.size() >= placeCap)
            break;
        places.push_back({path, std::nullopt});
    }
    return places;
}

bool allPlainNames(const std::vector<std::string> &names) {
    return std::all_of(names.begin(), names.end(),
                       [](const std::string &name) { return FilePathText::isPlainName(name); });
}

std::string joinedAll(std::string path, const std::vector<std::string> &names) {
    for (const std::string &name : names)
        path = FilePathText::joined(path, name);
    return path;
}

// Within a tier, rows with a last activity come first, the newest leading; rows without one, or
// with equal dates, fall through to the path comparison.
bool isBefore(const Ranked &a, const Ranked &b) {
    if (a.tier != b.tier)
        return a.tier < b.tier;
    if (a.used.has_value() != b.used.has_value())
        return a.used.has_value();
    if (a.used && *a.used != *b.used)
        return *a.used > *b.used;
    return ProjectDirectory::compareNames(a.path, b.path) < 0;
}

std::string projectKeyText(const ProjectRef &project) {
    return project.key().rawValue();
}

// The places the typed text starts from: home, the root, or the folders a first name finds.
std::vector<Place> startPlaces(const FolderPaths::Typed &typed,
                               const std::vector<std::string> &knownPaths,
                               const std::string &homeKey, Reader &reader) {
    using Typed = FolderPaths::Typed;
    if (std::holds_alternative<Typed::Home>(typed.start))
        return {{homeKey, std::nullopt}};
    if (std::holds_alternative<Typed::Root>(typed.start))
        return {{"/", std::nullopt}};
    return namedPlaces(std::get<Typed::Named>(typed.start).name, knownPaths, homeKey, reader);
}

// The places the components between the start and the last one lead to. Where a component is
// in no place and the start was not a name, the rest of the text is a folder to make there.
std::vector<Place> followMiddle(const FolderPaths::Typed &typed, std::vector<Place> places,
                                bool isNamed, Reader &reader, std::vector<Row> &rows) {
    for (std::size_t index = 0; index < typed.middle.size(); ++index) {
        const std::string &component = typed.middle[index];
        std::vector<Place> next;
        for (const Place &place : places) {
            // ".." works on the path as typed and needs no read, so after a link it returns to the
            // folder that holds the link, not to the parent of the link's target.
            if (component == "..") {
                next.push_back({FilePathText::parent(place.path), std::nullopt});
                continue;
            }
            const FolderEntries *listing = reader.folder(place.path);
            // Without a listing it is unknown whether the component exists, so no folder to make
            // is offered either.
            if (!listing)
                continue;
            std::string folded = SearchText::fold(component);
            bool matched = false;
            // Several folders may fold to the same text; all of them go on as places.
            for (const auto &folder : listing->folders) {
                if (folder.folded != folded)
                    continue;
                matched = true;
                next.push_back(
                    {FilePathText::joined(place.path, folder.name), realPathOf(*listing, folder)});
            }
            // A name found in foldedOthers also rules out the offer to make a folder.
            if (matched || isNamed || listing->foldedOthers.count(folded))
                continue;
            // Everything from the missing component on is to be made. For "~/dev/new/app", where
            // dev holds no "new", the rest at index 1 is "new" and "app", which gives one row for
            // dev/new/app below home.
            std::vector<std::string> remaining(typed.middle.begin() + static_cast<long>(index),
                                               typed.middle.end());
            if (!typed.last.empty())
                remaining.push_back(typed.last);
            if (allPlainNames(remaining))
                rows.push_back({joinedAll(place.path, remaining), std::nullopt, Tier::make});
        }
        // Duplicates go before the cut, so they take no slots from distinct places.
        places = unique(next);
        if (places.size() > placeCap)
            places.resize(placeCap);
    }
    return places;
}

// The rows the last component gives in each place: the place and its folders when it is empty,
// else the folders it begins, and a folder to make when none is called so.
void addLastRows(const FolderPaths::Typed &typed, const std::vector<Place> &places, bool isNamed,
                 Reader &reader, std::vector<Row> &rows) {
    std::string foldedLast = SearchText::fold(typed.last);
    for (const Place &place : places) {
        if (typed.last.empty()) {
            // The place is offered before its listing is tried, so it stays on offer when the
            // listing is unavailable. The root itself is not offered.
            if (place.path != "/")
                rows.push_back({place.path, place.realPath, Tier::typed});
            const FolderEntries *listing = reader.folder(place.path);
            if (!listing)
                continue;
            for (const auto &folder : listing->folders)
                if (folder.name.front() != '.')
                    rows.push_back({FilePathText::joined(place.path, folder.name),
                                    realPathOf(*listing, folder), Tier::begins});
            continue;
        }
        if (typed.last == "..") {
            rows.push_back({FilePathText::parent(place.path), std::nullopt, Tier::typed});
            continue;
        }
        const FolderEntries *listing = reader.folder(place.path);
        if (!listing)
            continue;
        bool exact = false;
        for (const auto &folder : listing->folders) {
            // Hidden folders show up only once the typed component itself begins with a dot.
            if (folder.name.front() == '.' && typed.last.front() != '.')
                continue;
            if (folder.folded.rfind(foldedLast, 0) != 0)
                continue;
            bool isExact = folder.folded == foldedLast;
            exact = exact || isExact;
            rows.push_back({FilePathText::joined(place.path, folder.name),
                            realPathOf(*listing, folder), isExact ? Tier::exact : Tier::begins});
        }
        // The offer stands beside longer matches: typing "do" next to "docs" lists "docs" and also
        // offers to make "do", which its tier puts last. A path that starts from a name gets no
        // such offer.
        if (!isNamed && !exact && !listing->foldedOthers.count(foldedLast) &&
            FilePathText::isPlainName(typed.last))
            rows.push_back(
                {FilePathText::joined(place.path, typed.last), std::nullopt, Tier::make});
    }
}

// The rows with the sessions of their folders (by the path or the real path), in choice order.
std::vector<Ranked> rankedRows(const std::vector<Row> &rows,
                               const std::unordered_map<std::string, FolderHit> &sessions) {
    auto sessionAt = [&](const std::string &path) -> const FolderHit * {
        auto found = sessions.find(path);
        return found == sessions.end() ? nullptr : &found->second;
    };
    std::vector<Ranked> ranked;
    for (const Row &row : rows) {
        if (row.tier == Tier::make) {
            ranked.push_back({FolderChoice::create(row.path), row.tier, std::nullopt, row.path});
            continue;
        }
        const FolderHit *hit = sessionAt(row.path);
        // A folder typed through a link misses by its own path but may still be a known project by
        // its real one.
        if (!hit && row.realPath)
            hit = sessionAt(*row.realPath);
        if (hit) {
            // Only a prefix match moves up for having sessions; a typed or exact row already ranks
            // above that tier.
            Tier tier = row.tier == Tier::begins ? Tier::beginsWithSessions : row.tier;
            ranked.push_back(
                {FolderChoice::sessions(*hit, row.path), tier, hit->lastActivityAt, row.path});
        } else {
            ranked.push_back(
                {FolderChoice::noSessions(row.path), row.tier, std::nullopt, row.path});
        }
    }
    // Rows that compare equal keep the order in which the places produced them.
    std::stable_sort(ranked.begin(), ranked.end(), isBefore);
    return ranked;
}

// The first `limit` choices, one per project or path.
std::vector<FolderChoice> firstChoices(const std::vector<Ranked> &ranked, std::size_t limit) {
    std::set<std::string> seen;
    std::vector<FolderChoice> choices;
    for (const Ranked &row : ranked) {
        // A project reached both directly and through a link has one key, so only its
        // better-ranked row survives. Rows without a project are told apart by path.
        std::string key = row.choice.hit() ? projectKeyText(row.choice.hit()->project) : row.path;
        if (!seen.insert(key).second)
            continue;
        if (choices.size() >= limit)
            break;
        choices.push_back(row.choice);
    }
    return choices;
}

} // namespace

std::vector<FolderChoice> FolderPaths::choices(const Typed &typed,
                                               const std::vector<FolderSearch::Candidate> &known,
                                               const std::filesystem::path &home,
                                               SubfolderReading &folders, std::size_t limit,
                                               std::stop_token stop) {
    Reader reader(folders, std::move(stop));
    std::unordered_map<std::string, FolderHit> sessions;
    std::vector<std::string> knownPaths;
    for (const auto &candidate : known) {
        const FolderHit &hit = candidate.hit;
        // Projects with a machine set or marked missing take no part in the matching against this
        // disk, but the fallback below still searches them.
        if (hit.project.machine || hit.project.isMissing)
            continue;
        std::string key = ProjectKey::canonical(hit.project.path);
        knownPaths.push_back(key);
        // When two candidates share a key, emplace keeps the first.
        sessions.emplace(key, hit);
    }
    const bool isNamed = !typed.isFromTheTop();
    std::vector<Row> rows;
    // followMiddle may already add rows for folders to make, so rows can be filled even when it
    // returns no places.
    const std::vector<Place> places = followMiddle(
        typed, startPlaces(typed, knownPaths, FilePaths::key(home), reader), isNamed, reader, rows);
    addLastRows(typed, places, isNamed, reader, rows);
    std::vector<FolderChoice> choices = firstChoices(rankedRows(rows, sessions), limit);
    if (!choices.empty())
        return choices;
    for (FolderHit &hit : FolderSearch::match(typedText(typed), known, fallbackLimit))
        choices.push_back(FolderChoice::sessions(std::move(hit), std::nullopt));
    return choices;
}

} // namespace corvane::core
