/*
 * Tests the copying of the running program's folder into an install folder. A plan is made from
 * the build numbers, either to open the copy already there or to write a new one, and perform then
 * carries it out. Perform gets its file operations and its way of discarding an old copy from the
 * caller, so the tests can make either fail and look at what is left on disk. Other cases cover
 * the choice of folder and the launcher files.
 */
#include "CorvaneUI/App/ApplicationsCopy.h"
#include "model/StringWarnings.h"

#include "Support/ScopedUmask.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace corvane::ui {
namespace {

namespace fs = std::filesystem;
using namespace ApplicationsCopy;

struct Folders {
    // The members are initialised in this order and the later paths are built from the earlier
    // ones, so the order must stay.
    QTemporaryDir root;
    fs::path base = root.path().toStdString();
    fs::path running = base / "mount" / "libexec" / "corvane";
    fs::path installFolder = base / "home" / ".local" / "libexec";
    fs::path destination = installFolder / "corvane";
    fs::path trash = base / "trash";

    // The marker becomes the content of the program file and tells later which copy lies where.
    // Without a build no build file is written.
    static void makeBundle(const fs::path &bundle, const std::optional<std::string> &build,
                           const std::string &marker) {
        fs::create_directories(bundle);
        std::ofstream(bundle / "corvane") << marker;
        // The build goes in as a JSON string and is not escaped, so a text with quotes or
        // backslashes would break the file.
        if (build)
            std::ofstream(bundle / buildInfoFile) << R"({"build": ")" << *build << R"("})";
    }

    // Hidden entries are listed too, so a staging folder left behind shows up in the set.
    std::set<std::string> installFolderEntries() const {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(installFolder))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Gives an empty string when the file is missing, and follows links.
    static std::string marker(const fs::path &bundle) {
        std::ifstream in(bundle / "corvane");
        std::string text;
        std::getline(in, text);
        return text;
    }

