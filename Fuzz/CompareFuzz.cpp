// The compare step: the editor's text against a file's bytes on disk, as the compare sheet
// reads them (decoded, then diffed line by line), and the sentences it shows. The hunks must
// tell the truth: the old text with them applied is the new text, every line where its number
// says, and each hunk's counts those of its lines.
//
// Byte 0 chooses the context lines (byte % 5) and a small limit for the middle when its bit
// 0x80 is set; the first half of the rest is the editor's text, the second the disk's bytes.
#include "CorvaneCore/Files/LineDiff.h"
#include "CorvaneCore/Files/TextFile.h"
#include "CorvaneUI/Files/Editor/ComparePresentation.h"
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>

using namespace corvane;
using core::LineDiff;

namespace {

struct TextLine {
    std::string text;
    bool terminated = false;
    bool operator==(const TextLine &) const = default;
};

void fail(const char *what) {
    std::fprintf(stderr, "compare: %s\n", what);
    std::abort();
}

std::vector<TextLine> linesOf(std::string_view text) {
    std::vector<TextLine> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            lines.push_back({std::string(text.substr(start)), false});
            break;
        }
        lines.push_back({std::string(text.substr(start, feed - start)), true});
        start = feed + 1;
    }
    return lines;
}

void checkLine(const std::vector<TextLine> &lines, std::optional<std::int64_t> number,
               const LineDiff::Line &line) {
    if (!number || *number < 1 || *number > static_cast<std::int64_t>(lines.size()))
        fail("a line's number is outside its text");
    const TextLine &at = lines[static_cast<std::size_t>(*number - 1)];
    if (at.text != line.text || at.terminated == line.missingNewline)
        fail("a line is not the one its number names");
}

void checkHunks(const std::vector<LineDiff::Hunk> &hunks, const std::vector<TextLine> &old,
                const std::vector<TextLine> &fresh) {
    std::vector<TextLine> applied;
    std::size_t next = 0;
    const auto copyUpTo = [&](std::size_t end) {
        if (end < next || end > old.size())
            fail("hunks go back in the old text or past its end");
        applied.insert(applied.end(), old.begin() + static_cast<std::ptrdiff_t>(next),
                       old.begin() + static_cast<std::ptrdiff_t>(end));
        next = end;
    };
    for (const LineDiff::Hunk &hunk : hunks) {
        // The old lines before the hunk stay; a hunk of only added lines starts after the line
        // its old start names.
        if (hunk.oldStart < 0)
            fail("a hunk starts before the old text");
        copyUpTo(static_cast<std::size_t>(
            hunk.oldCount == 0 ? hunk.oldStart : std::max<std::int64_t>(hunk.oldStart - 1, 0)));
        std::int64_t oldCount = 0;
        std::int64_t newCount = 0;
        for (const LineDiff::Line &line : hunk.lines) {
            if (line.kind != LineDiff::Kind::added) {
                checkLine(old, line.oldNumber, line);
                const auto at = static_cast<std::size_t>(*line.oldNumber - 1);
                if (at != next)
                    fail("a hunk's old lines are not the next ones");
                next = at + 1;
                ++oldCount;
            }
            if (line.kind != LineDiff::Kind::removed) {
                checkLine(fresh, line.newNumber, line);
                applied.push_back({line.text, !line.missingNewline});
                ++newCount;
            }
        }
        if (oldCount != hunk.oldCount || newCount != hunk.newCount)
            fail("a hunk's counts are not those of its lines");
        (void)hunk.header();
        (void)ui::ComparePresentation::hunkTitle(hunk, "On disk");
        for (const LineDiff::Line &line : hunk.lines)
            (void)ui::ComparePresentation::shown(line);
    }
    copyUpTo(old.size());
    if (applied != fresh)
        fail("the old text with the hunks applied is not the new text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    const int context = input.front() % 5;
    const std::int64_t limit = (input.front() & 0x80) != 0 ? 8 : LineDiff::defaultLimit;
    const std::string_view rest = input.rest().text();
    const std::string mine(rest.substr(0, rest.size() / 2));
    const std::string_view disk = rest.substr(rest.size() / 2);
    const std::string theirs = core::TextFile::decode(bytes::fromText(disk)).text;

    const LineDiff::Result result = LineDiff::compare(mine, theirs, context, limit);
    if (std::holds_alternative<LineDiff::Identical>(result) != (mine == theirs))
        fail("identical texts and an identical result disagree");
    if (const auto *hunks = std::get_if<std::vector<LineDiff::Hunk>>(&result))
        checkHunks(*hunks, linesOf(mine), linesOf(theirs));
    if (const auto *large = std::get_if<LineDiff::TooLarge>(&result))
        if (large->firstLine < 1 || large->oldLines < 0 || large->newLines < 0)
            fail("a middle too large has no place");
    const std::optional<LineDiff::Result> shown = result;
    (void)ui::ComparePresentation::summary(shown, "the disk");
    (void)ui::ComparePresentation::message(ui::ComparePresentation::content(true, shown), shown,
                                           "the disk");
    return 0;
}
