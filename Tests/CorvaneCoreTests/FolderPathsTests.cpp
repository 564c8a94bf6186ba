/*
 * Checks how typed text becomes rows of folders to choose from. FolderPaths::parse splits the text
 * into a start, the finished folder names and the unfinished last word; choices combines that with
 * known project folders and a SubfolderReading into rows for folders with sessions, folders
 * without, and folders to create. Most completion tests read a real temporary home through
 * LocalSubfolders, while the last two put in readers of their own to withhold answers or count
 * reads.
 */
#include "CorvaneCore/Files/FolderPaths.h"
#include "CorvaneCore/Files/LocalSubfolders.h"
#include "FilesFixture.h"
#include "Support/ManualClock.h"

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

using Typed = FolderPaths::Typed;

TEST(FolderPathsParseTest, ReadsTypedPaths) {
    struct Case {
        std::string text;
        std::optional<Typed> typed;
    };
    Typed::Start home = Typed::Home{};
    Typed::Start root = Typed::Root{};
    // What follows the last slash is the unfinished word: "  ~/code/pro \n" is trimmed and gives
    // home, {"code"} and "pro". Empty parts and "." vanish, but ".." is kept as typed. Text
    // without a slash is no path, except for "~" alone, and neither are "~user" or a start at "."
    // or "..".
    for (const Case &c : std::vector<Case>{
             {"~", Typed{home, {}, ""}},
             {"  ~/code/pro \n", Typed{home, {"code"}, "pro"}},
             {"~/", Typed{home, {}, ""}},
             {"~//x", Typed{home, {}, "x"}},
             {"/", Typed{root, {}, ""}},
             {"/Users/./me/", Typed{root, {"Users", "me"}, ""}},
             {"/a/../b", Typed{root, {"a", ".."}, "b"}},
             {"/a/..", Typed{root, {"a"}, ".."}},
             {"/a/.", Typed{root, {"a"}, ""}},
             {"proj/", Typed{Typed::Named{"proj"}, {}, ""}},
             {"my proj/src", Typed{Typed::Named{"my proj"}, {}, "src"}},
             {"proj", std::nullopt},
             {"", std::nullopt},
             {"   ", std::nullopt},
             {"~proj", std::nullopt},
             {"~user/x", std::nullopt},
             {"./x", std::nullopt},
             {"../x", std::nullopt},
         })
        EXPECT_EQ(FolderPaths::parse(c.text), c.typed) << c.text;
    EXPECT_TRUE(FolderPaths::parse("~/x")->isFromTheTop());
    EXPECT_FALSE(FolderPaths::parse("p/x")->isFromTheTop());
}

TEST(FolderPathsParseTest, TypedTextKeepsEveryWord) {
    EXPECT_EQ(FolderPaths::typedText(*FolderPaths::parse("~/code/pro")), "~ code pro");
    // The root adds an empty first word and the closing slash an empty last one, hence the space
    // on both sides.
    EXPECT_EQ(FolderPaths::typedText(*FolderPaths::parse("/Volumes/")), " Volumes ");
    EXPECT_EQ(FolderPaths::typedText(*FolderPaths::parse("proj/src")), "proj src");
}

FolderHit hitAt(const std::string &path, double time) {
    ProjectRef project;
    project.path = path;
    return {project, date::fromSecondsSince1970(time)};
}

TEST(FolderChoiceTest, IdentifiesRowsStably) {
    FolderHit hit = hitAt("/p/proj", 1);
    auto direct = FolderChoice::sessions(hit, std::filesystem::path("/p/proj"));
    auto linked = FolderChoice::sessions(hit, std::filesystem::path("/q/link"));
    EXPECT_EQ(direct.id(), "sessions:/p/proj");
    // The id comes from the project's path, so it is the same whichever way the folder was
    // reached; equality also compares that way.
    EXPECT_EQ(direct.id(), linked.id());
    EXPECT_NE(direct, linked);
    // A closing slash doesn't make another row.
    EXPECT_EQ(FolderChoice::noSessions("/x/").id(), "none:/x");
    EXPECT_EQ(FolderChoice::create("/x").id(), "create:/x");
    EXPECT_NE(std::hash<FolderChoice>{}(FolderChoice::noSessions("/x")),
              std::hash<FolderChoice>{}(FolderChoice::create("/x")));
}

class FolderCompletionTest : public corvane::core::testing::FilesTest {
protected:
    void SetUp() override {
        // Must come first: folder() needs the root it sets.
        FilesTest::SetUp();
        home = folder("home");
        clock = std::make_shared<ManualClock>();
        reader = std::make_shared<LocalSubfolders>(10s, clock);
    }

    std::vector<FolderChoice> choices(const std::string &text,
                                      const std::vector<FolderHit> &hits = {}) {
        auto parsed = FolderPaths::parse(text);
        EXPECT_TRUE(parsed) << text;
        return FolderPaths::choices(*parsed, FolderSearch::prepare(hits, home, {}), home, *reader,
                                    FolderPaths::limit);
    }

    static std::vector<std::string> ids(const std::vector<FolderChoice> &rows) {
        std::vector<std::string> out;
        for (const auto &row : rows)
            out.push_back(row.id());
        return out;
    }

    std::string home;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<LocalSubfolders> reader;
};

