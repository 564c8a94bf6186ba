/*
 * Checks how a folder's entries are filtered, flagged and ordered. The listing tests build a real
 * tree below the fixture's root and compare what ProjectDirectory::entries returns, while the name
 * tests give isTransient, isAlwaysHidden and compareNames bare strings and need no disk.
 */
#include "CorvaneCore/Files/ProjectDirectory.h"
#include "CorvaneCore/System/SystemError.h"
#include "FilesFixture.h"

using namespace corvane::core;
using ProjectDirectoryTest = corvane::core::testing::FilesTest;

namespace {

std::vector<std::string> names(const std::vector<FileEntry> &entries) {
    std::vector<std::string> out;
    for (const auto &entry : entries)
        out.push_back(entry.name);
    return out;
}

TEST_F(ProjectDirectoryTest, ListsFoldersFirstThenNamesInNaturalOrder) {
    // Of the three dotted names only .env comes back when hidden entries are asked for; .git and
    // .DS_Store stay out of both listings, as does the transient report.pdf.tmp.0a1b2c3d.
    for (const char *name : {".git/config", ".DS_Store", ".env", "b", "a10", "a9", "A2"})
        write(name);
    folder("z");
    folder("docs-real");
    link("docs", at("docs-real"));
    link("dangling", at("gone"));
    write("report.pdf.tmp.0a1b2c3d");

    auto shown = ProjectDirectory::entries(root, false);
    EXPECT_EQ(names(shown), (std::vector<std::string>{"docs", "docs-real", "z", "A2", "a9", "a10",
                                                      "b", "dangling"}));
    // A link takes its kind from its target: docs leads to a folder and sorts among the folders,
    // while dangling leads nowhere and sorts among the files.
    EXPECT_TRUE(shown[0].isDirectory);
    EXPECT_TRUE(shown[0].isSymbolicLink);
    EXPECT_EQ(shown[0].url, at("docs"));
    EXPECT_EQ(shown[0].id(), at("docs")) << "an entry is known by where it is";
    EXPECT_FALSE(shown.back().isDirectory);
    EXPECT_TRUE(shown.back().isSymbolicLink);

    auto all = ProjectDirectory::entries(root, true);
    EXPECT_EQ(names(all), (std::vector<std::string>{"docs", "docs-real", "z", ".env", "A2", "a9",
                                                    "a10", "b", "dangling"}));
    EXPECT_TRUE(all[3].isHidden);
}

TEST_F(ProjectDirectoryTest, AnUnreadableFolderThrowsAndAnEmptyOneListsNothing) {
    EXPECT_THROW(ProjectDirectory::entries(at("missing"), true), SystemError);
    EXPECT_TRUE(ProjectDirectory::entries(folder("empty"), true).empty());
}

TEST(ProjectDirectoryNamesTest, TellsTransientNames) {
    std::string hex32 = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string name;
        bool transient;
    };
    // A transient name needs something before ".tmp." and lowercase hex at its very end: eight
    // digits, or a number and twelve digits. In "x.tmp.zzzz.tmp.89abcdef" the last ".tmp."
    // decides. hex32.substr(1) leaves 31 digits, one too few for a save file.
    for (const Case &c : std::vector<Case>{
             {"report.pdf.tmp.0a1b2c3d", true},
             {"x.tmp.17.0123456789ab", true},
             {"x.tmp.zzzz.tmp.89abcdef", true},
             {".corvane-save-" + hex32 + ".part", true},
             {"report.pdf.tmp.0A1B2C3D", false},
             {".tmp.0a1b2c3d", false},
             {"x.tmp.", false},
             {"x.tmp..0123456789ab", false},
             {"x.tmp.1.2.3", false},
             {"x.tmp.0a1b2c3d.part", false},
             {".corvane-save-" + hex32.substr(1) + ".part", false},
             {".corvane-save-" + hex32.substr(1) + "A.part", false},
             {"notes.md", false},
         })
        EXPECT_EQ(ProjectDirectory::isTransient(c.name), c.transient) << c.name;
    EXPECT_TRUE(ProjectDirectory::isAlwaysHidden(".git"));
    EXPECT_FALSE(ProjectDirectory::isAlwaysHidden(".GIT"));
}

TEST(ProjectDirectoryNamesTest, ComparesDigitRunsByValueAndIgnoresCase) {
    EXPECT_LT(ProjectDirectory::compareNames("a9", "a10"), 0);
    EXPECT_LT(ProjectDirectory::compareNames("A2", "a9"), 0);
    EXPECT_EQ(ProjectDirectory::compareNames("File", "file"), 0);
    // Both numbers are too large for a 64-bit integer, so digit runs can't be compared by
    // converting them to one.
    EXPECT_LT(ProjectDirectory::compareNames("x99999999999999999999", "x100000000000000000000"), 0);
    EXPECT_LT(ProjectDirectory::compareNames("ab", "abc"), 0);
    // Letters fold before they compare, in plain ASCII names as in others.
    EXPECT_LT(ProjectDirectory::compareNames("[x", "Ax"), 0);
    EXPECT_EQ(ProjectDirectory::compareNames("\u00c9T\u00c9 2", "\u00e9t\u00e9 2"), 0);
    EXPECT_LT(ProjectDirectory::compareNames("\u00c9t\u00e9 9", "\u00e9T\u00c9 10"), 0);
    EXPECT_LT(ProjectDirectory::compareNames("Zebra", "\u00e9t\u00e9"), 0);
}

} // namespace
