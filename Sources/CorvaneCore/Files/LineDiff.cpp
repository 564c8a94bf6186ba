/*
 * Compares two texts line by line and builds unified hunks with line numbers. compare splits both
 * texts, trims the equal lines at either end and hands only the middle to editScript, which marks
 * the lines to remove and to insert. Those marks are merged with the trimmed ends into one list of
 * steps covering both texts, which hunksOf cuts into hunks. The split lines are views into the
 * caller's texts; the text is copied only when a hunk line is made, so the result doesn't depend
 * on the inputs staying alive.
 */
#include "CorvaneCore/Files/LineDiff.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace corvane::core {
namespace {

struct TextLine {
    std::string_view text;
    // Takes part in the comparison, so a last line "b" without a line feed differs from "b" with
    // one and shows up as a removal and an addition.
    bool terminated = false;
    bool operator==(const TextLine &) const = default;
};

struct Step {
    enum class Kind { same, removed, added } kind;
    // Only the index of a side the line exists on has meaning; a removed step leaves newIndex at 0
    // and an added step leaves oldIndex at 0.
    std::size_t oldIndex = 0;
    std::size_t newIndex = 0;
};

std::vector<TextLine> linesOf(std::string_view text) {
    std::vector<TextLine> lines;
    std::size_t start = 0;
    // A final line feed ends the last line instead of starting an empty one: "a\n" is one line,
    // "a\nb" is two with the second unterminated, and an empty text has none.
    while (start < text.size()) {
        std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            lines.push_back({text.substr(start), false});
            break;
        }
        lines.push_back({text.substr(start, feed - start), true});
        start = feed + 1;
    }
    return lines;
}

// Myers' greedy shortest edit script over two middles; a tie goes to the removal. Answers the
// removed old offsets and the inserted new offsets. Each round keeps only the diagonals it can
// reach (-d..d) for the way back.
std::pair<std::vector<bool>, std::vector<bool>> editScript(const TextLine *a, std::size_t m,
                                                           const TextLine *b, std::size_t n) {
    const long max = static_cast<long>(m + n);
    // Diagonal k is x - y and can be negative, so it is shifted to index the array. The one extra
    // slot on each side keeps k - 1 and k + 1 in range when k is at -max or max.
    const long offset = max + 1;
    std::vector<long> v(static_cast<std::size_t>(2 * max + 3), 0);
    std::vector<std::vector<std::int32_t>> trace;
    long found = 0;
    for (long d = 0; d <= max; ++d) {
        // Saved before the round writes anything. A round touches only every second diagonal and
        // reads the ones between, so this copy holds exactly the values its choices are based on.
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
        bool done = false;
        for (long k = -d; k <= d; k += 2) {
            long x;
            // Round 0 also takes this branch and reads the zero at diagonal 1, which starts the
            // path at the top left corner.
            if (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]))
                x = v[offset + k + 1];
            else
                x = v[offset + k - 1] + 1;
            long y = x - k;
            // Equal lines cost nothing, so the path follows them as far as they go before the
            // furthest x is stored.
            while (x < static_cast<long>(m) && y < static_cast<long>(n) && a[x] == b[y]) {
                ++x;
                ++y;
            }
            v[offset + k] = x;
            if (x >= static_cast<long>(m) && y >= static_cast<long>(n)) {
                done = true;
                break;
            }
        }
        if (done) {
            found = d;
            break;
        }
    }
    std::vector<bool> removed(m, false);
    std::vector<bool> inserted(n, false);
    long x = static_cast<long>(m);
    long y = static_cast<long>(n);
    // Walks back from the end, one edit for each round, repeating the forward choice on the saved
    // values. For old lines A, B and new lines B, C the search ends at d = 2: the way back marks C
    // (new offset 1) as inserted, then A (old offset 0) as removed. B is never marked, which is
    // what makes it a shared line.
    for (long d = found; d > 0; --d) {
        const std::vector<std::int32_t> &previous = trace[static_cast<std::size_t>(d)];
        // The saved slice starts at diagonal -d, so diagonal k sits at position k + d.
        auto at = [&](long k) {
            return static_cast<long>(previous[static_cast<std::size_t>(k + d)]);
        };
        long k = x - y;
        bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        long previousK = down ? k + 1 : k - 1;
        long previousX = at(previousK);
        long previousY = previousX - previousK;
        if (down)
            inserted[static_cast<std::size_t>(previousY)] = true;
        else
            removed[static_cast<std::size_t>(previousX)] = true;
        x = previousX;
        y = previousY;
    }
    return {removed, inserted};
}