TEST_F(FolderCompletionTest, ListsTheHomeFolderAndItsVisibleSubfolders) {
    folder("home/code");
    folder("home/.config/x");
    folder("home/Documents");
    using Ids = std::vector<std::string>;
    // The home itself comes first, then its subfolders sorted without regard to case; .config is
    // hidden and left out.
    EXPECT_EQ(ids(choices("~/")),
              (Ids{"none:" + home, "none:" + home + "/code", "none:" + home + "/Documents"}));
    // A typed dot brings hidden folders in. No folder is called exactly ".c", so creating it is
    // offered as well.
    EXPECT_EQ(ids(choices("~/.c")), (Ids{"none:" + home + "/.config", "create:" + home + "/.c"}));
    EXPECT_EQ(ids(choices("~/.config/")),
              (Ids{"none:" + home + "/.config", "none:" + home + "/.config/x"}));
    // "Code" finds "code", and the match in another case also suppresses the offer to create.
    EXPECT_EQ(ids(choices("~/Code")), Ids{"none:" + home + "/code"});
    EXPECT_EQ(ids(choices("~/codex")), Ids{"create:" + home + "/codex"});
    // Missing parents don't matter: one row offers the whole path.
    EXPECT_EQ(ids(choices("~/new/sub/x")), Ids{"create:" + home + "/new/sub/x"});
    EXPECT_EQ(ids(choices("/..")), Ids{"none:/"});
    write("home/notes");
    // A plain file holds the name, so there is neither a folder to open nor one to create.
    EXPECT_EQ(ids(choices("~/notes")), Ids{});
}

TEST_F(FolderCompletionTest, MarksKnownProjectsAndRanksThemFirst) {
    folder("home/alpha");
    folder("home/app-old");
    folder("home/app-new");
    folder("home/apricot");
    link("home/apple-link", home + "/app-new");
    std::vector<FolderHit> hits{hitAt(home + "/app-old", 10), hitAt(home + "/app-new", 20)};
    auto rows = choices("~/ap", hits);
    using Ids = std::vector<std::string>;
    // Known projects come first, the newer (20) before the older (10), then other folders, then
    // the offer to create. "alpha" doesn't begin with "ap".
    EXPECT_EQ(ids(rows), (Ids{"sessions:" + home + "/app-new", "sessions:" + home + "/app-old",
                              "none:" + home + "/apricot", "create:" + home + "/ap"}));
    // The project reached through the link is answered once, at its best row.
    EXPECT_EQ(rows[0].path(), std::filesystem::path(home + "/app-new"));
}

TEST_F(FolderCompletionTest, ANamedStartBeginsAtKnownFoldersAndNeverOffersToCreate) {
    folder("home/work/proj/src");
    folder("home/work/proj/.git");
    std::vector<FolderHit> hits{hitAt(home + "/work/proj", 5)};
    using Ids = std::vector<std::string>;
    EXPECT_EQ(ids(choices("proj/", hits)),
              (Ids{"sessions:" + home + "/work/proj", "none:" + home + "/work/proj/src"}));
    // The same text below "~/" would offer to create the folder; a named start doesn't.
    EXPECT_EQ(ids(choices("proj/nothing", hits)), Ids{});
    // No folder is named "wor": the words go to fuzzy matching of the known folders.
    auto fallback = choices("wor/proj", hits);
    ASSERT_EQ(fallback.size(), 1u);
    // A row found by fuzzy matching carries no path of its own.
    EXPECT_EQ(fallback[0].path(), std::nullopt);
}

TEST_F(FolderCompletionTest, AReaderThatNeverAnswersLeavesOnlyTypedRows) {
    // Returning nullopt means no answer, which is not the same as a folder without entries.
    class Silent final : public SubfolderReading {
    public:
        std::optional<FolderEntries> entries(const std::filesystem::path &) override {
            return std::nullopt;
        }
    } silent;
    auto parsed = FolderPaths::parse("~/");
    auto rows = FolderPaths::choices(*parsed, {}, home, silent, FolderPaths::limit);
    EXPECT_EQ(ids(rows), std::vector<std::string>{"none:" + home});
    // Without an answer nobody knows whether x exists, so not even creating it is offered.
    auto nothing = FolderPaths::choices(*FolderPaths::parse("~/x"), {}, home, silent, 8);
    EXPECT_TRUE(nothing.empty());
}

TEST_F(FolderCompletionTest, ReadsAtMostSixteenFoldersAndStopsWhenAsked) {
    class Counting final : public SubfolderReading {
    public:
        std::optional<FolderEntries> entries(const std::filesystem::path &folder) override {
            ++reads;
            std::vector<FolderEntries::Folder> folders;
            // Ten entries with the name the path asks for at each level let the walk branch as
            // well as go deep.
            for (int i = 0; i < 10; ++i)
                folders.emplace_back("d", std::nullopt);
            return FolderEntries(folders, {}, folder.string());
        }
        int reads = 0;
    } counting;
    std::string deep = "/";
    for (int i = 0; i < 30; ++i)
        deep += "d/";
    FolderPaths::choices(*FolderPaths::parse(deep), {}, home, counting, 8);
    // The path is 30 levels deep, so only the cap can end the reading at 16.
    EXPECT_EQ(counting.reads, 16);
    std::stop_source stop;
    stop.request_stop();
    counting.reads = 0;
    // The stop is requested before the call, so not even the first folder may be read.
    FolderPaths::choices(*FolderPaths::parse("/d/d/"), {}, home, counting, 8, stop.get_token());
    EXPECT_EQ(counting.reads, 0);
}

} // namespace
