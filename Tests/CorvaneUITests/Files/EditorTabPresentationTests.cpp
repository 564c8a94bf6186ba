/*
 * Checks the texts and states shown for an editor tab: its close button, format label, tooltip,
 * folder, failure message, and the data it carries when dragged. Most tabs are put together by
 * tabFor() without opening anything, so a case needs only a location and the few fields it is
 * about. Much of the rest concerns where a file lies: in the root, in another project, under the
 * home folder or on another computer. Tooltip and folder text are checked side by side in several
 * tables, because both must give the same answer to that question.
 */
#include "Files/FileServicesFixture.h"

#include "CorvaneUI/Files/Editor/EditorTabDrag.h"
#include "CorvaneUI/Files/Editor/EditorTabPresentation.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>

namespace corvane::ui::testing {
namespace {

using Close = EditorTabPresentation::CloseArea;
using Format = core::TextFormat;

// Stands for another computer throughout; a location without a machine is on this one. The parsed
// id comes as an optional and is unwrapped while the program starts, so the text has to be a valid
// id.
const MachineID far = *MachineID::fromRawValue("0123456789ab");

// The order matters: the path is read before the location is moved away, and the key is made from
// the tab's own location because the parameter is empty of use by then.
EditorTab tabFor(FileLocation location) {
    EditorTab tab;
    tab.id = Uuid::random();
    tab.url = std::filesystem::path(location.path);
    tab.location = std::move(location);
    tab.fileKey = EditorTab::keyFor(tab.location);
    return tab;
}

TEST(EditorTabPresentation, TheCloseAreaShowsTheButtonOnHoverAndTheDotForUnsavedEdits) {
    // Hovering wins over everything, so the button can be reached even with unsaved edits. After
    // that the dot wins over being in front, and a tab with none of the three shows nothing.
    const struct {
        bool hovering, front, dirty;
        Close shown;
    } cases[] = {
        {true, false, false, Close::closeButton}, {true, false, true, Close::closeButton},
        {false, true, false, Close::closeButton}, {false, true, true, Close::dot},
        {false, false, true, Close::dot},         {false, false, false, Close::nothing},
    };
    for (const auto &one : cases)
        EXPECT_EQ(EditorTabPresentation::closeArea(one.hovering, one.front, one.dirty), one.shown)
            << one.hovering << one.front << one.dirty;
    EXPECT_EQ(EditorTabPresentation::closeHelp(true),
              "Close this file (Ctrl+Shift+W in the editor)");
    EXPECT_EQ(EditorTabPresentation::closeHelp(false), "Close this file");
    EXPECT_EQ(EditorTabPresentation::accessibilityName("index.js", std::string("a/"), true),
              "index.js, in a/, unsaved changes");
    EXPECT_EQ(EditorTabPresentation::accessibilityName("index.js", std::nullopt, false),
              "index.js");
}

TEST(EditorTabPresentation, TheFormatLabelNamesWhatIsNotPlainUtf8WithLineFeeds) {
    // Line feeds are the normal case and are never named, and UTF-8 is passed over too unless it
    // has a byte order mark. For UTF-16 the mark goes unmentioned even though it is set. Where two
    // parts remain, a middle dot joins them.
    const struct {
        Format format;
        std::optional<std::string> label;
    } cases[] = {
        {Format{}, std::nullopt},
        {Format{Format::Encoding::utf8, true, Format::LineEnding::asFound}, "BOM \u00B7 Mixed"},
        {Format{Format::Encoding::utf16BigEndian, true, Format::LineEnding::lf},
         "UTF-16 (big-endian)"},
        {Format{Format::Encoding::utf16LittleEndian, true, Format::LineEnding::crlf},
         "UTF-16 (little-endian) \u00B7 CRLF"},
        {Format{Format::Encoding::unknown, false, Format::LineEnding::lf}, "not UTF-8"},
    };
    for (const auto &one : cases)
        EXPECT_EQ(EditorTabPresentation::formatLabel(one.format), one.label);
}

TEST(EditorTabPresentation, TheTooltipSaysWhereTheFileIsAndWhatStateItIsIn) {
    // The trailing slash is deliberate: the root must contain the same files with or without it.
    const FileLocation root{std::nullopt, "/work/app/"};
    const auto help = [&](const EditorTab &tab, std::optional<Format> format, bool dirty,
                          std::optional<std::string> name) {
        return EditorTabPresentation::help(tab, root, format, dirty, name, std::nullopt);
    };
    const auto inRoot = tabFor({std::nullopt, "/work/app/src/a.c"});
    EXPECT_EQ(help(inRoot, Format{}, false, std::nullopt), "/work/app/src/a.c");
    // The lines come in a fixed order: path, format, unsaved changes. A plain format adds no line,
    // as the case above shows.
    EXPECT_EQ(help(inRoot, Format{Format::Encoding::utf8, false, Format::LineEnding::crlf}, true,
                   std::nullopt),
              "/work/app/src/a.c\nCRLF\nUnsaved changes \u2014 Ctrl+Shift+S saves.");
    EXPECT_EQ(
        help(tabFor({std::nullopt, "/work/application/a.c"}), std::nullopt, false, std::nullopt),
        "/work/application/a.c\nThis file is not in the project in front.")
        << "a folder whose name merely starts like the root's";

    // The root is on this computer, so a file of another one lies outside it whatever its path
    // says. The computer's name goes in front of the path only when one is given.
    const auto remote = tabFor({far, "/srv/a.c"});
    EXPECT_EQ(help(remote, std::nullopt, true, std::nullopt),
              "/srv/a.c\nThis file is not in the project in front.\nUnsaved changes \u2014 "
              "Ctrl+Shift+S saves.");
    EXPECT_EQ(help(remote, std::nullopt, false, "its computer"),
              "its computer: /srv/a.c\nThis file is not in the project in front.");
    EXPECT_EQ(EditorTabPresentation::help(remote, FileLocation{far, "/srv"}, std::nullopt, false,
                                          "box", std::nullopt),
              "box: /srv/a.c")
        << "in the root on the root's computer";
}

TEST(EditorTabPresentation, ALocalLinkSaysWhereItLeadsOnceLookedUp) {
    const FileLocation root{std::nullopt, "/work/app"};
    auto tab = tabFor({std::nullopt, "/work/app/current.txt"});
    EXPECT_EQ(
        EditorTabPresentation::help(tab, root, std::nullopt, false, std::nullopt, std::nullopt),
        "/work/app/current.txt")
        << "nothing said before the look-up answered";
    // The look-up fills this in later, and until then the tooltip keeps quiet. Its line comes
    // right after the path and before the format.
    tab.linkTarget = "releases/2.txt";
    EXPECT_EQ(EditorTabPresentation::help(
                  tab, root, Format{Format::Encoding::utf8, true, Format::LineEnding::lf}, true,
                  std::nullopt, std::nullopt),
              "/work/app/current.txt\n"
              "\u201Ccurrent.txt\u201D is a link to releases/2.txt. Edits are saved to "
              "releases/2.txt.\n"
              "BOM\nUnsaved changes \u2014 Ctrl+Shift+S saves.");
}

// Whether a file lies in the root is told by the texts of the paths, "." and ".." taken out,
// links left as they are: what the disk holds is never asked for.
TEST(EditorTabPresentation, AFileLiesInTheRootByItsStandardizedPathWithoutLinksResolved) {
    QTemporaryDir scratch;
    const std::filesystem::path top = scratch.path().toStdString();
    std::filesystem::create_directories(top / "app/src");
    std::filesystem::create_directories(top / "elsewhere");
    // These links exist on disk so that following them would give other answers: app/out leads out
    // of the root and app-link leads into it, the opposite of what the texts of the paths say.
    std::filesystem::create_directory_symlink(top / "elsewhere", top / "app/out");
    std::filesystem::create_directory_symlink(top / "app", top / "app-link");
    const std::string at = top.string();
    const FileLocation root{std::nullopt, at + "/app"};
    // The folder is given relative to the root, or "./" for a file directly in it.
    // "app/src/../a.c" is first shortened to "app/a.c" and so gives "./", while "app/../app2/a.c"
    // becomes "app2/a.c" and falls outside. Outside the root, the home folder is written as "~".
    const struct {
        std::string path;
        std::optional<FileLocation> root;
        bool inside;
        std::string folder;
    } cases[] = {
        {at + "/app/src/a.c", root, true, "src/"},
        {at + "/app/./src//a.c", root, true, "src/"},
        {at + "/app/src/../a.c", root, true, "./"},
        {at + "/app/src/a.c", FileLocation{std::nullopt, at + "/x/../app/"}, true, "src/"},
        {at + "/app/../app2/a.c", root, false, at + "/app2/"},
        {at + "/app2/a.c", root, false, at + "/app2/"},
        {at + "/application/a.c", root, false, at + "/application/"},
        // A link inside the root counts as inside wherever it leads; the root reached through a
        // link does not.
        {at + "/app/out/b.c", root, true, "out/"},
        {at + "/app-link/src/a.c", root, false, at + "/app-link/src/"},
        {"/home/ada/notes/../n.md", root, false, "~/"},
    };
    for (const auto &one : cases) {
        const auto tab = tabFor({std::nullopt, one.path});
        const std::string help = EditorTabPresentation::help(tab, one.root, std::nullopt, false,
                                                             std::nullopt, std::nullopt);
        // The tooltip has no flag for being inside, so the absence of the sentence about the
        // project stands for it.
        EXPECT_EQ(help.find(EditorTabPresentation::notInProject) == std::string::npos, one.inside)
            << one.path;
        EXPECT_EQ(EditorTabPresentation::folderText(tab, one.root, "/home/ada"), one.folder)
            << one.path;
    }
}

// Outside by the texts, a file of this computer is tried again with the paths its tab's look-up
// resolved, when they were resolved for the root asked about.
TEST(EditorTabPresentation, AFileOutsideTheRootByItsTextIsTriedAgainWithItsResolvedPaths) {
    using Resolved = EditorTab::Resolved;
    const FileLocation root{std::nullopt, "/w/app/"};
    // Resolved holds the file's real path, the root it was looked up for and that root's real
    // path. The second must match the root asked about, and the first must lie under the third:
    // "/data/app/lib/b.c" under "/data/app" leaves "lib/". A path that resolves to the root itself
    // is not a file in it. The same root path on another computer does not match either.
    const struct {
        std::string path;
        std::optional<Resolved> resolved;
        std::optional<FileLocation> root;
        bool inside;
        std::string folder;
    } cases[] = {
        // Opened through a link to the root.
        {"/w/app-link/src/a.c", Resolved{"/w/app/src/a.c", "/w/app", "/w/app"}, root, true, "src/"},
        {"/w/app-link/a.c", Resolved{"/w/app/a.c", "/w/app", "/w/app"}, root, true, "./"},
        // The root reached through a link, the file by its own path.
        {"/data/app/lib/b.c", Resolved{"/data/app/lib/b.c", "/w/app", "/data/app"}, root, true,
         "lib/"},
        // A link outside the root to a file in it.
        {"/tmp/b.c", Resolved{"/w/app/b.c", "/w/app", "/w/app"}, root, true, "./"},
        {"/w/app-link/src/a.c", std::nullopt, root, false, "/w/app-link/src/"},
        {"/w/other/a.c", Resolved{"/w/other/a.c", "/w/app", "/w/app"}, root, false, "/w/other/"},
        {"/w/app-link", Resolved{"/w/app", "/w/app", "/w/app"}, root, false, "/w/"},
        // Resolved for another root than the one asked about: not used.
        {"/w/app-link/src/a.c", Resolved{"/w/app/src/a.c", "/w/app", "/w/app"},
         FileLocation{std::nullopt, "/w/app2"}, false, "/w/app-link/src/"},
        {"/w/app-link/src/a.c", Resolved{"/w/app/src/a.c", "/w/app", "/w/app"},
         FileLocation{far, "/w/app"}, false, "/w/app-link/src/"},
        {"/w/app-link/src/a.c", Resolved{"/w/app/src/a.c", "/w/app", "/w/app"}, std::nullopt, false,
         "/w/app-link/src/"},
    };
    for (const auto &one : cases) {
        auto tab = tabFor({std::nullopt, one.path});
        // Set directly, so no look-up runs and the paths in the table need not exist.
        tab.resolved = one.resolved;
        const std::string help = EditorTabPresentation::help(tab, one.root, std::nullopt, false,
                                                             std::nullopt, std::nullopt);
        EXPECT_EQ(help.find(EditorTabPresentation::notInProject) == std::string::npos, one.inside)
            << one.path << " in " << (one.root ? one.root->path : "no root");
        EXPECT_EQ(EditorTabPresentation::folderText(tab, one.root, "/home/ada"), one.folder)
            << one.path << " in " << (one.root ? one.root->path : "no root");
    }
}

TEST(EditorTabPresentation, AFileOutsideTheRootButInItsProjectIsPlacedInTheProject) {
    FileServicesFixture f;
    const auto path = f.write("web/src/lib/a.js", "a");
    // Opened through a real store because the project belongs to the buffer: the last argument
    // makes the folder "web" its project.
    const auto opened = f.run(f.store().open(path, Uuid::random(), f.root / "web"));
    ASSERT_TRUE(opened.buffer());
    auto tab = tabFor({std::nullopt, path.string()});
    // The tab learns its project only from the buffer it holds; with the location alone it would
    // merely be outside the root.
    tab.content = *opened.buffer();
    EXPECT_EQ(EditorTabPresentation::help(tab, FileLocation{std::nullopt, "/elsewhere"},
                                          std::nullopt, false, std::nullopt, std::nullopt),
              path.string() + "\nThis file is in web, not in the project in front.");
    // The project is named by its folder, and the rest is the file's folder counted from there:
    // root/web/src/lib/a.js gives "web" and "src/lib/".
    EXPECT_EQ(EditorTabPresentation::folderText(tab, FileLocation{std::nullopt, "/elsewhere"},
                                                "/home/ada"),
              "web \u00B7 src/lib/");
}

TEST(EditorTabPresentation, TabsSharingANameShowWhereEachOfThemLies) {
    // Only a name that occurs more than once is returned, and letters must match in case, so
    // "Index.JS" does not count as another "index.js".
    EXPECT_EQ(EditorTabPresentation::sharedNames(
                  {"index.js", "README.md", "index.js", "Index.JS", "notes"}),
              (std::unordered_set<std::string>{"index.js"}));
    const FileLocation root{std::nullopt, "/work/app"};
    // The shortest fitting form is tried in order: relative to the root, then from the home folder
    // as "~", then the full path. Without a root "/index.js" still gets "/". The last row has the
    // right path for a remote root, but the root in front is on this computer, so the full path is
    // shown.
    const struct {
        FileLocation file;
        std::optional<FileLocation> root;
        std::string folder;
    } cases[] = {
        {{std::nullopt, "/work/app/a/index.js"}, root, "a/"},
        {{std::nullopt, "/work/app/c/d/Index.JS"}, root, "c/d/"},
        {{std::nullopt, "/work/app/index.js"}, root, "./"},
        {{std::nullopt, "/home/ada/notes/index.js"}, root, "~/notes/"},
        {{std::nullopt, "/home/ada/index.js"}, root, "~/"},
        {{std::nullopt, "/srv/www/index.js"}, root, "/srv/www/"},
        {{std::nullopt, "/index.js"}, std::nullopt, "/"},
        {{far, "/srv/app/x/y/index.js"}, FileLocation{far, "/srv/app/"}, "x/y/"},
        {{far, "/srv/app/index.js"}, FileLocation{far, "/srv/app"}, "./"},
        {{far, "/srv/app/x/index.js"}, root, "/srv/app/x/"},
    };
    for (const auto &one : cases)
        EXPECT_EQ(EditorTabPresentation::folderText(tabFor(one.file), one.root, "/home/ada"),
                  one.folder)
            << one.file.path;
}

// A failed tab shows the error's message and, under it, why as the open words it: a clause that
// may begin with a computer's name, whose letters stay as they are.
TEST(EditorTabPresentation, AFailedTabShowsWhyUnderTheMessageAsTheOpenWordsIt) {
    // White space around the reason is trimmed, and a reason made of nothing else leaves no second
    // line. The first letter is never capitalised, since "devbox" at the start is a name.
    const struct {
        std::string why;
        std::optional<std::string> shown;
    } cases[] = {
        {"it does not exist", "it does not exist"},
        {MachineWording::cantOpen(ProjectFileError::machineUnreachable(far), "devbox",
                                  std::nullopt),
         "devbox didn't answer"},
        {MachineWording::cantOpen(ProjectFileError::tooManyChannels(), "devbox", std::nullopt),
         "devbox has too many open terminals for its files to be read; close one"},
        {"open /p/a.txt: No such file or directory", "open /p/a.txt: No such file or directory"},
        {"\u00e9crit ailleurs\u2026", "\u00e9crit ailleurs\u2026"},
        {"  is it there?\n", "is it there?"},
        {" \n", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            EditorTabPresentation::failure(CorvaneError::fileNotOpened("/p/a.txt", c.why)),
            (EditorTabPresentation::Failure{"\u201ca.txt\u201d could not be opened.", c.shown}))
            << c.why;
}

TEST(EditorTabDrag, ALocalTabCarriesItsFileAndARemoteOneItsPathAsText) {
    // A space and a "#" need escaping in a URL. Unescaped, the "#" would begin a fragment and cut
    // the path to "my notes ".
    const auto local = tabFor({std::nullopt, "/work/app/my notes #1.md"});
    // The caller owns the returned data, as nothing takes it over without a drag.
    std::unique_ptr<QMimeData> here(EditorTabDrag::mimeData(local));
    ASSERT_EQ(here->urls().size(), 1);
    EXPECT_EQ(here->urls().front().toLocalFile(), "/work/app/my notes #1.md");

    // The slash at the end is dropped from the text that is carried, giving "/srv/dir".
    const auto remote = tabFor({far, "/srv/dir/"});
    std::unique_ptr<QMimeData> there(EditorTabDrag::mimeData(remote));
    EXPECT_EQ(there->text(), "/srv/dir");
    EXPECT_FALSE(there->hasUrls()) << "the computer's files are no files of this one";
}

} // namespace
} // namespace corvane::ui::testing
