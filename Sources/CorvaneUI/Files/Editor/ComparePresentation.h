#pragma once

#include "CorvaneCore/Files/LineDiff.h"

#include <QLocale>

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::ui {

// The texts of the comparison of an editor buffer ("your version", the old text of the diff)
// with the file on disk or on another computer (the new text). `there` names the other side
// inside sentences: "on disk", or "on " and the computer's name; `side` labels it ("On disk",
// or the computer's side label); the buttons' help texts take the computer's name, none for
// this one. Numbers in titles and the too-large message follow the locale's digit grouping;
// counts and spoken numbers stay plain.
struct ComparePresentation {
    ComparePresentation() = delete;

    static constexpr int context = 3;
    static constexpr std::int64_t limit = 5000;
    // Longer lines are cut for display and speech, so a minified file cannot stall layout.
    static constexpr std::int64_t longestLine = 2000;

    // What the content area shows, in order of precedence.
    enum class Content { noLongerDiffers, waiting, identical, tooLarge, hunks };
    static Content content(bool conflictChanged,
                           const std::optional<core::LineDiff::Result> &result);

    static std::string there(const std::optional<std::string> &machineName);
    static std::string side(const std::optional<std::string> &machineName);
    static std::string title(const std::string &fileName, const std::string &there);
    static std::string onlyTheirs(const std::string &there);
    static constexpr const char *onlyYours = "Only in your version";
    // Counts of the removed and added lines of all hunks; none unless the result has hunks.
    static std::optional<std::string> summary(const std::optional<core::LineDiff::Result> &result,
                                              const std::string &there);
    static std::string message(Content content, const std::optional<core::LineDiff::Result> &result,
                               const std::string &there, const QLocale &locale = QLocale());
    static std::string hunkTitle(const core::LineDiff::Hunk &hunk, const std::string &side,
                                 const QLocale &locale = QLocale());

    // "−" (U+2212), "+" or a space.
    static std::string marker(core::LineDiff::Kind kind);
    // The line as a row shows it: a space for an empty line, cut after longestLine characters.
    static std::string shown(const core::LineDiff::Line &line);
    static constexpr const char *missingNewline = "No line break at the end of the file";
    static std::string spoken(const core::LineDiff::Line &line, const std::string &there);

    static std::string compareHelp(const std::optional<std::string> &machineName);
    static std::string reloadHelp(const std::optional<std::string> &machineName);
    static std::string keepMineHelp(const std::optional<std::string> &machineName);
};

} // namespace corvane::ui
