/*
 * Reads typed text into a start, middle components and a last component, and builds the choices
 * that completion returns. The factories pair each kind with its data, and id, folder and the hash
 * rely on that pairing. Parsing works on the text alone and does not look at the disk.
 */
#include "CorvaneCore/Files/FolderPaths.h"

#include "CorvaneCore/Files/FilePaths.h"
#include "model/Hashing.h"
#include "model/Unicode.h"

namespace corvane::core {

// A sessions choice always has a hit, the two other kinds always a path; id dereferences them
// without a check.
FolderChoice FolderChoice::sessions(FolderHit hit, std::optional<std::filesystem::path> path) {
    return FolderChoice(Kind::sessions, std::move(hit), std::move(path));
}

FolderChoice FolderChoice::noSessions(std::filesystem::path url) {
    return FolderChoice(Kind::noSessions, std::nullopt, std::move(url));
}

FolderChoice FolderChoice::create(std::filesystem::path url) {
    return FolderChoice(Kind::create, std::nullopt, std::move(url));
}

std::string FolderChoice::id() const {
    switch (kind_) {
    case Kind::sessions:
        // The path is left out, so equal ids do not imply equal choices.
        return "sessions:" + hit_->id().rawValue();
    case Kind::noSessions:
        return "none:" + FilePaths::key(*path_);
    case Kind::create:
        return "create:" + FilePaths::key(*path_);
    }
    return {};
}

std::filesystem::path FolderChoice::folder() const {
    // The path as it was reached goes before the project's own, which may be spelled differently.
    if (path_)
        return *path_;
    return hit_ ? hit_->project.path : std::filesystem::path();
}

std::optional<FolderPaths::Typed> FolderPaths::parse(std::string_view text) {
    std::string trimmed = unicode::trimmingWhitespace(text);
    if (trimmed == "~")
        return Typed{Typed::Home{}, {}, ""};
    Typed typed;
    std::string rest;
    if (trimmed.rfind("~/", 0) == 0) {
        typed.start = Typed::Home{};
        rest = trimmed.substr(2);
    } else if (!trimmed.empty() && trimmed.front() == '/') {
        typed.start = Typed::Root{};
        rest = trimmed.substr(1);
    } else {
        std::size_t slash = trimmed.find('/');
        // "~/" was handled above, so a leading "~" here is another user's home and is refused, as
        // is a word without a slash.
        if (slash == std::string::npos || trimmed.front() == '~')
            return std::nullopt;
        std::string first = trimmed.substr(0, slash);
        if (first == "." || first == "..")
            return std::nullopt;
        typed.start = Typed::Named{first};
        rest = trimmed.substr(slash + 1);
    }
    // For "~/a//./b/" the pieces are "a", "", ".", "b" and "", which leaves the middle "a", "b"
    // and an empty last. There is at least one piece even for empty text, so back() is valid.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = rest.find('/', start);
        if (slash == std::string::npos) {
            pieces.push_back(rest.substr(start));
            break;
        }
        pieces.push_back(rest.substr(start, slash - start));
        start = slash + 1;
    }
    // A final "." names the folder itself and counts as a trailing slash; ".." is kept.
    typed.last = pieces.back() == "." ? std::string() : pieces.back();
    pieces.pop_back();
    for (std::string &piece : pieces)
        if (!piece.empty() && piece != ".")
            typed.middle.push_back(std::move(piece));
    return typed;
}

// "dev/app/co" becomes "dev app co". The root adds no word, so its text begins with a space.
std::string FolderPaths::typedText(const Typed &typed) {
    std::string text;
    if (std::holds_alternative<Typed::Home>(typed.start))
        text = "~";
    else if (const auto *named = std::get_if<Typed::Named>(&typed.start))
        text = named->name;
    for (const std::string &component : typed.middle)
        text += " " + component;
    return text + " " + typed.last;
}

} // namespace corvane::core

// Hashes only part of the hit; choices that differ elsewhere may collide, but equal ones hash
// alike.
std::size_t std::hash<corvane::core::FolderChoice>::operator()(
    const corvane::core::FolderChoice &choice) const noexcept {
    std::size_t seed = corvane::hashValues(static_cast<int>(choice.kind()));
    if (const auto &hit = choice.hit()) {
        corvane::hashCombine(seed, hit->project);
        corvane::hashCombine(seed, corvane::date::secondsSince1970(hit->lastActivityAt));
    }
    if (const auto &path = choice.path())
        corvane::hashCombine(seed, std::filesystem::hash_value(*path));
    else
        corvane::hashCombine(seed, 0);
    return seed;
}
