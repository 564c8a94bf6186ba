/*
 * Checks the file finder from its words up to its widgets. The first tests call the presentation
 * functions on plain strings. The rest build a FinderView, which puts an OpenFileView over a
 * window's models and a fake file system. Each of them opens a listing, sends keys or clicks to
 * the widgets, then compares rows, labels and focus with the model's state. Model changes can be
 * read at once, but the widgets are read after the fixture has settled.
 */
#include "Support/FakeProjectFileSystem.h"
#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Files/Finders/OpenFileModel.h"
#include "CorvaneUI/Files/Finders/OpenFilePresentation.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Views/Files/OpenFileView.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

namespace OpenFileWords = OpenFilePresentation;
using testing::WindowFixture;

// The finder's result rows, in the order shown. The rows of an earlier rendering go at the next
// turn of the loop: they are let go first.
std::vector<FileResultRow *> rows(const OpenFileView &view) {
    // With no receiver named, this delivers the pending deletions of every object. Row pointers
    // kept from an earlier call may be gone afterwards, so call rows() again after each change.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto found = view.findChildren<FileResultRow *>();
    return {found.begin(), found.end()};
}

TEST(OpenFilePresentationTest, ARowSplitsAtTheLastSlashAndBoldsCharactersNotBytes) {
    // The offset is where the name starts in the whole path: six characters of "src/ui" and the
    // slash make 7.
    EXPECT_EQ(OpenFileWords::pieces("src/ui/Main.txt"),
              (OpenFileWords::RowPieces{"Main.txt", "src/ui", 7, "txt"}));
    EXPECT_EQ(OpenFileWords::pieces("Makefile"), (OpenFileWords::RowPieces{"Makefile", "", 0, ""}));
    // Four characters and the slash give 5; counted in bytes it would be 6.
    EXPECT_EQ(OpenFileWords::pieces("über/a.c").nameOffset, 5u)
        << "ü is one character of two bytes";
    EXPECT_EQ(OpenFileWords::pieces(".github/.env").extension, "")
        << "a leading dot starts no extension";

    using Runs = std::vector<OpenFileWords::Run>;
    // Matches are positions in the whole path, so the offset is taken off first: 7, 8 and 12
    // become 0, 1 and 5 in "Main.txt". Neighbouring matches join into one bold run, here "Ma".
    EXPECT_EQ(OpenFileWords::highlighted("Main.txt", 7, {7, 8, 12}),
              (Runs{{"Ma", true}, {"in.", false}, {"t", true}, {"xt", false}}));
    // The same matches all lie past the folder's six characters, so the folder stays one plain
    // run.
    EXPECT_EQ(OpenFileWords::highlighted("src/ui", 0, {7, 8, 12}), (Runs{{"src/ui", false}}));
    EXPECT_EQ(OpenFileWords::highlighted("src/ui", 0, {0, 4}),
              (Runs{{"s", true}, {"rc/", false}, {"u", true}, {"i", false}}));
    EXPECT_EQ(OpenFileWords::highlighted("a.c", 5, {5}), (Runs{{"a", true}, {".c", false}}))
        << "the name of über/a.c starts at character 5";
    EXPECT_TRUE(OpenFileWords::highlighted("x", 0, {}).front().bold == false);
}

TEST(OpenFilePresentationTest, TheEmptyLineSaysLoadingFirstAndTestsTheRawQuery) {
    EXPECT_EQ(OpenFileWords::emptyText(true, "abc", std::nullopt), "Listing files\u2026");
    EXPECT_EQ(OpenFileWords::emptyText(true, "", std::string("Lab")), "Listing files on Lab\u2026");
    EXPECT_EQ(OpenFileWords::emptyText(false, "", std::nullopt), "No files.");
    // Two spaces count as a query here, so the line speaks of matching and not of an empty folder.
    EXPECT_EQ(OpenFileWords::emptyText(false, "  ", std::nullopt), "Nothing matches.");
    EXPECT_EQ(OpenFileWords::prompt(std::nullopt), "Open a file by name");
    EXPECT_EQ(OpenFileWords::prompt(std::string("another computer")),
              "Open a file on another computer\u2026");
}

// A finder over a live window model, shared by the view tests. The destructor takes it down in a
// fixed order, because the members' own order would let the view outlast the models it was given.
struct FinderView {
    WindowFixture fixture;
    std::unique_ptr<AppModel> window;
    QWidget host;
    OpenFileView *view = nullptr;
    std::shared_ptr<corvane::testing::FakeProjectFileSystem> files =
        std::make_shared<corvane::testing::FakeProjectFileSystem>();

