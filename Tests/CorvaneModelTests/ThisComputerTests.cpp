/*
 * Checks that a computer's name comes from the pretty host name in its machine-info text, then
 * from the host name when that is missing or empty, and last from fixed words.
 */
#include "model/ThisComputer.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ThisComputer, ThePrettyNameWinsThenTheHostName) {
    const struct {
        std::optional<std::string> machineInfo;
        std::string host;
        std::string name;
    } cases[] = {
        {"CHASSIS=laptop\nPRETTY_HOSTNAME=\"Ada's laptop\"\n", "ada-x1", "Ada's laptop"},
        {"PRETTY_HOSTNAME='Build box'", "bb", "Build box"},
        {"PRETTY_HOSTNAME=\"\"\n", "ada-x1", "ada-x1"},
        {"ICON_NAME=computer", "ada-x1", "ada-x1"},
        {std::nullopt, "ada-x1", "ada-x1"},
        {std::nullopt, "", "this computer"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(computerName(c.machineInfo, c.host), c.name) << c.machineInfo.value_or("none");
    // The running machine's name can't be predicted, so only its presence is checked.
    EXPECT_FALSE(thisComputersName().empty());
}

} // namespace
} // namespace corvane
