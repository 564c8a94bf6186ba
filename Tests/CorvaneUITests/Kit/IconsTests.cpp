#include "CorvaneUI/Kit/Icons.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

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

// Without an icon theme (a bare X server) each of these is drawn, not left to the generic ring.
TEST(Icons, TheWorkspaceSymbolsHaveMarksOfTheirOwn) {
    const QImage generic = Icons::named("no.such.symbol").pixmap(32).toImage();
    std::vector<QImage> seen;
    for (const char *symbol : {"xmark", "play.fill", "stop.circle", "chevron.down",
                               "rectangle.split.2x1", "rectangle.split.1x2"}) {
        const QImage mark = Icons::named(symbol).pixmap(32).toImage();
        EXPECT_NE(mark, generic) << symbol;
        for (const QImage &other : seen)
            EXPECT_NE(mark, other) << symbol;
        seen.push_back(mark);
    }
}

} // namespace
} // namespace corvane::ui
