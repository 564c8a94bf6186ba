/*
 * Builds the texts for comparing an editor's version of a file with the one on disk or on another
 * computer, keeping no state between calls. content() first picks what the view shows from the
 * diff result; message() then words the states that put a sentence in place of the hunks, while
 * summary(), hunkTitle(), marker(), shown() and spoken() word the hunks and their lines. The
 * phrases from there() and side() are passed into the others as arguments, so one sentence pattern
 * serves both kinds of place.
 */
#include "CorvaneUI/Files/Editor/ComparePresentation.h"

#include "CorvaneUI/Presentation/MachineWording.h"

#include <QTextBoundaryFinder>

namespace corvane::ui {

namespace {

using core::LineDiff;

std::string grouped(std::int64_t number, const QLocale &locale) {
    return locale.toString(static_cast<qlonglong>(number)).toStdString();
}

// The first `count` user-perceived characters, and whether anything was left out.
std::pair<std::string, bool> firstCharacters(const std::string &text, std::int64_t count) {
    // Cheap common case: fewer bytes than characters asked for.
    if (static_cast<std::int64_t>(text.size()) <= count)
        return {text, false};
    // Counting goes by grapheme clusters over UTF-16, since a cut at a byte offset could split a
    // character.
    const QString whole = QString::fromStdString(text);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, whole);
    std::int64_t seen = 0;
    qsizetype at = 0;
    while (seen < count) {
        const qsizetype next = clusters.toNextBoundary();
        // No further boundary means the text has fewer than `count` characters, so it goes back
        // whole.
        if (next < 0)
            return {text, false};
        at = next;
        seen += 1;
    }
    // Exactly `count` characters leave nothing over: 2000 precomposed "é" are 4000 bytes and miss
    // the shortcut above, but the walk stops at the size of the text and reports no cut.
    if (at >= whole.size())
        return {text, false};
    return {whole.left(at).toStdString(), true};
}

} // namespace

// The first test that applies wins, so the order matters: a conflict that is over hides even a
// finished diff, and the result is read only after the check that there is one.
ComparePresentation::Content
ComparePresentation::content(bool conflictChanged, const std::optional<LineDiff::Result> &result) {
    if (!conflictChanged)
        return Content::noLongerDiffers;
    if (!result)
        return Content::waiting;
    if (std::holds_alternative<LineDiff::Identical>(*result))
        return Content::identical;
    if (std::holds_alternative<LineDiff::TooLarge>(*result))
        return Content::tooLarge;
    return Content::hunks;
}

std::string ComparePresentation::there(const std::optional<std::string> &machineName) {
    return machineName ? "on " + *machineName : std::string("on disk");
}

std::string ComparePresentation::side(const std::optional<std::string> &machineName) {
    return machineName ? MachineWording::compareSide(*machineName) : std::string("On disk");
}

std::string ComparePresentation::title(const std::string &fileName, const std::string &there) {
    return "\u201C" + fileName + "\u201D: your version and the one " + there;
}

std::string ComparePresentation::onlyTheirs(const std::string &there) {
    return "Only " + there;
}

std::optional<std::string>
ComparePresentation::summary(const std::optional<LineDiff::Result> &result,
                             const std::string &there) {
    // Null for a missing result as well as for an identical or too-large one; the optional is
    // dereferenced only when it holds a value.
    const auto *hunks = result ? std::get_if<std::vector<LineDiff::Hunk>>(&*result) : nullptr;
    if (!hunks)
        return std::nullopt;
    std::int64_t removed = 0;
    std::int64_t added = 0;
    for (const auto &hunk : *hunks)
        for (const auto &line : hunk.lines) {
            // Each comparison adds 1 or 0, and context lines add to neither sum. One removed and
            // three added lines with "on disk" give "1 line only in yours · 3 only on disk".
            removed += line.kind == LineDiff::Kind::removed;
            added += line.kind == LineDiff::Kind::added;
        }
    return std::to_string(removed) + (removed == 1 ? " line" : " lines") +
           " only in yours \u00B7 " + std::to_string(added) + " only " + there;
}

