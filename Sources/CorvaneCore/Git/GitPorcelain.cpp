/*
 * Turns the bytes of a git status answer into a branch, a commit, an upstream and change counts.
 * The bytes are cut into records at their NULs, the first character of each record picks its
 * handler, and a Reading gathers the results. The upstream is put together only after the last
 * record, because its name and its distances arrive in separate headers. A second method compares
 * the result with a separate reading of HEAD.
 */
#include "CorvaneCore/Git/GitPorcelain.h"

#include "model/Unicode.h"
#include "model/WholeNumber.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace corvane::core {

namespace {

// The pieces are views into `output`, so they are valid only as long as it is. Empty records are
// dropped, which lets the caller take the first character without a check. The bytes "a", NUL,
// NUL, "b" give "a" and "b", or just "a" when the answer was cut.
std::vector<std::string_view> records(const Bytes &output, bool isTruncated) {
    std::string_view rest(reinterpret_cast<const char *>(output.data()), output.size());
    std::vector<std::string_view> pieces;
    while (!rest.empty()) {
        std::size_t end = rest.find('\0');
        if (end == std::string_view::npos) {
            // Text after the last NUL of a cut answer is a record that was cut short.
            if (!isTruncated)
                pieces.push_back(rest);
            break;
        }
        if (end > 0)
            pieces.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    return pieces;
}

// Runs of blanks count as one separator, and no piece is ever empty. Once the maximum is reached,
// the last piece keeps the whole rest, blanks included: "1 .M N... x y" with 3 gives "1", ".M" and
// "N... x y". A maximum of 0 never matches the test in the loop and so means no limit.
std::vector<std::string_view> splitAtBlanks(std::string_view text, std::size_t maximumPieces) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        if (pieces.size() + 1 == maximumPieces) {
            pieces.push_back(text);
            break;
        }
        std::size_t end = text.find(' ');
        pieces.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end);
    }
    return pieces;
}

// git writes "+3" and "-0"; the sign character is dropped before reading the number, which is a
// count and so never negative.
std::optional<std::int64_t> distance(std::string_view piece) {
    piece.remove_prefix(1);
    const auto value = wholeInteger<std::int64_t>(piece, PlusSign::allowed);
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

// The upstream's parts wait here because distances without a name must not make an upstream, while
// a name without distances still does.
struct Reading {
    GitPorcelain answer;
    std::optional<std::string> upstreamName;
    std::optional<std::int64_t> ahead;
    std::optional<std::int64_t> behind;

    void header(std::string_view text) {
        // The number given to substr is the length of the prefix just matched, blank included, so
        // the two must change together.
        if (text.starts_with("branch.oid ")) {
            std::string_view value = text.substr(11);
            answer.commit = value == "(initial)" ? std::nullopt : std::optional(std::string(value));
        } else if (text.starts_with("branch.head ")) {
            std::string_view value = text.substr(12);
            answer.branch =
                value == "(detached)" ? std::nullopt : std::optional(std::string(value));
        } else if (text.starts_with("branch.upstream ")) {
            upstreamName = std::string(text.substr(16));
        } else if (text.starts_with("branch.ab ")) {
            std::vector<std::string_view> pieces = splitAtBlanks(text.substr(10), 0);
            if (pieces.size() == 2) {
                ahead = distance(pieces[0]);
                behind = distance(pieces[1]);
            }
        }
    }

    // The second piece holds two characters, the staged state and then the unstaged one, with '.'
    // for unchanged. A file marked "MM" therefore adds one to both counts, and ".M" only to the
    // unstaged one.
    void changedEntry(std::string_view record) {
        std::vector<std::string_view> pieces = splitAtBlanks(record, 3);
        if (pieces.size() < 2 || pieces[1].size() != 2)
            return;
        if (pieces[1][0] != '.')
            ++answer.counts.staged;
        if (pieces[1][1] != '.')
            ++answer.counts.unstaged;
    }
};

} // namespace

GitPorcelain GitPorcelain::parse(const Bytes &output, bool isTruncated) {
    Reading reading;
    bool skipNext = false;
    for (std::string_view raw : records(output, isTruncated)) {
        if (skipNext) {
            skipNext = false;
            continue;
        }
        switch (raw.front()) {
        case '#':
            // The repaired text is a temporary that lives until this call returns, so header must
            // copy what it keeps.
            reading.header(raw.size() > 2 ? std::string_view(unicode::repairUtf8(raw.substr(2)))
                                          : std::string_view());
            break;
        case '1':
            reading.changedEntry(raw);
            break;
        case '2':
            reading.changedEntry(raw);
            // A rename or copy is followed by its original path as a record of its own. Without
            // the skip, an old path such as "utils.c" would be counted as a conflict because of
            // its first letter.
            skipNext = true;
            break;
        case 'u':
            ++reading.answer.counts.conflicted;
            break;
        case '?':
            ++reading.answer.counts.untracked;
            break;
        default:
            break;
        }
    }
    GitPorcelain answer = std::move(reading.answer);
    if (reading.upstreamName)
        answer.upstream = GitUpstream{*reading.upstreamName, reading.ahead, reading.behind};
    answer.counts.isComplete = !isTruncated;
    return answer;
}

// An unborn branch has a name but no commit yet, so there the commit must be absent rather than
// equal.
bool GitPorcelain::agrees(const GitHeadAnswer &answer) const {
    switch (answer.head.kind()) {
    case GitHead::Kind::branch:
        return branch == answer.head.payload() && commit == answer.commit;
    case GitHead::Kind::unborn:
        return branch == answer.head.payload() && !commit;
    case GitHead::Kind::detached:
        return !branch && commit == answer.commit;
    }
    return false;
}

} // namespace corvane::core