    FinderView() {
        window = fixture.restoredWindow();
        // The root must follow a folder before open() runs, since open() dereferences the root's
        // location.
        window->files().root().follow(std::filesystem::path(fixture.folder.path().toStdString()),
                                      std::nullopt);
        // The model is put in place before the view is built, and model() dereferences it until
        // the destructor resets it.
        window->files().finders().finder = std::make_shared<OpenFileModel>(&fixture.background);
        host.resize(900, 600);
        view = new OpenFileView(host, window->files(), window->machines());
        host.show();
    }
    ~FinderView() {
        // The view was handed the window's files and machines, so it goes while the window still
        // exists. The last settle() then runs with both gone.
        delete view;
        window->files().finders().finder.reset();
        window.reset();
        fixture.settle();
    }
    OpenFileModel &model() { return *window->files().finders().finder; }
    // Replaces the fake listing, loads it into the model and shows the finder. It returns once the
    // fixture has settled, so callers can read rows straight away. Paths in `unsaved` are the ones
    // to be marked as unsaved.
    void open(std::vector<std::string> paths, std::vector<std::string> unsaved = {}) {
        files->setProjectFiles(std::move(paths));
        model().load(*window->files().root().location(), files, false, std::move(unsaved), {},
                     std::nullopt);
        window->files().finders().setFinderVisible(true);
        fixture.settle();
    }
};

TEST(OpenFileView, ShowsTheRowsWithTheUnsavedDotAndMovesTheSelectionWithoutWrapping) {
    FinderView f;
    EXPECT_FALSE(f.view->isVisible());
    // "b.txt" is second in the listing but is expected first, because it is unsaved.
    f.open({"src/a.txt", "b.txt", "c/d.txt"}, {"b.txt"});
    ASSERT_TRUE(f.view->isVisible());
    EXPECT_EQ(f.view->field()->placeholderText().toStdString(), "Open a file by name");
    ASSERT_EQ(rows(*f.view).size(), 3u);
    EXPECT_EQ(rows(*f.view)[0]->path(), "b.txt");
    EXPECT_TRUE(rows(*f.view)[0]->isUnsaved());
    EXPECT_TRUE(rows(*f.view)[0]->isSelected());
    EXPECT_FALSE(f.view->emptyLine()->isVisible());

    // The selection starts at row 0, so Up has nowhere to go. The three Downs then go 1, 2 and 2
    // again, as there are three rows.
    QTest::keyClick(f.view->field(), Qt::Key_Up);
    EXPECT_EQ(f.model().selection(), 0);
    QTest::keyClick(f.view->field(), Qt::Key_Down);
    QTest::keyClick(f.view->field(), Qt::Key_Down);
    QTest::keyClick(f.view->field(), Qt::Key_Down);
    EXPECT_EQ(f.model().selection(), 2) << "the last row stays selected";
    // The model has already moved, but the row's own selected state is read after settling.
    f.fixture.settle();
    EXPECT_TRUE(rows(*f.view)[2]->isSelected());
    EXPECT_TRUE(f.view->field()->text().isEmpty()) << "the arrows never reach the field";
}

TEST(OpenFileView, TypingRanksAtOnceAndNothingMatchingSaysSo) {
    FinderView f;
    f.open({"src/main.cpp", "docs/guide.md"});
    QTest::keyClicks(f.view->field(), "guide");
    f.fixture.settle();
    ASSERT_EQ(rows(*f.view).size(), 1u);
    EXPECT_EQ(rows(*f.view)[0]->path(), "docs/guide.md");
    // These keys add to the earlier ones, making the query "guidezzz", which fits neither path.
    QTest::keyClicks(f.view->field(), "zzz");
    f.fixture.settle();
    EXPECT_TRUE(rows(*f.view).empty());
    EXPECT_TRUE(f.view->emptyLine()->isVisible());
    EXPECT_EQ(f.view->emptyLine()->text().toStdString(), "Nothing matches.");
    QTest::keyClick(f.view->field(), Qt::Key_Return);
    EXPECT_TRUE(f.window->files().finders().isFinderVisible()) << "Return with no row does nothing";
    QTest::keyClick(f.view->field(), Qt::Key_Escape);
    EXPECT_FALSE(f.window->files().finders().isFinderVisible());
    f.fixture.settle();
    EXPECT_FALSE(f.view->isVisible());
    EXPECT_EQ(f.model().query(), "guidezzz") << "the model keeps what was typed";
}

// Typing in a shell beside a session, then Open File and Escape: the next keys go to the shell,
// not to the view that follows the finder in the window's focus order.
TEST(OpenFileView, EscapeGivesTheKeyboardBackToTheViewThatHadIt) {
    FinderView f;
    auto *agent = new QLineEdit(&f.host);
    auto *shell = new QLineEdit(&f.host);
    shell->move(0, 40);
    agent->show();
    shell->show();
    // A widget has the focus only in an active window, so the focus checks below depend on this
    // activation.
    QApplication::setActiveWindow(&f.host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.host));
    // The shell takes the keyboard before the finder opens; that is the state Escape has to bring
    // back. The agent field is the wrong answer the failure message looks for.
    shell->setFocus();
    f.open({"a.txt"});
    ASSERT_TRUE(f.view->field()->hasFocus());
    QTest::keyClick(f.view->field(), Qt::Key_Escape);
    f.fixture.settle();
    EXPECT_FALSE(f.view->isVisible());
    EXPECT_TRUE(shell->hasFocus())
        << "the keyboard is in " << (QApplication::focusWidget() == agent ? "the agent" : "?");
}