std::string ComparePresentation::message(Content content,
                                         const std::optional<LineDiff::Result> &result,
                                         const std::string &there, const QLocale &locale) {
    switch (content) {
    case Content::noLongerDiffers:
        return "The file " + there +
               " no longer differs from what the editor was loaded from, so there is nothing to "
               "compare.";
    case Content::identical:
        return "Your version and the one " + there + " are the same text.";
    case Content::tooLarge: {
        // Needs the same result that content() judged: std::get throws for any other alternative,
        // and an empty optional must not be dereferenced.
        const auto &large = std::get<LineDiff::TooLarge>(*result);
        return "The versions differ from line " + grouped(large.firstLine, locale) +
               " on: " + grouped(large.oldLines, locale) +
               (large.oldLines == 1 ? " line" : " lines") + " of yours and " +
               grouped(large.newLines, locale) + " " + there + ", too many to compare here.";
    }
    case Content::waiting:
    case Content::hunks:
        break;
    }
    return {};
}

std::string ComparePresentation::hunkTitle(const LineDiff::Hunk &hunk, const std::string &side,
                                           const QLocale &locale) {
    auto lines = [&](std::int64_t start, std::int64_t count) -> std::string {
        if (count == 0)
            return "no lines";
        if (count == 1)
            return "line " + grouped(start, locale);
        return "lines " + grouped(start, locale) + "\u2013" + grouped(start + count - 1, locale);
    };
    return "Yours: " + lines(hunk.oldStart, hunk.oldCount) + " \u00B7 " + side + ": " +
           lines(hunk.newStart, hunk.newCount);
}

std::string ComparePresentation::marker(LineDiff::Kind kind) {
    switch (kind) {
    case LineDiff::Kind::removed:
        return "\u2212";
    case LineDiff::Kind::added:
        return "+";
    case LineDiff::Kind::context:
        break;
    }
    return " ";
}

std::string ComparePresentation::shown(const LineDiff::Line &line) {
    if (line.text.empty())
        return " ";
    // The ellipsis marks a real cut only; a line of exactly longestLine characters gets none.
    auto [text, cut] = firstCharacters(line.text, longestLine);
    return cut ? text + " \u2026" : text;
}

std::string ComparePresentation::spoken(const LineDiff::Line &line, const std::string &there) {
    const std::string body =
        line.text.empty() ? std::string("blank") : firstCharacters(line.text, longestLine).first;
    const std::string tail = line.missingNewline ? ". " + std::string(missingNewline) : "";
    // A removed line speaks only the old number and an added line only the new one, so the other
    // may be missing and its 0 goes unspoken. A context line uses both.
    const std::string oldNumber = std::to_string(line.oldNumber.value_or(0));
    const std::string newNumber = std::to_string(line.newNumber.value_or(0));
    switch (line.kind) {
    case LineDiff::Kind::removed:
        return "Only in your version, line " + oldNumber + ": " + body + tail;
    case LineDiff::Kind::added:
        return "Only " + there + ", line " + newNumber + ": " + body + tail;
    case LineDiff::Kind::context:
        break;
    }
    const std::string where = oldNumber == newNumber
                                  ? "line " + oldNumber
                                  : "line " + oldNumber + " of yours, " + newNumber + " " + there;
    return "In both, " + where + ": " + body + tail;
}

std::string ComparePresentation::compareHelp(const std::optional<std::string> &machineName) {
    return machineName ? MachineWording::compareHelp(*machineName)
                       : "See what differs between your version and the one on disk.";
}

std::string ComparePresentation::reloadHelp(const std::optional<std::string> &machineName) {
    // The undo key is the editor's own Ctrl+Z here.
    return machineName ? MachineWording::reloadHelp(*machineName)
                       : "Replace your edits with the version on disk. Ctrl+Z brings them back.";
}

std::string ComparePresentation::keepMineHelp(const std::optional<std::string> &machineName) {
    return machineName ? MachineWording::keepMineHelp(*machineName)
                       : "Keep editing your version. Saving will ask before replacing the file on "
                         "disk.";
}

} // namespace corvane::ui
