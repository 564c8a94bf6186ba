#include "CorvaneUI/Platform/DefaultsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace corvane::ui {
namespace {

struct StoreFile {
    QTemporaryDir folder;
    std::string path = folder.filePath("defaults.json").toStdString();
};

TEST(DefaultsStore, EveryValueKeepsItsTypeThroughTheFile) {
    StoreFile file;
    const Date when = date::fromSecondsSinceReferenceDate(812345678.5);
    {
        DefaultsStore store(file.path);
        store.setBoolean("Flag.False", false);
        store.setBoolean("Flag.True", true);
        store.setString("Text.False", "false");
        store.setInteger("Count", 42);
        store.setNumber("Ratio", 1.0);
        store.setStrings("Names", {"a", "b"});
        store.setData("Bytes", QByteArray("\0\1\2", 3));
        store.setDate("When", when);
        store.sync();
    }
    DefaultsStore reread(file.path);
    EXPECT_EQ(reread.boolean("Flag.False"), false);
    EXPECT_EQ(reread.boolean("Flag.True"), true);
    EXPECT_EQ(reread.string("Text.False"), "false");
    EXPECT_EQ(reread.integer("Count"), 42);
    EXPECT_EQ(reread.number("Ratio"), 1.0);
    EXPECT_EQ(reread.strings("Names"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reread.data("Bytes"), QByteArray("\0\1\2", 3));
    EXPECT_EQ(reread.date("When"), when);
}

TEST(DefaultsStore, AWrongTypeReadsAsNothing) {
    StoreFile file;
    {
        std::ofstream out(file.path);
        out << R"({"Bool": "false", "Text": true, "Int": 1.5, "Number": "3",
                   "List": ["a", 1], "Data": "AAE=", "Date": 12})";
    }
    DefaultsStore store(file.path);
    EXPECT_FALSE(store.boolean("Bool"));
    EXPECT_FALSE(store.string("Text"));
    EXPECT_FALSE(store.integer("Int"));
    EXPECT_FALSE(store.number("Number"));
    EXPECT_FALSE(store.strings("List"));
    EXPECT_FALSE(store.data("Data"));
    EXPECT_FALSE(store.date("Date"));
    EXPECT_FALSE(store.boolean("Missing"));
    EXPECT_TRUE(store.contains("Bool"));
}

// A date no clock holds is kept as it was written, not turned into another one when the file
// is saved again; a date read and written back reads as the same moment.
TEST(DefaultsStore, ADateOutOfRangeIsKeptAsWrittenAndDatesSurviveARewrite) {
    StoreFile file;
    {
        std::ofstream out(file.path);
        out << R"({"Far": {"$date": 3.9445e+23}, "When": {"$date": 812345678.001}})";
    }
    std::optional<Date> when;
    {
        DefaultsStore store(file.path);
        EXPECT_FALSE(store.date("Far"));
        when = store.date("When");
        ASSERT_TRUE(when);
        store.setBoolean("Saved", true);
        store.sync();
    }
    std::ifstream in(file.path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(R"("$date": 3.9445e+23)"), std::string::npos) << text.str();
    DefaultsStore reread(file.path);
    EXPECT_EQ(reread.date("When"), when);
}

TEST(DefaultsStore, KeysAreKeptExactlyAndRemovalsStick) {
    StoreFile file;
    {
        DefaultsStore store(file.path);
        store.setString("PhoneConsole.NewFoldersParent", "/x");
        store.setBoolean("Gone", true);
        store.remove("Gone");
        store.sync();
    }
    std::ifstream in(file.path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"PhoneConsole.NewFoldersParent\": \"/x\""), std::string::npos)
        << text.str();
    EXPECT_EQ(text.str().find("Gone"), std::string::npos);
}

} // namespace
} // namespace corvane::ui
