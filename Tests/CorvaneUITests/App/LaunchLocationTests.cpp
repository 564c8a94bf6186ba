#include "CorvaneUI/App/LaunchLocation.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace corvane::ui {
namespace {

TEST(LaunchLocation, BuildFoldersWinThenTemporaryFoldersThenReadOnlyMounts) {
    using F = launchLocation::Facts;
    const std::pair<F, LaunchLocation> cases[] = {
        {F{false, false, false}, LaunchLocation::settled},
        {F{false, false, true}, LaunchLocation::readOnlyVolume},
        {F{false, true, true}, LaunchLocation::translocated},
        {F{false, true, false}, LaunchLocation::translocated},
        {F{true, true, true}, LaunchLocation::settled},
    };
    for (const auto &[facts, expected] : cases)
        EXPECT_EQ(launchLocation::of(facts), expected);
}

TEST(LaunchLocation, ReadsTheFactsOfRealFolders) {
    QTemporaryDir temporary; // under the temporary folder
    const std::filesystem::path folder = temporary.path().toStdString();
    EXPECT_EQ(launchLocation::of(folder / "libexec" / "corvane"), LaunchLocation::translocated);

    std::ofstream(folder / "CMakeCache.txt") << "";
    std::filesystem::create_directories(folder / "Corvane");
    EXPECT_EQ(launchLocation::of(folder / "Corvane"), LaunchLocation::settled);

    EXPECT_FALSE(launchLocation::factsOf(folder).isOnReadOnlyVolume);
}

TEST(LaunchLocation, PlacesNameTheFolderInWords) {
    EXPECT_EQ(launchLocation::place(LaunchLocation::settled), "where it is");
    EXPECT_EQ(launchLocation::place(LaunchLocation::readOnlyVolume), "a disk it can’t write to");
    EXPECT_EQ(launchLocation::place(LaunchLocation::translocated), "a temporary folder");
}

} // namespace
} // namespace corvane::ui