std::vector<LineDiff::Hunk> hunksOf(const std::vector<Step> &steps,
                                    const std::vector<TextLine> &oldLines,
                                    const std::vector<TextLine> &newLines, std::size_t context) {
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].kind != Step::Kind::same)
            changed.push_back(i);
    std::vector<LineDiff::Hunk> hunks;
    std::size_t g = 0;
    while (g < changed.size()) {
        std::size_t first = changed[g];
        std::size_t last = first;
        ++g;
        // Two changes share a hunk when the unchanged lines between them would all be shown as
        // context anyway. With a context of 3, a gap of 6 lines joins them and a gap of 7 starts a
        // new hunk.
        while (g < changed.size() && changed[g] - last - 1 <= 2 * context)
            last = changed[g++];
        std::size_t from = first >= context ? first - context : 0;
        // There is at least one step here, since a changed one was found, so size() - 1 can't wrap
        // around.
        std::size_t to = std::min(last + context, steps.size() - 1);
        std::int64_t oldBefore = 0;
        std::int64_t newBefore = 0;
        // Added steps have no old line and removed steps no new line, so the two counts drift
        // apart as earlier changes pile up.
        for (std::size_t i = 0; i < from; ++i) {
            oldBefore += steps[i].kind != Step::Kind::added;
            newBefore += steps[i].kind != Step::Kind::removed;
        }
        LineDiff::Hunk hunk;
        for (std::size_t i = from; i <= to; ++i) {
            const Step &step = steps[i];
            LineDiff::Line line;
            if (step.kind == Step::Kind::same) {
                const TextLine &source = newLines[step.newIndex];
                line = {LineDiff::Kind::context, std::string(source.text),
                        static_cast<std::int64_t>(step.oldIndex + 1),
                        static_cast<std::int64_t>(step.newIndex + 1), !source.terminated};
                ++hunk.oldCount;
                ++hunk.newCount;
            } else if (step.kind == Step::Kind::removed) {
                const TextLine &source = oldLines[step.oldIndex];
                line = {LineDiff::Kind::removed, std::string(source.text),
                        static_cast<std::int64_t>(step.oldIndex + 1), std::nullopt,
                        !source.terminated};
                ++hunk.oldCount;
            } else {
                const TextLine &source = newLines[step.newIndex];
                line = {LineDiff::Kind::added, std::string(source.text), std::nullopt,
                        static_cast<std::int64_t>(step.newIndex + 1), !source.terminated};
                ++hunk.newCount;
            }
            hunk.lines.push_back(std::move(line));
        }
        hunk.oldStart = hunk.oldCount > 0 ? oldBefore + 1 : oldBefore;
        hunk.newStart = hunk.newCount > 0 ? newBefore + 1 : newBefore;
        hunks.push_back(std::move(hunk));
    }
    return hunks;
}

std::string range(std::int64_t start, std::int64_t count) {
    return count == 1 ? std::to_string(start) : std::to_string(start) + "," + std::to_string(count);
}

} // namespace

std::string LineDiff::Hunk::header() const {
    return "@@ -" + range(oldStart, oldCount) + " +" + range(newStart, newCount) + " @@";
}

LineDiff::Result LineDiff::compare(std::string_view oldText, std::string_view newText,
                                   std::int64_t context, std::int64_t limit) {
    std::vector<TextLine> oldLines = linesOf(oldText);
    std::vector<TextLine> newLines = linesOf(newText);
    std::size_t shorter = std::min(oldLines.size(), newLines.size());
    std::size_t prefix = 0;
    while (prefix < shorter && oldLines[prefix] == newLines[prefix])
        ++prefix;
    std::size_t suffix = 0;
    // Limited to what the prefix left over, so no line is counted at both ends. Going from
    // "a\na\n" to "a\n", the prefix takes one line, the suffix none, and one removed line remains.
    while (suffix < shorter - prefix &&
           oldLines[oldLines.size() - 1 - suffix] == newLines[newLines.size() - 1 - suffix])
        ++suffix;
    std::size_t m = oldLines.size() - prefix - suffix;
    std::size_t n = newLines.size() - prefix - suffix;
    if (m == 0 && n == 0)
        return Identical{};
    // Checked before the search because editScript's saved rounds grow with the square of the
    // number of edits. A middle of exactly the limit is still compared.
    if (static_cast<std::int64_t>(m + n) > limit)
        return TooLarge{static_cast<std::int64_t>(prefix + 1), static_cast<std::int64_t>(m),
                        static_cast<std::int64_t>(n)};

    auto [removed, inserted] = editScript(oldLines.data() + prefix, m, newLines.data() + prefix, n);
    std::vector<Step> steps;
    for (std::size_t i = 0; i < prefix; ++i)
        steps.push_back({Step::Kind::same, i, i});
    std::size_t i = 0;
    std::size_t j = 0;
    // Removals are emitted before additions at the same place. Lines left unmarked on both sides
    // are equal in number and order, so i and j advance together over them, and removals at the
    // very end are emitted before the break.
    while (true) {
        while (i < m && removed[i])
            steps.push_back({Step::Kind::removed, prefix + i++, 0});
        if (j >= n)
            break;
        if (inserted[j])
            steps.push_back({Step::Kind::added, 0, prefix + j++});
        else
            steps.push_back({Step::Kind::same, prefix + i++, prefix + j++});
    }
    for (std::size_t k = 0; k < suffix; ++k)
        steps.push_back(
            {Step::Kind::same, oldLines.size() - suffix + k, newLines.size() - suffix + k});
    // A negative context would turn into a huge unsigned number, so it counts as 0.
    return hunksOf(steps, oldLines, newLines,
                   static_cast<std::size_t>(std::max<std::int64_t>(context, 0)));
}

} // namespace corvane::core
