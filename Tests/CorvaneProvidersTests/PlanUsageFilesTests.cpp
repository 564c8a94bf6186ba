/*
 * Tests a cache of plan usage readings kept by file path and by the file's metadata at the time of
 * reading. One lookup answers only while the metadata is unchanged; the other returns the last
 * reading whatever has become of the file.
 */
#include "CorvaneProviders/Support/PlanUsageFiles.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::providers;
using namespace std::chrono_literals;

namespace {

// Readings differ only in the percentage, which tells the tests which one came back.
PlanUsage usage(double percent) {
    return PlanUsage(
        ProviderID::codex, "pro",
        {PlanUsage::Limit(PlanUsage::Window::session(), percent, std::nullopt, std::nullopt)},
        Date(1000s), PlanUsage::Source::response);
}

const FileMetadata stamp{7, 120, Date(500s)};

TEST(PlanUsageFilesTest, AnswersOnlyForAnUnchangedFile) {
    PlanUsageFiles files;
    // The outer optional says whether the file is cached, the inner one whether it held a reading.
    EXPECT_EQ(files.reading("/r/a.json", stamp), std::nullopt);
    EXPECT_EQ(files.lastReading("/r/a.json"), std::nullopt);

    files.store(usage(10), "/r/a.json", stamp);
    EXPECT_EQ(files.reading("/r/a.json", stamp),
              std::optional<std::optional<PlanUsage>>(usage(10)));

    // Any part of the stamp changed: not cached, but the last reading is still there.
    for (FileMetadata changed : {FileMetadata{8, 120, Date(500s)}, FileMetadata{7, 121, Date(500s)},
                                 FileMetadata{7, 120, Date(501s)}}) {
        EXPECT_EQ(files.reading("/r/a.json", changed), std::nullopt);
        EXPECT_EQ(files.lastReading("/r/a.json"), usage(10));
    }

    // A path has one entry: the new reading replaces the old, and the old stamp no longer answers.
    files.store(usage(20), "/r/a.json", FileMetadata{7, 130, Date(600s)});
    EXPECT_EQ(files.reading("/r/a.json", stamp), std::nullopt);
    EXPECT_EQ(files.lastReading("/r/a.json"), usage(20));
}

TEST(PlanUsageFilesTest, RemembersAFileThatHeldNothing) {
    PlanUsageFiles files;
    files.store(std::nullopt, "/r/empty.json", stamp);
    std::optional<std::optional<PlanUsage>> cached = files.reading("/r/empty.json", stamp);
    // Remembering the empty result spares reading an unchanged file again. lastReading cannot show
    // the difference, as it is empty either way.
    ASSERT_TRUE(cached.has_value());
    EXPECT_FALSE(cached->has_value());
    EXPECT_EQ(files.lastReading("/r/empty.json"), std::nullopt);
}

TEST(PlanUsageFilesTest, KeepsOnlyTheNamedFiles) {
    PlanUsageFiles files;
    files.store(usage(1), "/r/a", stamp);
    files.store(usage(2), "/r/b", stamp);
    files.store(std::nullopt, "/r/c", stamp);
    files.keepOnly({"/r/b", "/r/zzz"});
    EXPECT_EQ(files.lastReading("/r/a"), std::nullopt);
    EXPECT_EQ(files.lastReading("/r/b"), usage(2));
    // Checked through reading, because lastReading would be empty for this file even if it had
    // been kept.
    EXPECT_EQ(files.reading("/r/c", stamp), std::nullopt);
    files.keepOnly({});
    EXPECT_EQ(files.reading("/r/b", stamp), std::nullopt);
}

} // namespace
