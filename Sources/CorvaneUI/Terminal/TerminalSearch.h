#pragma once

#include "CorvaneUI/Terminal/TerminalSelection.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class VtScreen;

// Finds a text in a terminal's scrollback and screen. Matches may run across soft-wrapped rows;
// case is ignored unless asked for.
class TerminalSearch {
public:
    struct Match {
        TextPoint start; // first cell
        TextPoint end;   // one past the last cell
        bool operator==(const Match &) const = default;
    };

    static std::vector<Match> findAll(const VtScreen &screen, const std::string &query,
                                      bool caseSensitive = false);

    // The match after (or, backwards, before) a point, wrapping around; none without matches.
    static std::optional<Match> next(const std::vector<Match> &matches, TextPoint from,
                                     bool backwards);
};

} // namespace corvane::ui
