/*
 * Follows a word from terminal text to the place where it should open. Parsing strips punctuation,
 * splits off a line and column and yields a path, which is then made absolute from a home or
 * working folder or reduced to a suffix for searching a project. For local files the destination
 * depends on the file on disk, on the project and on the handler that the test supplies. For
 * another computer it depends on a peek passed in by the caller, so those tests touch no disk.
 */
#include "CorvaneCore/Files/FileLink.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "FilesFixture.h"

#include <sys/stat.h>

using namespace corvane;
using namespace corvane::core;

namespace {

TEST(TextLocationTest, ParsesGoToLine) {
    struct Case {
        std::string text;
        std::optional<TextLocation> location;
    };
    // Blanks around the numbers and a plus sign are accepted. Zero, a missing number or a third
    // number refuses the whole text, and so does a number too large to hold, which must not wrap
    // round to a valid line.
    for (const Case &c : std::vector<Case>{{"42", TextLocation(42)},
                                           {" 12 : 4 ", TextLocation(12, 4)},
                                           {"+7", TextLocation(7)},
                                           {"0", std::nullopt},
                                           {"-3", std::nullopt},
                                           {"12:0", std::nullopt},
                                           {"12:", std::nullopt},
                                           {":5", std::nullopt},
                                           {"1:2:3", std::nullopt},
                                           {"abc", std::nullopt},
                                           {"99999999999999999999", std::nullopt}})
        EXPECT_EQ(TextLocation::parse(c.text), c.location) << c.text;
    // The constructor raises values below 1 to 1, where parse refuses them.
    EXPECT_EQ(TextLocation(0, -4), TextLocation(1, 1));
}

TEST(FileLinkTest, ParsesReferencesWithTheirLocation) {
    struct Case {
        std::string text;
        std::optional<FileLink> link;
    };
    for (const Case &c : std::vector<Case>{
             {"src/main.c:120:7", FileLink{"src/main.c", TextLocation(120, 7)}},
             {"(src/main.c:12),", FileLink{"src/main.c", TextLocation(12)}},
             {"file.txt:0", FileLink{"file.txt", std::nullopt}},
             {"notes.md.", FileLink{"notes.md", std::nullopt}},
             {"..", FileLink{"..", std::nullopt}},
             {"a:1:2:3", FileLink{"a:1", TextLocation(2, 3)}},
             {"'README'", FileLink{"README", std::nullopt}},
             {"https://example.org/x.c", std::nullopt},
             {"mailto:someone", std::nullopt},
             {":12", std::nullopt},
             {"  ", std::nullopt},
         })
        EXPECT_EQ(FileLink::parse(c.text), c.link) << c.text;
}

TEST(FileLinkTest, StripsSurroundingPunctuation) {
    // A closing bracket stays when its opening one is inside the word, as in "src/(x)", and goes
    // when it has no partner, as in "foo)". Dots that form the last path component stay, so "a/.."
    // is still the parent folder.
    for (auto [text, expected] : std::vector<std::pair<std::string, std::string>>{
             {"foo)", "foo"},
             {"(foo", "foo"},
             {"src/(x)", "src/(x)"},
             {"[[a]]", "a"},
             {"\u201Cquoted\u201D", "quoted"},
             {"foo.txt:", "foo.txt"},
             {"a/..", "a/.."},
             {"\"\"", ""},
         })
        EXPECT_EQ(FileLink::stripped(text), expected) << text;
}

// Terminal output need not be UTF-8: a stray byte is a character of its own and keeps its value.
TEST(FileLinkTest, ScansTextThatIsNotUtf8) {
    struct Case {
        std::string text;
        std::string stripped;
        std::optional<std::string> path;
    };
    // The literals with "ab" are split because a and b are hex digits and would otherwise be read
    // into the escape. In the case ending in ":3" the digit shields the inner quote from
    // stripping; parse removes the location first, and then the quote goes as well.
    for (const Case &c : std::vector<Case>{
             {"\xfb"
              "ab",
              "\xfb"
              "ab",
              "\xfb"
              "ab"},
             {"(\xfb)", "\xfb", "\xfb"},
             {"\"caf\xe9.txt\":3", "caf\xe9.txt\":3", "caf\xe9.txt"},
             {"\xe2\x94", "\xe2\x94", "\xe2\x94"},
             {"a\xe2\x94\x82\xff.", "a\xe2\x94\x82\xff", "a\xe2\x94\x82\xff"},
             {"\xc0\xaf..", "\xc0\xaf", "\xc0\xaf"},
             {"'\x80'", "\x80", "\x80"},
             {"\xed\xa0\x80\u201D", "\xed\xa0\x80", "\xed\xa0\x80"},
         }) {
        EXPECT_EQ(FileLink::stripped(c.text), c.stripped) << c.text;
        auto link = FileLink::parse(c.text);
        EXPECT_EQ(link ? std::optional(link->path) : std::nullopt, c.path) << c.text;
        EXPECT_NO_THROW(FileLink::looksLikeFileName(c.text)) << c.text;
        // One byte per cell tears multi-byte characters apart, so word has to cope with fragments
        // at each column. Only the absence of an exception is checked here.
        std::vector<std::string> cells;
        for (char byte : c.text)
            cells.emplace_back(1, byte);
        for (long column = 0; column < static_cast<long>(cells.size()); ++column)
            EXPECT_NO_THROW(FileLink::word(cells, column)) << c.text;
    }
}

TEST(FileLinkTest, FindsTheWordUnderThePointer) {
    auto cellsOf = [](const std::string &line) {
        std::vector<std::string> cells;
        for (char c : line)
            cells.emplace_back(1, c);
        return cells;
    };
    // The quotes sit in columns 4 and 13, so the word covers columns 5 to 12.
    auto line = cellsOf("see \"lib/x.ts\" now");
    for (long column = 5; column <= 12; ++column)
        EXPECT_EQ(FileLink::word(line, column), "lib/x.ts") << column;
    // A column on stripped punctuation finds nothing, even though the quote touches the word.
    EXPECT_EQ(FileLink::word(line, 4), std::nullopt);
    EXPECT_EQ(FileLink::word(line, 3), std::nullopt);
    // Columns outside the line give no word instead of reading past the cells.
    EXPECT_EQ(FileLink::word(line, 100), std::nullopt);
    EXPECT_EQ(FileLink::word(line, -1), std::nullopt);
    EXPECT_EQ(FileLink::word(cellsOf("@src/a.ts"), 3), "src/a.ts");
    // A wide character takes two cells, the second one empty.
    std::vector<std::string> wide{"a", "\u6587", "", ".", "t", "x", "t", " "};
    // Column 2 is the empty half of the wide character. It belongs to the word and doesn't end it
    // as a blank would, and it adds nothing to the text.
    EXPECT_EQ(FileLink::word(wide, 2), "a\u6587.txt");
}

TEST(FileLinkTest, TellsWordsThatLookLikeFileNames) {
    // A slash, a leading dot, a short extension or a known bare name is enough, and a location at
    // the end does no harm.
    for (const char *yes : {"main.c", ".env", "a/b", "Makefile", "x.tar.gz", "src/main.c:3"})
        EXPECT_TRUE(FileLink::looksLikeFileName(yes)) << yes;
    // "1.5" reads as a number, the ending of "archive.abcdefghijk" is too long for an extension,
    // and bare names count in their exact case: "Makefile" passes, "makefile" does not.
    for (const char *no : {"1.5", "archive.abcdefghijk", "makefile", "hello", "https://x.org/a"})
        EXPECT_FALSE(FileLink::looksLikeFileName(no)) << no;
}

TEST(FileLinkTest, MakesPathsHereAndOnOtherComputers) {
    // The text must parse as a link, because the result is used without a check. A missing folder
    // stands for a terminal whose working folder is unknown.
    auto url = [](const std::string &text, std::optional<std::filesystem::path> folder) {
        auto found = FileLink::parse(text)->url(folder, "/home/u");
        return found ? std::optional(FilePaths::key(*found)) : std::nullopt;
    };
    EXPECT_EQ(url("~", std::nullopt), "/home/u");
    EXPECT_EQ(url("~/", std::nullopt), "/home/u");
    EXPECT_EQ(url("../x", std::filesystem::path("/a/b")), "/a/x");
    EXPECT_EQ(url("/abs/./p", std::nullopt), "/abs/p");
    // A relative path has no meaning without a folder, so there is no result; "~" and absolute
    // paths need none.
    EXPECT_EQ(url("rel", std::nullopt), std::nullopt);
    // The home folder is the one passed in, and the location travels along with the absolute path.
    EXPECT_EQ(FileLink::machinePath("~/p/x.c:3", std::nullopt, "/home/u"),
              (FileLink::MachinePath{"/home/u/p/x.c", TextLocation(3)}));
    EXPECT_EQ(FileLink::machinePath("x.c", std::nullopt, "/home/u"), std::nullopt);
}

TEST(FileLinkTest, LooksForProjectFilesBySuffix) {
    // Repeated "./" at the start is dropped before the suffix is taken.
    EXPECT_EQ(FileLink::parse("./././a/b.c")->projectSuffix(), "a/b.c");
    // The suffix is compared with project paths as text, so an empty, "." or ".." component, a
    // root, a home sign or a slash at the end rules it out.
    for (const char *bad : {"a//b", "a/./b", "../a", "/a", "~/a", "a/"})
        EXPECT_EQ(FileLink::parse(bad)->projectSuffix(), std::nullopt) << bad;
    // The suffix must start at a component boundary: "xb.c" ends in the same letters but is
    // another file. The matches keep the order of the list.
    EXPECT_EQ(FileLink::paths({"x/b.c", "xb.c", "b.c", "b.c/d"}, "b.c"),
              (std::vector<std::string>{"x/b.c", "b.c"}));
    // The dots are worked out before the comparison, which makes this /p/b.
    EXPECT_TRUE(FileLink::isInside("/p/a/../b", "/p"));
    EXPECT_FALSE(FileLink::isInside("/pa", "/p"));
    // The root needs care: adding a slash to "/" gives "//", which "/x" doesn't start with.
    EXPECT_TRUE(FileLink::isInside("/x", "/"));
}

class FileLinkDestinationTest : public corvane::core::testing::FilesTest {
protected:
    // Resolves a word typed in the fixture's root folder. It hides the fixture's own function of
    // this name, so the tests below build absolute paths from root or from what write returns.
    FileLink::Destination at(const std::string &word, std::optional<std::string> handler = {},
                             std::optional<std::string> project = std::nullopt) {
        FileLink::LocalFacts facts;
        // Gives the same handler for whatever path is asked about; an empty one means that no
        // application is registered.
        facts.handler = [handler](const std::filesystem::path &) { return handler; };
        std::optional<std::filesystem::path> projectUrl;
        if (project)
            projectUrl = std::filesystem::path(*project);
        return FileLink::destination(word, std::filesystem::path(root), projectUrl, root + "/home",
                                     facts);
    }

