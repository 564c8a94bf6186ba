#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Machines/MachinesModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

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

// Without an icon theme (a bare X server, the offscreen platform) every symbol the views name is
// drawn, not left to the generic ring, and no two symbols of different meaning look alike.
TEST(Icons, EverySymbolTheViewsNameHasAMarkOfItsOwn) {
    std::vector<std::string> symbols{
        // toolbar, panes and tabs
        "sidebar.leading", "folder", "apple.terminal", "square.grid.2x2", "square.grid.2x2.fill",
        "square.grid.3x3", "plus", "minus", "xmark", "magnifyingglass", "chevron.down",
        "chevron.up", "chevron.left", "chevron.right", "rectangle.split.2x1", "rectangle.split.1x2",
        "rectangle.split.2x2", "rectangle.stack", "macwindow", "macwindow.on.rectangle",
        "play.fill", "stop.fill", "stop.circle", "doc.on.clipboard", "doc.on.doc",
        "arrow.triangle.branch", "laptopcomputer.and.iphone",
        // sidebar: filter, archive chip, pins, placeholder
        "network", "archivebox", "pin", "pin.fill", "hourglass", "tray",
        // states, attention and checks
        "circle", "ellipsis.circle", "ellipsis.circle.fill", "play.circle.fill",
        "pause.circle.fill", "stop.circle.fill", "arrow.up.forward.circle.fill",
        "exclamationmark.circle.fill", "questionmark.circle.fill", "xmark.circle.fill",
        "checkmark.circle.fill", "exclamationmark.triangle", "exclamationmark.triangle.fill",
        "bolt.horizontal.circle", "progress.indicator", "questionmark.square.dashed"};
    for (const std::string &machine : MachinesModel::icons)
        if (std::find(symbols.begin(), symbols.end(), machine) == symbols.end())
            symbols.push_back(machine);

    const QImage generic = imageOf("no.such.symbol");
    std::map<std::string, QImage> seen;
    for (const std::string &symbol : symbols) {
        const QImage mark = imageOf(symbol);
        EXPECT_NE(mark, generic) << symbol << " falls back to the generic ring";
        for (const auto &[other, image] : seen)
            EXPECT_NE(mark, image) << symbol << " looks like " << other;
        seen.emplace(symbol, mark);
    }
    // Two names for one thing share one mark.
    EXPECT_EQ(imageOf("sidebar.left"), imageOf("sidebar.leading"));
    EXPECT_EQ(imageOf("terminal"), imageOf("apple.terminal"));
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
