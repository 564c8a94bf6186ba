/*
 * Compares, hashes and orders published pages, and decides which links count as the agent's own
 * pages. Two templates serve both page types, so equality and hash rest on the same three values:
 * link, title under canonical equivalence, and date. The order looks at date and link but not at
 * the title.
 */
#include "model/PublishedArtifact.h"

#include "model/Hashing.h"
#include "model/Unicode.h"

#include <cctype>

namespace corvane {

namespace {

std::string lowercased(std::string_view text) {
    std::string result(text);
    for (char &c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

template <typename Artifact> std::size_t hashArtifact(const Artifact &artifact) {
    std::size_t seed = hashValues(artifact.url, unicode::canonicalHash(artifact.title));
    // Mixes in whether a date is present, so an undated page and one whose date counts as zero
    // feed different input to the hash.
    hashCombine(seed, artifact.publishedAt.has_value() ? 1 : 0);
    if (artifact.publishedAt)
        hashCombine(seed, artifact.publishedAt->time_since_epoch().count());
    return seed;
}

template <typename Artifact> bool sameArtifact(const Artifact &a, const Artifact &b) {
    return a.url == b.url && unicode::canonicallyEqual(a.title, b.title) &&
           a.publishedAt == b.publishedAt;
}

} // namespace

bool PublishedArtifact::operator==(const PublishedArtifact &other) const {
    return sameArtifact(*this, other);
}

bool SessionArtifact::operator==(const SessionArtifact &other) const {
    return sameArtifact(*this, other);
}

bool SessionArtifact::isNewer(const SessionArtifact &other) const {
    // Dates decide only when both are present and differ; equal dates fall through to the link.
    if (publishedAt && other.publishedAt && *publishedAt != *other.publishedAt) {
        return *publishedAt > *other.publishedAt;
    }
    // Exactly one page has a date here, and that one comes first. Without this step a dated and an
    // undated page would be ordered by link, and the order would no longer be consistent across
    // three pages.
    if (publishedAt.has_value() != other.publishedAt.has_value())
        return publishedAt.has_value();
    // Link texts are ASCII, so byte order is the order of scalar values and no two canonically
    // equivalent texts differ.
    return url.absoluteString() < other.url.absoluteString();
}

// Gives every page an empty companion so that the template does the merging and sorting, then
// takes the companions off again.
std::vector<SessionArtifact> SessionArtifact::newestFirst(std::vector<SessionArtifact> artifacts) {
    struct None {};
    std::vector<std::pair<SessionArtifact, None>> pairs;
    pairs.reserve(artifacts.size());
    for (auto &artifact : artifacts)
        pairs.emplace_back(std::move(artifact), None{});
    std::vector<SessionArtifact> result;
    // The returned list lives until the loop ends, so its pages can be moved out of it.
    for (auto &[artifact, none] : newestFirst(std::move(pairs))) {
        result.push_back(std::move(artifact));
    }
    return result;
}

namespace ArtifactLink {

// Scheme and host may be missing from a parsed link, so each is checked before it is read. The
// whole host is compared, so a subdomain does not match.
bool isClaudePage(const Url &url) {
    if (!url.scheme() || lowercased(*url.scheme()) != "https")
        return false;
    if (!url.host() || lowercased(*url.host()) != claudeHost)
        return false;
    return !url.user() && !url.port();
}

std::optional<Url> page(std::string_view text) {
    auto url = Url::parse(text);
    if (!url || !isClaudePage(*url))
        return std::nullopt;
    return url;
}

} // namespace ArtifactLink

} // namespace corvane

std::size_t std::hash<corvane::PublishedArtifact>::operator()(
    const corvane::PublishedArtifact &artifact) const noexcept {
    return corvane::hashArtifact(artifact);
}

std::size_t std::hash<corvane::SessionArtifact>::operator()(
    const corvane::SessionArtifact &artifact) const noexcept {
    return corvane::hashArtifact(artifact);
}

std::size_t
std::hash<corvane::ArtifactHit>::operator()(const corvane::ArtifactHit &hit) const noexcept {
    // Includes the session, so hits for one page from two sessions are hashed from different
    // input.
    return corvane::hashValues(hit.artifact, hit.session);
}
