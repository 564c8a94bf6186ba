#pragma once

#include "model/Date.h"
#include "model/SessionSummary.h"
#include "model/Url.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

// A page an agent published during a conversation, as the transcript reader finds it.
struct PublishedArtifact {
    Url url;
    std::string title;
    std::optional<Date> publishedAt;

    bool operator==(const PublishedArtifact &other) const;
};

// A published page as the session store lists it for a session.
struct SessionArtifact {
    Url url;
    std::string title;
    std::optional<Date> publishedAt;

    const Url &id() const { return url; }

    // Newest-first order, a strict order: dated pages before undated ones, later before
    // earlier, and otherwise by ascending link text.
    bool isNewer(const SessionArtifact &other) const;

    // One entry per page, newest first. The store reads pages for several sessions at once, so
    // one page can come several times: a newer entry replaces the one kept, and among equally
    // new entries the first one met stays, together with its companion.
    template <typename Companion>
    static std::vector<std::pair<SessionArtifact, Companion>>
    newestFirst(std::vector<std::pair<SessionArtifact, Companion>> entries);
    static std::vector<SessionArtifact> newestFirst(std::vector<SessionArtifact> artifacts);

    bool operator==(const SessionArtifact &other) const;
};

// A published page together with the session that published it. Two hits for one page from
// two sessions share the page's identity but are different hits.
struct ArtifactHit {
    SessionArtifact artifact;
    SessionSummary session;

    const Url &id() const { return artifact.url; }

    bool operator==(const ArtifactHit &) const = default;
};

// Recognises links to the agent's own web pages, the only links the artifact actions open.
namespace ArtifactLink {

// The agent's web host, compared after lower-casing.
inline constexpr std::string_view claudeHost = "claude.ai";

// An https link (in any case) to exactly the agent's web host, with no user part and no port.
bool isClaudePage(const Url &url);
// The link a published text names, when it parses and is one of the agent's pages.
std::optional<Url> page(std::string_view text);

} // namespace ArtifactLink

template <typename Companion>
std::vector<std::pair<SessionArtifact, Companion>>
SessionArtifact::newestFirst(std::vector<std::pair<SessionArtifact, Companion>> entries) {
    std::vector<std::pair<SessionArtifact, Companion>> kept;
    std::unordered_map<Url, std::size_t> index;
    for (auto &entry : entries) {
        auto [found, inserted] = index.try_emplace(entry.first.url, kept.size());
        if (inserted) {
            kept.push_back(std::move(entry));
        } else if (entry.first.isNewer(kept[found->second].first)) {
            kept[found->second] = std::move(entry);
        }
    }
    std::sort(kept.begin(), kept.end(),
              [](const auto &a, const auto &b) { return a.first.isNewer(b.first); });
    return kept;
}

} // namespace corvane

template <> struct std::hash<corvane::PublishedArtifact> {
    std::size_t operator()(const corvane::PublishedArtifact &artifact) const noexcept;
};

template <> struct std::hash<corvane::SessionArtifact> {
    std::size_t operator()(const corvane::SessionArtifact &artifact) const noexcept;
};

template <> struct std::hash<corvane::ArtifactHit> {
    std::size_t operator()(const corvane::ArtifactHit &hit) const noexcept;
};
