/*
 * Interprets, compares and hashes entries of an agent's register of running sessions. A record's
 * status, or failing that its transcript activity, becomes a reported activity, and its
 * conversation id becomes a web link once each character has been checked. Equality and hashing
 * are written out by hand, because free text is compared through Unicode-aware helpers instead of
 * byte by byte. Each comparison and its hash must therefore change together.
 */
#include "model/LiveSession.h"

#include "model/CanonicalText.h"
#include "model/DateHashing.h"
#include "model/Hashing.h"
#include "model/PublishedArtifact.h"
#include "model/Unicode.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace corvane {

namespace {

using canonicalText::sameText;
using canonicalText::hashText;

// Malformed UTF-8 turns into U+FFFD during the conversion instead of failing, so odd agent text
// still yields a searchable string.
icu::UnicodeString lowered(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    return unicode.toLower(icu::Locale::getDefault());
}

// Case-insensitive in the person's locale, as the agent's free text is written for a person.
bool containsIgnoringCase(std::string_view text, std::string_view word) {
    // Only `text` is brought to NFC, so `word` must already be in that form, as the ASCII word
    // passed below is. Both sides go through the same lowering: "Permission needed" is found by
    // "permission".
    return lowered(unicode::nfc(text)).indexOf(lowered(word)) >= 0;
}

} // namespace

// The parameters bear the members' names, so each std::move in the list empties the parameter and
// not the member. Initialisation follows the order of declaration in the class, which differs from
// the parameter order: the start ticks and the pid domain come last in the call but are set early.
LiveSessionRecord::LiveSessionRecord(
    std::int32_t pid, std::optional<Date> processStartedAt, std::optional<Date> sessionStartedAt,
    std::optional<ProviderSessionID> sessionID,
    std::optional<std::filesystem::path> workingDirectory, std::optional<std::string> name,
    bool isNameUserChosen, bool isNameSetByHook, std::optional<std::string> conversationID,
    std::optional<Status> status, std::optional<std::string> unrecognizedStatus,
    std::optional<std::string> waitingFor, std::optional<Date> updatedAt,
    std::optional<std::string> tmuxTarget, std::optional<std::string> cliVersion,
    std::optional<ReportedActivity> transcriptActivity,
    std::optional<std::uint64_t> processStartTicks, std::optional<std::string> pidDomain)
    : pid(pid), processStartedAt(processStartedAt), processStartTicks(processStartTicks),
      pidDomain(std::move(pidDomain)), sessionStartedAt(sessionStartedAt),
      sessionID(std::move(sessionID)), workingDirectory(std::move(workingDirectory)),
      name(std::move(name)), isNameUserChosen(isNameUserChosen), isNameSetByHook(isNameSetByHook),
      conversationID(std::move(conversationID)), status(status),
      unrecognizedStatus(std::move(unrecognizedStatus)), waitingFor(std::move(waitingFor)),
      updatedAt(updatedAt), tmuxTarget(std::move(tmuxTarget)), cliVersion(std::move(cliVersion)),
      transcriptActivity(std::move(transcriptActivity)) {}

// The register's status outranks the transcript whenever there is one. Without it,
// `transcriptActivity` is passed on unchanged, even when that is empty too; the text in
// `unrecognizedStatus` has no influence here.
std::optional<ReportedActivity> LiveSessionRecord::reportedActivity() const {
    if (!status)
        return transcriptActivity;
    switch (*status) {
    case Status::busy:
        return ReportedActivity(SessionState::running(), std::nullopt);
    case Status::idle:
        // Idle and waiting can share the same state; what sets them apart is the attention reason,
        // which idle leaves out.
        return ReportedActivity(SessionState::waitingForInput(), std::nullopt);
    case Status::waiting:
        // The agent's free text picks the kind of waiting: "Permission to run a tool" gives the
        // permission state, while "your answer", or no text at all, falls through to waiting for
        // input.
        if (waitingFor && containsIgnoringCase(*waitingFor, "permission")) {
            return ReportedActivity(SessionState::waitingForPermission(),
                                    AttentionReason::permissionRequested());
        }
        return ReportedActivity(SessionState::waitingForInput(),
                                AttentionReason::waitingForInput());
    // A shell leaves the switch and reports nothing, even when the record holds transcript
    // activity.
    case Status::shell:
        break;
    }
    return std::nullopt;
}

std::optional<Url> LiveSessionRecord::remoteControlURL() const {
    if (!conversationID)
        return std::nullopt;
    return RemoteControlLink::url(*conversationID);
}

