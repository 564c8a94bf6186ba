/*
 * Turns line and column numbers into UTF-16 offsets in the editor's text, and sizes the
 * line-number ruler. lineStarts() scans the whole text for breaks, and ranges() runs it anew on
 * each call to find its line, so no table has to be kept up to date with edits.
 */
#include "CorvaneUI/Files/Editor/EditorLines.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace corvane::ui::EditorLines {

namespace {

bool endsLineAlone(char16_t unit) {
    return unit == u'\u2028' || unit == u'\u2029' || unit == u'\u0085';
}

} // namespace

std::vector<std::int64_t> lineStarts(QStringView text) {
    std::vector<std::int64_t> starts{0};
    bool pendingReturn = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit == u'\n') {
            starts.push_back(i + 1);
            pendingReturn = false;
            continue;
        }
        // A CR is settled one unit late, because an LF after it makes both one break. In
        // "a\r\nb\rc" the LF adds 3, and the "c" after the lone CR adds 5, giving 0, 3, 5.
        if (pendingReturn)
            starts.push_back(i);
        if (endsLineAlone(unit))
            starts.push_back(i + 1);
        pendingReturn = unit == u'\r';
    }
    if (pendingReturn)
        starts.push_back(size);
    return starts;
}

Ranges ranges(const core::TextLocation &location, QStringView text) {
    const std::vector<std::int64_t> starts = lineStarts(text);
    const auto count = static_cast<std::int64_t>(starts.size());
    const std::int64_t index = std::clamp<std::int64_t>(location.line, 1, count) - 1;
    const std::int64_t start = starts[static_cast<std::size_t>(index)];
    std::int64_t end = index + 1 < count ? starts[static_cast<std::size_t>(index + 1)]
                                         : static_cast<std::int64_t>(text.size());
    // Leave the break out: LF with a CR before it, or any one break unit.
    if (end > start && index + 1 < count) {
        const char16_t last = text[end - 1].unicode();
        --end;
        // For "ab\r\ncd" the first line shrinks from 4 to 3 to 2. The check against `start` stops
        // a text that begins with LF from being read at offset -1.
        if (last == u'\n' && end > start && text[end - 1] == u'\r')
            --end;
    }
    const EditorPlace::Range line{start, end - start};
    if (!location.column)
        return {line, line};
    std::int64_t at = start;
    if (*location.column > 1 && end > start) {
        const QStringView within = text.mid(start, end - start);
        QTextBoundaryFinder steps(QTextBoundaryFinder::Grapheme, within.data(), within.size());
        // Column 1 is the line's start, so column n takes n - 1 steps: in "a😀b" column 3 lands at
        // offset 3, behind the two units of the emoji. The finder sees this line only and cannot
        // step past its end.
        for (std::int64_t step = 1; step < *location.column; ++step) {
            const qsizetype next = steps.toNextBoundary();
            if (next < 0)
                break;
            at = start + next;
        }
    }
    return {{at, 0}, line};
}

double labelPointSize(double textPointSize) {
    // Below 9 points the digits stop being readable, so small text keeps 9-point labels.
    return std::max(textPointSize - 2, 9.0);
}

int rulerThickness(double digitWidth, std::int64_t lines) {
    int digits = 1;
    // Each division by ten adds a digit, so 1000 lines count four; with digits 7.5 wide that makes
    // 7.5 * 4 + 16 = 46.
    for (std::int64_t count = std::max<std::int64_t>(1, lines); count >= 10; count /= 10)
        ++digits;
    return static_cast<int>(std::ceil(digitWidth * std::max(digits, 3) + 16));
}

} // namespace corvane::ui::EditorLines