    // Writes the file first, since the mode can only be set on an existing entry.
    std::string executable(const std::string &relative, const std::string &text) {
        std::string path = write(relative, text);
        ::chmod(path.c_str(), 0755);
        return path;
    }

    static FileLink::Destination editor(const std::string &path,
                                        std::optional<TextLocation> location = std::nullopt) {
        return {FileLink::Destination::Editor{path, location}};
    }
    static FileLink::Destination reveal(const std::string &path) {
        return {FileLink::Destination::Reveal{path}};
    }
    static FileLink::Destination opener(const std::string &path) {
        return {FileLink::Destination::DefaultApp{path}};
    }
};

TEST_F(FileLinkDestinationTest, NeverHandsWhatWouldRunToTheOpener) {
    std::string script = executable("out/run.sh", "#!/bin/sh\necho hi\n");
    // The length is given because a plain literal would end at the first NUL, and the literal is
    // split because E would be read as part of the hex escape.
    std::string program = executable("out/tool", std::string("\x7f"
                                                             "ELF\0\0",
                                                             6));
    std::string image = write("out/App.AppImage", "AI");
    std::string launcher = write("out/app.desktop", "[Desktop Entry]\n");
    std::string plain = write("out/notes.txt", "hello");
    std::string page = write("out/index.html", "<p>");
    std::string binary = write("out/blob.dat", std::string("\0\1\2", 3));
    std::string command = write("out/go.command", "echo");
    std::string text = "gedit.desktop";
    using D = FileLink::Destination;
    // With no handler known, a script is shown in its folder instead of being opened.
    EXPECT_EQ(at("out/run.sh"), reveal(script));
    EXPECT_EQ(at("out/run.sh", "kitty-open.desktop"), reveal(script));
    // A script that a text editor shows is shown in ours.
    EXPECT_EQ(at("out/run.sh", text), editor(script));
    EXPECT_EQ(at("out/tool"), reveal(program));
    EXPECT_EQ(at("out/tool", "wine.desktop"), reveal(program));
    // The same program goes to the opener here because this handler doesn't run it; the handler in
    // the check above would.
    EXPECT_EQ(at("out/tool", "hexedit.desktop"), opener(program));
    EXPECT_EQ(at("out/blob.dat", "gdebi.desktop"), reveal(binary));
    // The image and the launcher have no execute bit and a text editor as handler, yet are only
    // revealed: the file's kind outweighs the handler.
    EXPECT_EQ(at("out/App.AppImage", text), reveal(image));
    EXPECT_EQ(at("out/app.desktop", text), reveal(launcher));
    EXPECT_EQ(at("out/go.command", "org.gnome.Terminal.desktop"), reveal(command));
    EXPECT_EQ(at("out/notes.txt:3:2", text), editor(plain, TextLocation(3, 2)));
    EXPECT_EQ(at("out/index.html", "firefox.desktop"), opener(page));
    EXPECT_EQ(at("out/blob.dat", "hexedit.desktop"), opener(binary));
    // A folder goes to the opener without a handler, unlike a script.
    EXPECT_EQ(at("out"), opener(root + "/out"));
    EXPECT_EQ(at("out/missing.txt"), (D{D::NothingThere{}}));
    // A web address is recognised before any file is looked for, and other schemes end as
    // unhandled instead of being taken for missing files.
    EXPECT_EQ(at("https://example.org/page"),
              (D{D::Browser{*Url::parse("https://example.org/page")}}));
    EXPECT_EQ(at("ssh://host/x"), (D{D::Unhandled{}}));
    EXPECT_EQ(at("mailto:x@y"), (D{D::Unhandled{}}));
}

TEST_F(FileLinkDestinationTest, FilesOfTheProjectOpenInTheEditor) {
    std::string script = executable("proj/run.sh", "#!/bin/sh\n");
    std::string binary = write("proj/img.png", "PNG");
    link("proj-link", root + "/proj");
    // Being inside the project is enough for the editor: there is no handler, and the script's
    // execute bit doesn't matter.
    EXPECT_EQ(at("proj/run.sh:4", std::nullopt, root + "/proj"), editor(script, TextLocation(4)));
    EXPECT_EQ(at("proj/img.png", std::nullopt, root + "/proj"), editor(binary));
    // A project named through a link still holds the files of its real folder.
    EXPECT_EQ(at("proj/run.sh", std::nullopt, root + "/proj-link"), editor(script));
    // The same script with a project elsewhere falls back to being revealed.
    EXPECT_EQ(at("proj/run.sh", std::nullopt, root + "/elsewhere"), reveal(script));
    FileLink::LocalFacts facts;
    facts.handler = [](const std::filesystem::path &) { return std::nullopt; };
    // With neither a folder nor a project, a relative name can't be located, which counts as
    // nothing being there.
    EXPECT_EQ(FileLink::destination("rel.txt", std::nullopt, std::nullopt, root, facts),
              (FileLink::Destination{FileLink::Destination::NothingThere{}}));
}

TEST(FileLinkMachineTest, OtherComputersOnlyReachEditorPanelOrPasteboard) {
    // Makes up what the other computer would report: a stat whose size is the length of the head,
    // and the head itself.
    auto peek = [](FileStat::Kind kind, std::string head, std::uint16_t mode = 0644) {
        FileStat stat(kind, 1, static_cast<std::int64_t>(head.size()), {}, mode, 1, 0, 0, true);
        return std::optional(FilePeek{stat, bytes::fromText(head)});
    };
    using D = FileLink::Destination;
    auto text = peek(FileStat::Kind::regular, "hello");
    auto binary = peek(FileStat::Kind::regular, std::string("\0\1", 2));
    auto script = peek(FileStat::Kind::regular, "#!/bin/sh\n", 0755);
    std::optional<std::string> project = "/srv/app";
    // The slash at the end is dropped, and a folder goes to the panel even without a project.
    EXPECT_EQ(FileLink::destinationOnMachine("/srv/app/", std::nullopt,
                                             peek(FileStat::Kind::folder, ""), std::nullopt),
              (D{D::RevealInPanel{"/srv/app"}}));
    EXPECT_EQ(FileLink::destinationOnMachine("/srv/app/a.c", TextLocation(2), text, project),
              (D{D::Editor{"/srv/app/a.c", TextLocation(2)}}));
    // Inside the project, binary content still keeps a file out of the editor, unlike on this
    // computer. Copying the path is what remains.
    EXPECT_EQ(FileLink::destinationOnMachine("/srv/app/b.bin", std::nullopt, binary, project),
              (D{D::CopyPath{"/srv/app/b.bin"}}));
    // The script lies outside the project here, so only its path is copied; inside, the next check
    // opens it in the editor.
    EXPECT_EQ(FileLink::destinationOnMachine("/opt/run", std::nullopt, script, project),
              (D{D::CopyPath{"/opt/run"}}));
    EXPECT_EQ(FileLink::destinationOnMachine("/srv/app/run", std::nullopt, script, project),
              (D{D::Editor{"/srv/app/run", std::nullopt}}));
    // A missing peek means that the entry doesn't exist.
    EXPECT_EQ(FileLink::destinationOnMachine("/x", std::nullopt, std::nullopt, project),
              (D{D::NothingThere{}}));
    EXPECT_EQ(FileLink::destinationOnMachine("/dev/null", std::nullopt,
                                             peek(FileStat::Kind::other, ""), project),
              (D{D::CopyPath{"/dev/null"}}));
}

} // namespace
