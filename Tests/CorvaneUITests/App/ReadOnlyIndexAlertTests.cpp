#include "CorvaneUI/App/ReadOnlyIndexAlert.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace corvane::ui {
namespace {

bool readsOut(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// A log left read-only by a start over a read-only index keeps everything from being recorded
// once the index itself is writable again: the advice names each file that must change.
TEST(ReadOnlyIndexAlert, NamesEveryFileThatMustBeMadeWritable) {
    const std::filesystem::path index = "/d/corvane.sqlite";
    const std::error_code denied(EACCES, std::generic_category());
    const AlertSpec alone = ReadOnlyIndexAlert::spec(index, denied, {index});
    EXPECT_TRUE(readsOut(alone.body, "\u201C/d/corvane.sqlite\u201D")) << alone.body;
    EXPECT_TRUE(readsOut(alone.body, "Make it writable (for example with chmod u+w)"))
        << alone.body;

    const AlertSpec logs = ReadOnlyIndexAlert::spec(
        index, denied, {index, "/d/corvane.sqlite-wal", "/d/corvane.sqlite-shm"});
    EXPECT_TRUE(readsOut(logs.body, "Make these files writable")) << logs.body;
    for (const char *file : {"corvane.sqlite\u201D,", "corvane.sqlite-wal", "corvane.sqlite-shm"})
        EXPECT_TRUE(readsOut(logs.body, file)) << file << ": " << logs.body;
    EXPECT_TRUE(readsOut(logs.body, denied.message())) << logs.body;
    EXPECT_EQ(logs.buttons, std::vector<std::string>{"OK"});
}

} // namespace
} // namespace corvane::ui