    // Gives back where the item went, which is what allows it to be restored. One fixture can take
    // one bundle of a given name, as a rename does not replace a folder that has contents.
    std::optional<fs::path> toTrash(const fs::path &item) const {
        fs::create_directories(trash);
        const fs::path target = trash / item.filename();
        fs::rename(item, target);
        return target;
    }
};

CORVANE_STRING_WARNINGS_OFF
TEST(ApplicationsCopy, ReadsBuildNumbersStrictly) {
    Folders f;
    // A sign and leading zeros are accepted, but the whole text must be a number that fits 64
    // bits: "12a", "1.2" and the twenty digits give no value, and neither does a missing build
    // file.
    const std::pair<std::optional<std::string>, std::optional<std::int64_t>> cases[] = {
        {"42", 42},
        {"+7", 7},
        {"-3", -3},
        {"007", 7},
        {"1.2", std::nullopt},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        const fs::path bundle = f.base / ("b" + text.value_or("none"));
        Folders::makeBundle(bundle, text, "x");
        EXPECT_EQ(build(bundle), expected) << text.value_or("(no file)");
    }
}
CORVANE_STRING_WARNINGS_ON

TEST(ApplicationsCopy, PlansFromWhatTheInstallFolderHolds) {
    struct Case {
        const char *name;
        std::optional<std::string> mine;
        // An outer value with an empty inner one is a copy without a build file. The cases spell
        // out the inner type because a plain nullopt would empty the outer optional.
        std::optional<std::optional<std::string>> theirs; // absent: nothing installed
        bool opens;
        bool replacing;
    };
    // The copy there is opened when both builds can be read and its own is equal or higher. A
    // build that cannot be read on either side leads to a replacement.
    const Case cases[] = {
        {"empty folder", "10", std::nullopt, false, false},
        {"equal build", "10", std::optional<std::string>("10"), true, false},
        {"newer build", "10", std::optional<std::string>("11"), true, false},
        {"older build", "10", std::optional<std::string>("9"), false, true},
        {"unreadable build there", "10", std::optional<std::string>(std::nullopt), false, true},
        {"dotted build there", "10", std::optional<std::string>("1.2"), false, true},
        {"own build unreadable", std::nullopt, std::optional<std::string>("10"), false, true},
    };
    for (const Case &c : cases) {
        Folders f;
        Folders::makeBundle(f.running, c.mine, "new");
        if (c.theirs)
            Folders::makeBundle(f.destination, *c.theirs, "old");
        const Plan made = plan(f.running, f.installFolder);
        if (c.opens)
            EXPECT_EQ(made, Plan(OpenExisting{f.destination})) << c.name;
        else
            EXPECT_EQ(made, Plan(CopyTo{f.destination, c.replacing})) << c.name;
    }
}

TEST(ApplicationsCopy, ACopyIntoAnEmptyFolderLeavesOnlyTheBundleAndClearsOldStaging) {
    Folders f;
    Folders::makeBundle(f.running, "10", "new");
    // Names that begin with ".corvane." are cleared as old staging. The other hidden folder and
    // "corvane-tools", which merely starts alike, must survive.
    fs::create_directories(f.installFolder / ".corvane.left-over");
    fs::create_directories(f.installFolder / ".other-hidden");
    fs::create_directories(f.installFolder / "corvane-tools");
    const auto opened =
        perform(plan(f.running, f.installFolder), f.running, FileOperations::standard(),
                [&](const fs::path &item) { return f.toTrash(item); });
    EXPECT_EQ(opened, f.destination);
    EXPECT_EQ(Folders::marker(f.destination), "new");
    EXPECT_EQ(f.installFolderEntries(),
              (std::set<std::string>{"corvane", ".other-hidden", "corvane-tools"}));
}

TEST(ApplicationsCopy, AReplacementPutsTheOldCopyBackWhenTheMoveFails) {
    // Covers a discard that tells where the old copy went and one that cannot.
    for (const bool discardKnowsWhere : {true, false}) {
        Folders f;
        Folders::makeBundle(f.running, "10", "new");
        Folders::makeBundle(f.destination, "9", "old");
        FileOperations files = FileOperations::standard();
        // A copy taken before the replacement: calling files.move inside the lambda would make it
        // call itself without end.
        const auto realMove = files.move;
        files.move = [&](const fs::path &from, const fs::path &to) {
            // Refuses the move out of staging, which comes after the old copy was discarded. The
            // old copy's name lacks this prefix, so moving it back is not blocked.
            if (from.filename().string().starts_with(".corvane."))
                throw fs::filesystem_error("no room", from, to,
                                           std::make_error_code(std::errc::no_space_on_device));
            realMove(from, to);
        };
        EXPECT_THROW(perform(CopyTo{f.destination, true}, f.running, files,
                             [&](const fs::path &item) -> std::optional<fs::path> {
                                 // The item is moved in both cases; what differs is whether
                                 // perform learns its new place.
                                 auto where = f.toTrash(item);
                                 return discardKnowsWhere ? where : std::nullopt;
                             }),
                     fs::filesystem_error);
        if (discardKnowsWhere) {
            EXPECT_EQ(Folders::marker(f.destination), "old");
            EXPECT_EQ(f.installFolderEntries(), std::set<std::string>{"corvane"});
        } else {
            // Without that place the old copy stays in the trash. The staging folder must still be
            // gone, so the install folder ends up empty.
            EXPECT_FALSE(fs::exists(f.destination));
            EXPECT_TRUE(f.installFolderEntries().empty());
        }
    }
}

TEST(ApplicationsCopy, FailuresBeforeTheMoveLeaveTheOldCopyInPlace) {
    Folders f;
    // Without a build file the running folder does not pass as an app, and the failed attempt must
    // leave no staging behind.
    Folders::makeBundle(f.running, std::nullopt, "new");
    Folders::makeBundle(f.destination, "9", "old");
    EXPECT_THROW(perform(CopyTo{f.destination, true}, f.running, FileOperations::standard(),
                         [&](const fs::path &item) { return f.toTrash(item); }),
                 NotAnApp);
    EXPECT_EQ(f.installFolderEntries(), std::set<std::string>{"corvane"});

    // Adds the build file that was missing, so that this attempt gets as far as the discard, which
    // then refuses.
    Folders::makeBundle(f.running, "10", "new");
    EXPECT_THROW(perform(CopyTo{f.destination, true}, f.running, FileOperations::standard(),
                         [](const fs::path &) -> std::optional<fs::path> {
                             throw std::runtime_error("trash refused");
                         }),
                 std::runtime_error);
    EXPECT_EQ(Folders::marker(f.destination), "old");
    EXPECT_EQ(f.installFolderEntries(), std::set<std::string>{"corvane"});
}

TEST(ApplicationsCopy, FolderAndNameFollowTheWritablePrefix) {
    // Just the check for writing is replaced, so the choice of folder does not depend on the
    // rights of whoever runs the tests.
    FileOperations writable = FileOperations::standard();
    writable.isWritable = [](const fs::path &) { return true; };
    FileOperations readOnly = FileOperations::standard();
    readOnly.isWritable = [](const fs::path &) { return false; };
    EXPECT_EQ(folder("/usr/local", "/home/u", writable), fs::path("/usr/local/libexec"));
    EXPECT_EQ(folder("/usr/local", "/home/u", readOnly), fs::path("/home/u/.local/libexec"));
    // Goes back from the install folder to its prefix. The home folder is not passed in, yet its
    // part of the path is shortened to a tilde.
    EXPECT_EQ(name("/usr/local/libexec"), "/usr/local");
    EXPECT_EQ(name("/home/u/.local/libexec"), "~/.local");
}

TEST(ApplicationsCopy, LinksTheProgramAndWritesTheDesktopEntry) {
    Folders f;
    Folders::makeBundle(f.destination, "10", "new");
    const fs::path prefix = f.installFolder.parent_path();
    {
        // With a umask of 0, new files could be open for all to write, so the 0644 below has to
        // come from linkLaunchers itself. The block keeps the change to this one call.
        const corvane::testing::ScopedUmask everyone(0);
        linkLaunchers(f.destination, prefix);
    }
    // The link is relative to bin, so it still holds if the whole prefix is moved.
    EXPECT_EQ(fs::read_symlink(prefix / "bin" / "corvane"), fs::path("../libexec/corvane/corvane"));
    // Reads the program through the new link, which shows that the link leads to the installed
    // copy.
    EXPECT_EQ(Folders::marker(prefix / "bin"), "new");
    std::ifstream entry(prefix / "share" / "applications" / "co.quenstrom.Corvane.desktop");
    std::stringstream text;
    text << entry.rdbuf();
    EXPECT_NE(text.str().find("Exec=\"" + (f.destination / "corvane").string() + "\""),
              std::string::npos);
    EXPECT_EQ(corvane::testing::permissionsOf(prefix / "share" / "applications" /
                                              "co.quenstrom.Corvane.desktop"),
              0644u)
        << "nobody else may change what the menu starts, whatever the umask";
}

} // namespace
} // namespace corvane::ui
