#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Settings/SettingsPresentation.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <vector>

namespace corvane::ui {
namespace {

QImage imageOf(std::string_view symbol) {
    return Icons::named(symbol).pixmap(32).toImage();
}

TEST(Icons, EverySymbolGetsAnIconAndAgentsGetTheirOwnMarks) {
    EXPECT_EQ(Icons::themeName("folder"), "folder");
    EXPECT_EQ(Icons::themeName("no.such.symbol"), "");
    for (const char *symbol : {"folder", "trash", "no.such.symbol", ""})
        EXPECT_FALSE(Icons::named(symbol).isNull()) << symbol;
    const QImage claude = Icons::agentMark(ProviderID::claudeCode).pixmap(32).toImage();
    const QImage codex = Icons::agentMark(ProviderID::codex).pixmap(32).toImage();
    EXPECT_FALSE(claude.isNull());
    EXPECT_NE(claude, codex);
}

// Where the symbol names the interface uses are written. A name stands in a literal that is
// dotted ("doc.badge.plus"), or on a line (or two below one) that speaks of a symbol or an icon,
// or right before the tint it is drawn in, or in a function whose name speaks of a symbol.
std::map<std::string, std::string> symbolsNamedInSources() {
    static const std::regex literal(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re");
    static const std::regex mentionsSymbol(R"re(symbol|Symbol|Icons::|\bicon\b|\.icon\b)re");
    static const std::regex beforeTint(R"re("([a-z][a-z0-9.]*)",\s*(Tint|IndicatorColor|Ink)::)re");
    const std::set<std::string> domains{"co", "org", "com", "io", "net"};
    const std::set<std::string> fileKinds{"json", "jsonl", "lock", "sock", "sqlite",
                                          "conf", "md",    "txt",  "js",   "list"};
    std::map<std::string, std::string> found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(CORVANE_UI_SOURCES)) {
        const auto extension = entry.path().extension();
        if (extension != ".cpp" && extension != ".h")
            continue;
        // The icon tables themselves name what is drawn, not what is used.
        if (entry.path().parent_path().filename() == "Kit" &&
            entry.path().stem().string().starts_with("Icon"))
            continue;
        std::ifstream file(entry.path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        bool inSymbolFunction = false;
        for (std::size_t at = 0; at < lines.size(); ++at) {
            const std::string &line = lines[at];
            // A line that starts at the margin and opens a parenthesis begins a function.
            if (!line.empty() && std::isalpha(static_cast<unsigned char>(line[0])) &&
                line.find('(') != std::string::npos)
                inSymbolFunction = line.find("ymbol") != std::string::npos;
            if (line.find('"') == std::string::npos ||
                line.find("setObjectName") != std::string::npos)
                continue;
            bool spoken = inSymbolFunction;
            for (std::size_t back = 0; back <= 2 && back <= at; ++back)
                spoken = spoken || std::regex_search(lines[at - back], mentionsSymbol);
            std::string joined = line + (at + 1 < lines.size() ? " " + lines[at + 1] : "");
            std::set<std::string> tinted;
            for (std::sregex_iterator it(joined.begin(), joined.end(), beforeTint), end; it != end;
                 ++it)
                tinted.insert((*it)[1]);
            for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it) {
                const std::string name = (*it)[1];
                const auto dot = name.find('.');
                const bool dotted = dot != std::string::npos;
                if (dotted && (domains.contains(name.substr(0, dot)) ||
                               fileKinds.contains(name.substr(name.rfind('.') + 1))))
                    continue;
                if (dotted || spoken || tinted.contains(name))
                    found.emplace(name,
                                  entry.path().filename().string() + ":" + std::to_string(at + 1));
            }
        }
    }
    return found;
}

// Without an icon theme (a bare X server, the offscreen platform) every symbol the interface
// names is drawn, not left to the generic ring, and no two symbols of different meaning look
// alike.
TEST(Icons, EverySymbolNamedInTheSourcesHasAMarkOfItsOwn) {
    std::map<std::string, std::string> symbols = symbolsNamedInSources();
    // The scan finds the names where they are written; a few that must be there make sure it
    // still reads the files.
    for (const char *known : {"eye", "arrow.right.to.line", "doc.badge.plus", "trash", "lock"})
        EXPECT_TRUE(symbols.contains(known)) << known << " was not found in the sources";
    for (const std::string &machine : MachinesModel::icons)
        symbols.emplace(machine, "MachinesModel::icons");
    for (const auto &tab : SettingsPresentation::tabs(true))
        symbols.emplace(tab.symbol, "SettingsPresentation::tabs");

    const QImage generic = imageOf("no.such.symbol");
    // Two names for one thing share one mark.
    const std::map<std::string, std::string> sameAs{{"sidebar.left", "sidebar.leading"},
                                                    {"terminal", "apple.terminal"}};
    std::map<std::string, QImage> seen;
    for (const auto &[symbol, where] : symbols) {
        const QImage mark = imageOf(symbol);
        EXPECT_NE(mark, generic) << symbol << " (" << where << ") falls back to the generic ring";
        if (sameAs.contains(symbol))
            continue;
        for (const auto &[other, image] : seen)
            EXPECT_NE(mark, image) << symbol << " looks like " << other;
        seen.emplace(symbol, mark);
    }
    for (const auto &[symbol, same] : sameAs)
        EXPECT_EQ(imageOf(symbol), imageOf(same)) << symbol;
}

// The views tint marks in a state's colour: a filled disc keeps its figure open, so a tinted
// "needs an answer" is not a plain dot.
TEST(Icons, ATintedMarkTakesTheColourAndKeepsItsFigureOpen) {
    const QColor green(0x28, 0xA7, 0x45);
    for (const char *symbol : {"checkmark.circle.fill", "xmark.circle.fill",
                               "questionmark.circle.fill", "exclamationmark.circle.fill"}) {
        const QImage mark = Icons::tinted(symbol, 32, green).toImage();
        ASSERT_EQ(mark.width(), 32) << symbol;
        const QColor edge = mark.pixelColor(16, 4);
        EXPECT_EQ(edge.rgb(), green.rgb()) << symbol;
        EXPECT_EQ(edge.alpha(), 255) << symbol;
        int open = 0;
        for (int x = 10; x < 22; ++x)
            for (int y = 8; y < 24; ++y)
                open += mark.pixelColor(x, y).alpha() == 0;
        EXPECT_GT(open, 10) << symbol << ": the figure inside the disc is cut out";
        EXPECT_LT(open, 12 * 16 / 2) << symbol << ": most of the disc stays filled";
    }
}

} // namespace
} // namespace corvane::ui
