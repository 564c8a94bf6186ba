#include "CorvaneUI/Platform/DefaultsStore.h"
#include "Support/OtherAccount.h"
#include "Support/UnwritableFile.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace corvane::ui {
namespace {

namespace fs = std::filesystem;

struct StoreFile {
    QTemporaryDir folder;
    std::string path = folder.filePath("defaults.json").toStdString();
};

std::string contentsOf(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeBytes(const fs::path &file, const std::string &bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

mode_t modeOf(const fs::path &file) {
    struct stat status {};
    ::stat(file.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(DefaultsStore, EveryValueKeepsItsTypeThroughTheFile) {
    StoreFile file;
    const Date when = date::fromSecondsSinceReferenceDate(812345678.5);
    {
        DefaultsStore store(file.path);
        store.setBoolean("Flag.False", false);
        store.setBoolean("Flag.True", true);
        store.setString("Text.False", "false");
        store.setInteger("Count", 42);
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
    EXPECT_EQ(reread.strings("Names"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reread.data("Bytes"), QByteArray("\0\1\2", 3));
    EXPECT_EQ(reread.date("When"), when);
}

TEST(DefaultsStore, AWrongTypeReadsAsNothing) {
    StoreFile file;
    {
        std::ofstream out(file.path);
        out << R"({"Bool": "false", "Text": true, "Int": 1.5, "Number": "3",
                   "List": ["a", 1], "Data": "AAE=", "Date": 12,
                   "Huge": 18446744073709551615, "Largest": 9223372036854775807})";
    }
    DefaultsStore store(file.path);
    EXPECT_FALSE(store.boolean("Bool"));
    EXPECT_FALSE(store.string("Text"));
    EXPECT_FALSE(store.integer("Int"));
    EXPECT_FALSE(store.strings("List"));
    EXPECT_FALSE(store.data("Data"));
    EXPECT_FALSE(store.date("Date"));
    EXPECT_FALSE(store.boolean("Missing"));
    EXPECT_TRUE(store.contains("Bool"));
    // An integer no setting can hold reads as nothing, not as another number, and a rewrite of
    // the file keeps it as written.
    EXPECT_FALSE(store.integer("Huge"));
    EXPECT_EQ(store.integer("Largest"), std::numeric_limits<std::int64_t>::max());
    store.setBoolean("Changed", true);
    store.sync();
    EXPECT_NE(contentsOf(file.path).find("18446744073709551615"), std::string::npos);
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
    const std::string text = contentsOf(file.path);
    EXPECT_NE(text.find("\"PhoneConsole.NewFoldersParent\": \"/x\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Gone"), std::string::npos);
}

// Callers set values and go on; the file follows once the event loop runs, as it did before.
TEST(DefaultsStore, AChangeReachesTheFileOnceTheEventLoopRuns) {
    StoreFile file;
    DefaultsStore store(file.path);
    store.setInteger("Count", 7);
    EXPECT_FALSE(fs::exists(file.path));
    QCoreApplication::processEvents();
    EXPECT_EQ(DefaultsStore(file.path).integer("Count"), 7);
}

TEST(DefaultsStore, AFileThatHoldsNoSettingsIsKeptAsideAndNeverWrittenOver) {
    const std::string cases[] = {
        std::string("\x00\xff\x13garbage\n", 11), // random bytes
        R"({"Count": 4, "Names": ["a", )",        // cut short
        "",                                       // emptied
        "  \n",                                   // nothing but white space
        "[1, 2]",                                 // JSON, but no settings
    };
    const std::regex keptName(R"(defaults-damaged-\d{4}-\d\d-\d\d-\d{6}\.json)");
    for (const std::string &damaged : cases) {
        StoreFile file;
        writeBytes(file.path, damaged);
        DefaultsStore store(file.path);
        ASSERT_TRUE(store.damagedFileKept()) << damaged;
        const fs::path kept = *store.damagedFileKept();
        EXPECT_EQ(kept.parent_path(), fs::path(file.path).parent_path());
        EXPECT_TRUE(std::regex_match(kept.filename().string(), keptName)) << kept;
        EXPECT_EQ(contentsOf(kept), damaged);
        EXPECT_FALSE(store.integer("Count"));

        store.setInteger("Count", 5);
        store.sync();
        EXPECT_EQ(DefaultsStore(file.path).integer("Count"), 5);
        EXPECT_EQ(contentsOf(kept), damaged);
    }
}

// A damaged file in a folder that cannot be written stays where it is, whole; the store starts
// from the defaults, writes nothing over it, and can say why, for the first window to tell.
TEST(DefaultsStore, ADamagedFileThatCannotBeMovedAsideStaysAndSaysWhy) {
    StoreFile file;
    const std::string damaged = "{\"Count\": 4, ";
    writeBytes(file.path, damaged);
    const fs::path folder = fs::path(file.path).parent_path();
    {
        corvane::testing::UnwritableFile unwritable(folder);
        if (!unwritable.held())
            GTEST_SKIP() << "writing could not be taken away from this process";
        DefaultsStore store(file.path);
        EXPECT_FALSE(store.damagedFileKept());
        ASSERT_TRUE(store.damagedFileStuck());
        EXPECT_TRUE(*store.damagedFileStuck() == std::errc::operation_not_permitted ||
                    *store.damagedFileStuck() == std::errc::permission_denied)
            << store.damagedFileStuck()->message();
        EXPECT_FALSE(store.integer("Count"));
        store.setInteger("Count", 5);
        store.sync();
    }
    EXPECT_EQ(contentsOf(file.path), damaged);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    // Once the folder can be written again, the next start moves the file aside as usual.
    DefaultsStore store(file.path);
    EXPECT_TRUE(store.damagedFileKept());
    EXPECT_FALSE(store.damagedFileStuck());
}

// Settings name the programs the application runs as the user: a file another account could have
// put in place or written to is not read, not moved, and not written over, and the store says
// which place and why, for the start to refuse.
TEST(DefaultsStore, ASettingsFileAnotherUserCouldHaveWrittenIsNeitherReadNorWritten) {
    corvane::testing::OtherAccount other;
    const std::string planted = R"({"Executables.claude": "/tmp/theirs"})";
    struct Case {
        const char *name;
        // Plants the file in `folder`; answers the place to be refused, or nothing to skip.
        std::function<std::optional<fs::path>(const fs::path &folder, const fs::path &file)> plant;
        core::OthersReach reach;
    };
    const Case cases[] = {
        {"a file open to every user's writes",
         [&](const fs::path &, const fs::path &file) -> std::optional<fs::path> {
             writeBytes(file, planted);
             fs::permissions(file, fs::perms(0666));
             return file;
         },
         core::OthersReach::writableByOthers},
        {"a folder open to every user's writes",
         [&](const fs::path &folder, const fs::path &file) -> std::optional<fs::path> {
             writeBytes(file, planted);
             fs::permissions(file, fs::perms(0600));
             fs::permissions(folder, fs::perms(0777));
             return folder;
         },
         core::OthersReach::writableByOthers},
        {"another user's file",
         [&](const fs::path &, const fs::path &file) -> std::optional<fs::path> {
             writeBytes(file, planted);
             fs::permissions(file, fs::perms(0644));
             return other.take(file) ? std::optional(file) : std::nullopt;
         },
         core::OthersReach::ownedByAnother},
        // Written through, the link would have the user's own file overwritten.
        {"another user's link to a file of ours",
         [&](const fs::path &folder, const fs::path &file) -> std::optional<fs::path> {
             writeBytes(folder / "ours", planted);
             fs::create_symlink(folder / "ours", file);
             return other.take(file) ? std::optional(file) : std::nullopt;
         },
         core::OthersReach::ownedByAnother},
        {"a link of ours to another user's file",
         [&](const fs::path &folder, const fs::path &file) -> std::optional<fs::path> {
             writeBytes(folder / "theirs", planted);
             fs::create_symlink(folder / "theirs", file);
             return other.take(folder / "theirs") ? std::optional(file) : std::nullopt;
         },
         core::OthersReach::ownedByAnother},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StoreFile file;
        const fs::path folder = fs::path(file.path).parent_path();
        const auto place = c.plant(folder, file.path);
        if (!place) {
            std::cout << "skipped " << c.name << ": a second account can only be made as root\n";
            continue;
        }
        std::vector<fs::path> before;
        for (const auto &entry : fs::directory_iterator(folder))
            before.push_back(entry.path());
        {
            DefaultsStore store(file.path);
            ASSERT_TRUE(store.refused());
            EXPECT_EQ(store.refused()->place, *place);
            EXPECT_EQ(store.refused()->reach, c.reach);
            EXPECT_FALSE(store.string("Executables.claude"));
            EXPECT_FALSE(store.damagedFileKept());
            store.setString("Executables.claude", "/usr/bin/true");
            store.sync();
        }
        std::vector<fs::path> after;
        for (const auto &entry : fs::directory_iterator(folder))
            after.push_back(entry.path());
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
        EXPECT_EQ(contentsOf(file.path), planted);
        fs::permissions(folder, fs::perms(0700));
    }
}

TEST(DefaultsStore, ASoundOrMissingFileIsNeverMovedAside) {
    StoreFile file;
    EXPECT_FALSE(DefaultsStore(file.path).damagedFileKept());
    EXPECT_FALSE(fs::exists(file.path));
    writeBytes(file.path, "{}\n");
    EXPECT_FALSE(DefaultsStore(file.path).damagedFileKept());
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(file.path).parent_path()),
                            fs::directory_iterator()),
              1);
}

TEST(DefaultsStore, DamagedFilesAreKeptUnderTheirDateBesideTheFile) {
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 28;
    when.tm_hour = 1;
    when.tm_min = 30;
    when.tm_sec = 5;
    EXPECT_EQ(DefaultsStore::damagedName("/home/me/.config/co.quenstrom/Corvane.json", when),
              "Corvane-damaged-2026-12-28-013005.json");
}

// The file holds the phone console's log: no other user of the computer may read it.
TEST(DefaultsStore, TheFileIsTheUsersAloneWhateverTheUmask) {
    StoreFile file;
    const mode_t umask = ::umask(022);
    {
        DefaultsStore store(file.path);
        store.setString("PhoneConsole.Log", "[]");
        store.sync();
    }
    EXPECT_EQ(modeOf(file.path), 0600u);

    // A file written before is mended at start, before anything is written to it.
    const std::string before = contentsOf(file.path);
    fs::permissions(file.path, fs::perms(0644));
    {
        DefaultsStore store(file.path);
        EXPECT_EQ(modeOf(file.path), 0600u);
        EXPECT_EQ(contentsOf(file.path), before);
    }

    // A settings file kept elsewhere through a link stays a link to it.
    const fs::path elsewhere = fs::path(file.path).parent_path() / "dotfiles.json";
    fs::rename(file.path, elsewhere);
    fs::create_symlink(elsewhere, file.path);
    {
        DefaultsStore store(file.path);
        store.setBoolean("Flag", true);
        store.sync();
    }
    EXPECT_TRUE(fs::is_symlink(file.path));
    EXPECT_EQ(DefaultsStore(elsewhere.string()).boolean("Flag"), true);
    EXPECT_EQ(modeOf(elsewhere), 0600u);
    ::umask(umask);
}

} // namespace
} // namespace corvane::ui
