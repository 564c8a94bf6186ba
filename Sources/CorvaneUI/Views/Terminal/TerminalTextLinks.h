#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class VtScreen;

// What a Ctrl-click on a terminal's cell opens, read from the screen's lines.
struct TerminalTextLinks {
    // The target of a link the program wrote around the cell (OSC 8), else an http or https
    // address in the text around it, across soft-wrapped rows; none for anything else. `line`
    // indexes the screen's lines.
    static std::optional<std::string> at(const VtScreen &screen, std::size_t line, int column);
    // The cells of the logical line around a line (one string per cell, empty for the second
    // half of a wide character), with the index of the given cell among them.
    static std::vector<std::string> logicalCells(const VtScreen &screen, std::size_t line,
                                                 int column, std::size_t &index);

private:
    static std::optional<std::string> programLinkAt(const VtScreen &screen, std::size_t line,
                                                    int column);
    static std::optional<std::string> webAddressAt(const VtScreen &screen, std::size_t line,
                                                   int column);
};

} // namespace corvane::ui