TEST(OpenFileView, ClickingARowOpensThatRowsFileNotTheSelectedOne) {
    FinderView f;
    f.open({"a.txt", "b.txt"});
    ASSERT_EQ(rows(*f.view).size(), 2u);
    FileResultRow *second = rows(*f.view)[1];
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_FALSE(f.window->files().finders().isFinderVisible());
    ASSERT_TRUE(f.window->files().editorTabs().openRequest());
    // Only the end is compared, as the path starts with the fixture's own folder.
    EXPECT_TRUE(f.window->files().editorTabs().openRequest()->file.path.ends_with("/b.txt"));
}

TEST(OpenFileView, ALongFolderShowsItsEndAndAnIncompleteListingItsNotice) {
    FinderView f;
    const std::string folder = "very/long/folder/names/that/go/on/and/on/until/the/last/one";
    f.open({folder + "/file.txt"});
    ASSERT_EQ(rows(*f.view).size(), 1u);
    FileResultRow *row = rows(*f.view)[0];
    // At 260 wide the folder cannot fit, so its start gives way to an ellipsis and the nearest
    // folders stay readable.
    row->resize(260, row->height());
    const QString shown = row->shownFolder();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("\u2026"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("last/one"))) << shown.toStdString();
    EXPECT_FALSE(f.view->notice()->isVisible());

    // The finder is still open, so this second load shows the notice appearing in a view already
    // on screen.
    f.files->failProjectListing("Some folders could not be read.");
    f.model().load(*f.window->files().root().location(), f.files, false, {}, {}, std::nullopt);
    f.fixture.settle();
    EXPECT_TRUE(f.view->notice()->isVisible());
    EXPECT_EQ(f.view->notice()->text().toStdString(), "Some folders could not be read.");
}

// The list is as tall as its rows, their 1-point gaps and the 6 points above and below them, up
// to 340 and scrolling beyond. Rows and the empty line are in the callout size; a row keeps 8 at
// its sides and 5 above and below its line.
TEST(OpenFileView, TheListGrowsWithItsRowsInTheCalloutSize) {
    struct Case {
        int files;
        bool scrolls;
    };
    // Two rows stay under the limit. Thirty pass it in any font: their padding is 300, the gaps 29
    // and the margins 12, which makes 341 before any text.
    for (const Case c : {Case{2, false}, Case{30, true}}) {
        FinderView f;
        std::vector<std::string> paths;
        for (int i = 0; i < c.files; ++i)
            paths.push_back("src/file" + std::to_string(i) + ".txt");
        f.open(paths);
        const auto shown = rows(*f.view);
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(c.files));
        const double body = f.view->font().pointSizeF();
        const FileResultRow &first = *shown.front();
        EXPECT_NEAR(first.font().pointSizeF(), body * 0.92, 0.01) << c.files << " rows";
        EXPECT_EQ(first.height(), QFontMetrics(first.font()).height() + 2 * 5);
        EXPECT_EQ(first.geometry().topLeft(), QPoint(6, 6));
        EXPECT_EQ(shown[1]->y() - (first.y() + first.height()), 1);
        // With rows 26 high, two files would give 52 + 1 + 12 = 65.
        const int rowsHeight = c.files * first.height() + (c.files - 1) + 2 * 6;
        EXPECT_EQ(f.view->findChild<QScrollArea *>()->height(), c.scrolls ? 340 : rowsHeight)
            << c.files << " rows";
    }

    FinderView f;
    f.open({});
    ASSERT_TRUE(f.view->emptyLine()->isVisible());
    EXPECT_EQ(f.view->emptyLine()->text().toStdString(), "No files.");
    EXPECT_NEAR(f.view->emptyLine()->font().pointSizeF(), f.view->font().pointSizeF() * 0.92, 0.01);
}

// The selection changes a row's ground only: its words keep their colours on the fill.
TEST(OpenFileView, ASelectedRowKeepsItsWordsColours) {
    FinderView f;
    f.open({"src/a.txt", "src/b.txt"});
    const auto shown = rows(*f.view);
    ASSERT_EQ(shown.size(), 2u);
    ASSERT_TRUE(shown[0]->isSelected());
    // Finds the lowest grey in the row as painted, from 0 for black to 255 for white. Dark words
    // on a lighter ground set this value.
    auto darkest = [](FileResultRow &row) {
        const QImage image = row.grab().toImage();
        int least = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                least = std::min(least, qGray(image.pixel(x, y)));
        return least;
    };
    // The check needs dark text on a light ground. In a dark appearance the ground alone could
    // fall below 60 and the words would prove nothing.
    ASSERT_LT(qGray(shown[1]->palette().color(QPalette::Text).rgb()), 60) << "a light appearance";
    EXPECT_LT(darkest(*shown[0]), 60) << "the name in the text's colour on the selection";
    EXPECT_LT(darkest(*shown[1]), 60);
}

} // namespace
} // namespace corvane::ui
