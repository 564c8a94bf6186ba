/*
 * Checks how a program's folder is sorted into settled, read-only volume or translocated. The
 * first test gives the decision ready-made facts; the second lets it gather them from real
 * folders. Those lie under the temporary folder, which alone makes a copy translocated, so settled
 * there has to come from an install or build folder.
 */
#include "CorvaneUI/App/LaunchLocation.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace corvane::ui {
namespace {

TEST(LaunchLocation, BuildAndInstallFoldersWinThenTemporaryFoldersThenReadOnlyMounts) {
    using F = launchLocation::Facts;
    // The facts stand in the order build folder, temporary folder, read-only volume, install
    // folder. The third row is temporary and read-only at once and comes out translocated; in the
    // last three, a build or install folder outweighs the rest.
    const std::pair<F, LaunchLocation> cases[] = {
        {F{false, false, false, false}, LaunchLocation::settled},
        {F{false, false, true, false}, LaunchLocation::readOnlyVolume},
        {F{false, true, true, false}, LaunchLocation::translocated},
        {F{false, true, false, false}, LaunchLocation::translocated},
        {F{true, true, true, false}, LaunchLocation::settled},
        {F{false, true, true, true}, LaunchLocation::settled},
        {F{false, true, false, true}, LaunchLocation::settled},
    };
    for (const auto &[facts, expected] : cases)
        EXPECT_EQ(launchLocation::of(facts), expected);
}

TEST(LaunchLocation, ReadsTheFactsOfRealFolders) {
    namespace fs = std::filesystem;
    QTemporaryDir temporary; // under the temporary folder
    const fs::path folder = temporary.path().toStdString();
    // Nothing exists at this path yet, and a parent named libexec does not help when no install
    // folders are given.
    EXPECT_EQ(launchLocation::of(folder / "libexec" / "corvane", {}), LaunchLocation::translocated);

    // A home under the temporary folder: its install folder's copy is where it belongs, reached
    // through a link too; a copy merely somewhere below that folder is not.
    const fs::path install = folder / "home" / ".local" / "libexec";
    fs::create_directories(install / "corvane");
    fs::create_directories(install / "old" / "corvane");
    // "linked/corvane" leads to the installed copy, so links have to be resolved before the parent
    // folder is compared.
    fs::create_directory_symlink(install, folder / "linked");
    const std::vector<fs::path> installs{"/usr/local/libexec", install};
    EXPECT_EQ(launchLocation::of(install / "corvane", installs), LaunchLocation::settled);
    EXPECT_EQ(launchLocation::of(folder / "linked" / "corvane", installs), LaunchLocation::settled);
    // The parent here is "old", not the install folder itself, so the copy does not count as
    // installed.
    EXPECT_EQ(launchLocation::of(install / "old" / "corvane", installs),
              LaunchLocation::translocated);
    EXPECT_EQ(launchLocation::of(folder / "unpacked" / "corvane", installs),
              LaunchLocation::translocated);

    // An empty CMakeCache.txt next to the bundle is enough to mark a build folder. The list of
    // install folders is empty below, so nothing else could make the copy settled.
    std::ofstream(folder / "CMakeCache.txt") << "";
    fs::create_directories(folder / "Corvane");
    EXPECT_EQ(launchLocation::of(folder / "Corvane", {}), LaunchLocation::settled);

    EXPECT_FALSE(launchLocation::factsOf(folder, {}).isOnReadOnlyVolume);
}

TEST(LaunchLocation, PlacesNameTheFolderInWords) {
    EXPECT_EQ(launchLocation::place(LaunchLocation::settled), "where it is");
    EXPECT_EQ(launchLocation::place(LaunchLocation::readOnlyVolume), "a disk it can’t write to");
    EXPECT_EQ(launchLocation::place(LaunchLocation::translocated), "a temporary folder");
}

} // namespace
} // namespace corvane::ui