// Text fields go through sameText and the others through their own ==. The working directory is
// compared as a path, element by element and without touching the disk, so "/a//b" equals "/a/b".
// A new field belongs here and in the hash below.
bool LiveSessionRecord::operator==(const LiveSessionRecord &other) const {
    return pid == other.pid && processStartedAt == other.processStartedAt &&
           processStartTicks == other.processStartTicks && sameText(pidDomain, other.pidDomain) &&
           sessionStartedAt == other.sessionStartedAt && sessionID == other.sessionID &&
           workingDirectory == other.workingDirectory && sameText(name, other.name) &&
           isNameUserChosen == other.isNameUserChosen && isNameSetByHook == other.isNameSetByHook &&
           sameText(conversationID, other.conversationID) && status == other.status &&
           sameText(unrecognizedStatus, other.unrecognizedStatus) &&
           sameText(waitingFor, other.waitingFor) && updatedAt == other.updatedAt &&
           sameText(tmuxTarget, other.tmuxTarget) && sameText(cliVersion, other.cliVersion) &&
           transcriptActivity == other.transcriptActivity;
}

// The kind alone decides, not the counts: partial(3, 40) gives "3 of 40 entries could not be
// read", and a partial coverage with 0 unreadable entries still yields a sentence.
std::optional<std::string> LiveSessionSurvey::Coverage::shortfall() const {
    switch (kind_) {
    case Kind::complete:
        return std::nullopt;
    case Kind::unavailable:
        return reason_;
    case Kind::partial:
        break;
    }
    return std::to_string(unreadable_) + " of " + std::to_string(total_) +
           " entries could not be read";
}

bool LiveSessionSurvey::Coverage::operator==(const Coverage &other) const {
    return kind_ == other.kind_ && unicode::canonicallyEqual(reason_, other.reason_) &&
           unreadable_ == other.unreadable_ && total_ == other.total_;
}

namespace {

// A character that a path segment holds as itself: one that neither ends the segment ("/", "?",
// "#"), nor starts an escape ("%"), nor needs one.
bool staysInSegment(char c) {
    // Explicit ASCII ranges keep the result independent of the C locale. Each byte of a multi-byte
    // UTF-8 character fails both tests, so an id containing "é" is refused.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
}

} // namespace

// An id "abc123" ends the link in "/code/session_abc123". The check for empty is needed because
// all_of holds for an empty range, which would give a link without an id. Dots may pass, since the
// fixed prefix keeps the segment from being "." or "..": an id ".." yields "session_..".
std::optional<Url> RemoteControlLink::url(std::string_view bareID) {
    // An id is appended as it is, so one that would reach past its own segment (".../session_a/
    // ../../x") makes no link rather than a link to some other page of the site.
    if (bareID.empty() || !std::all_of(bareID.begin(), bareID.end(), staysInSegment))
        return std::nullopt;
    std::string text = "https://";
    // The same site that hosts the pages an agent publishes.
    text += ArtifactLink::claudeHost;
    text += "/code/session_";
    text += bareID;
    return Url::parse(text);
}

} // namespace corvane

// Covers the same fields as operator==, with hashText where that uses sameText, so that equal
// records get equal hashes. Filling in `processStartedAt` later changes the hash, so it must not
// happen while the record is a key in an unordered container.
std::size_t std::hash<corvane::LiveSessionRecord>::operator()(
    const corvane::LiveSessionRecord &record) const noexcept {
    using namespace corvane;
    std::size_t seed = 0;
    hashCombine(seed, record.pid);
    hashDate(seed, record.processStartedAt);
    hashCombine(seed, record.processStartTicks);
    hashText(seed, record.pidDomain);
    hashDate(seed, record.sessionStartedAt);
    hashCombine(seed, record.sessionID);
    hashCombine(seed, record.workingDirectory);
    hashText(seed, record.name);
    hashCombine(seed, record.isNameUserChosen);
    hashCombine(seed, record.isNameSetByHook);
    hashText(seed, record.conversationID);
    hashCombine(seed, record.status);
    hashText(seed, record.unrecognizedStatus);
    hashText(seed, record.waitingFor);
    hashDate(seed, record.updatedAt);
    hashText(seed, record.tmuxTarget);
    hashText(seed, record.cliVersion);
    hashCombine(seed, record.transcriptActivity);
    return seed;
}

std::size_t std::hash<corvane::LiveSessionSurvey::Coverage>::operator()(
    const corvane::LiveSessionSurvey::Coverage &coverage) const noexcept {
    // canonicalHash matches the canonicallyEqual of operator==. A hash over the raw bytes would
    // separate a composed "é" from a decomposed one, although the two reasons compare equal.
    return corvane::hashValues(static_cast<int>(coverage.kind()),
                               corvane::unicode::canonicalHash(coverage.reason()),
                               coverage.unreadable(), coverage.total());
}

std::size_t std::hash<corvane::LiveSessionSurvey>::operator()(
    const corvane::LiveSessionSurvey &survey) const noexcept {
    std::size_t seed = 0;
    // Records are hashed in sequence, in line with the defaulted ==, which also compares the
    // vector in order.
    corvane::hashCombine(seed, survey.records.size());
    for (const auto &record : survey.records)
        corvane::hashCombine(seed, record);
    corvane::hashCombine(seed, survey.coverage);
    return seed;
}
