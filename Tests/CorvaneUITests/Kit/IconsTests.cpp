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

} // namespace
} // namespace corvane::ui
