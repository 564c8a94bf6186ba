/*
 * Saves pictures of three unrelated pieces of the interface, each with its own fixtures: Open
 * File, the welcome sheet and the plan-usage card. The first two build a model and a window over
 * fixture services with a fixed date, while the usage card stands alone in a column and runs on
 * the computer's clock. In each, a state change is followed by turn, so that the picture shows the
 * settled result. finderShots runs all three even when an earlier one fails.
 */
#include "FinderShots.h"

#include "FixtureServices.h"
#include "Picture.h"

#include "Support/FakeProjectFileSystem.h"

#include "CorvaneUI/Files/Finders/OpenFileModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Usage/PlanUsageWatch.h"
#include "CorvaneUI/Views/Files/OpenFileView.h"
#include "CorvaneUI/Views/Settings/WelcomeView.h"
#include "CorvaneUI/Views/Switcher/SessionSwitcherView.h"
#include "CorvaneUI/Views/Usage/PlanUsageSection.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/Views/Workspace/WorkspacePresentation.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WelcomePane.h"
#include "CorvaneUI/WindowModel/WindowContext.h"
#include "CorvaneUI/WindowModel/WindowSwitcher.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Database/SQLiteConnection.h"

#include <QApplication>
#include <QDialog>
#include <QThreadPool>

namespace corvane::ui {

namespace {

using namespace std::chrono_literals;

// The value is 08:00 UTC on that day, fixed so that the fixtures do not depend on when the
// pictures are made.
const Date picturesNow = date::fromSecondsSince1970(1'797'580'800); // 2026-12-18

void turn(QWidget &window, Background &background) {
    window.show();
    for (int round = 0; round < 10; ++round) {
        background.pool().waitForDone();
        QApplication::processEvents();
        EventLoop::drain();
    }
}

bool openFileShots(const QDir &folder) {
    FixtureServices services(picturesNow);
    AppModel model(WindowID::primary(), services.context());
    MainWindow window;
    window.resize(1280, 800);
    window.showPanes();
    window.workspace()->showEmpty(WorkspacePresentation::emptyAdvice(true, true));
    new OpenFileView(*window.centralWidget(), model.files(), model.machines());
    WorkspaceFiles &files = model.files();
    files.root().follow(std::filesystem::path("/home/dev/src/parser"), std::nullopt);
    // The file names come from this fake, so the picture does not depend on what the disk holds.
    // They include a deeply nested path and one with non-ASCII letters.
    auto listed = std::make_shared<corvane::testing::FakeProjectFileSystem>();
    listed->setProjectFiles({"README.md", "Makefile", "src/lexer/Lexer.cpp", "src/lexer/Lexer.h",
                             "src/parser/Parser.cpp", "src/parser/Parser.h", "src/parser/Grammar.y",
                             "tests/lexer/LexerTests.cpp", "tests/parser/ParserTests.cpp",
                             "bench/very/deeply/nested/folder/of/benchmarks/LexerBench.cpp",
                             "docs/über/Überblick.md"});
    files.finders().finder = std::make_shared<OpenFileModel>(&services.background);
    // Dereferences the root's location, so follow must have been called before.
    files.finders().finder->load(*files.root().location(), listed, false, {"src/parser/Parser.cpp"},
                                 {"src/lexer/Lexer.h"}, std::nullopt);
    files.finders().setFinderVisible(true);
    turn(window, services.background);
    bool ok = savePicture(window, folder, QStringLiteral("52-open-file"));
    // Four of the eleven paths contain "lex" when case is ignored. The turn after this lets the
    // query's results arrive before selectNext moves the selection among them.
    files.finders().finder->setQuery("lex");
    turn(window, services.background);
    files.finders().finder->selectNext();
    turn(window, services.background);
    ok &= savePicture(window, folder, QStringLiteral("53-open-file-query"));
    // The switcher called up while Open File shows comes under it.
    SessionSwitcherView::attach(*window.centralWidget(), ViewServices::switcherFacets(model),
                                ViewServices::switcher(model));
    model.switcher().showSwitcher();
    turn(window, services.background);
    ok &= savePicture(window, folder, QStringLiteral("53a-open-file-over-switcher"));
    // Takes down the switcher and the finder while the model and the services they use still
    // exist.
    model.tabs().hideSwitcher();
    files.finders().hideFinder();
    files.finders().finder.reset();
    return ok;
}

bool welcomeShots(const QDir &folder) {
    FixtureServices services(picturesNow);
    // The sessions are written before the model is built and started, so they are already there
    // when it first reads them.
    services.database.writer.write([](core::SQLiteConnection &db) {
        const char *rows[][3] = {
            {"claude:w1", "Speed up the parser's tokenizer", "2026-12-18 09:00:00.000"},
            {"codex:w2", "Parser error messages point at the wrong column",
             "2026-12-17 16:00:00.000"},
            {"claude:w3", "Write the parser benchmark", "2026-12-12 11:00:00.000"},
        };
        // The provider follows from the key's second letter: "codex:w2" has an o there and gives
        // codex, "claude:w1" has an l and gives claude. A further provider would need another
        // test. The date is bound twice, as creation and as last activity, and the title goes
        // last, as the first query.
        for (const auto &row : rows)
            db.execute("INSERT INTO sessions (session_key, provider, cwd, created_at, "
                       "last_activity_at, first_query, origin, availability) VALUES (?, ?, "
                       "'/home/dev/src/parser', ?, ?, ?, 'interactive', 'ok')",
                       row[0], row[0][1] == 'o' ? "codex" : "claude", row[2], row[2], row[1]);
        return 0;
    });
    services.indexStatus.settled();
    AppModel model(WindowID::primary(), services.context());
    MainWindow window;
    window.resize(1280, 800);
    window.showPanes();
    window.workspace()->showEmpty(WorkspacePresentation::emptyAdvice(true, true));
    model.start();
    WelcomeView::attachSheet(window, ViewServices::welcomeFacets(model),
                             ViewServices::welcome(model));
    turn(window, services.background);
    model.welcomePane().showWelcome();
    turn(window, services.background);
    // Starts as false so that a sheet that never appeared counts as a failure instead of being
    // passed over.
    bool ok = false;
    if (auto *sheet = window.findChild<QDialog *>(QStringLiteral("welcomeSheetDialog")))
        ok = savePicture(*sheet, folder, QStringLiteral("54-welcome-sheet"));
    // Closes the sheet and lets that settle before the model stops.
    model.welcomePane().setWelcomeSheetVisible(false);
    turn(window, services.background);
    model.stop();
    return ok;
}

bool usageShots(const QDir &folder) {
    // The real time, unlike the other pictures, because the card is given this computer's clock.
    // The limits are set relative to it, at 1.5 hours, 4 days and 3 hours ahead, so the time left
    // stays the same from run to run.
    const Date now = std::chrono::system_clock::now();
    auto watch = std::make_shared<PlanUsageWatch>();
    using Window = PlanUsage::Window;
    watch->observe(PlanUsageWatch::Readings{
        {ProviderID::claudeCode,
         PlanUsage(ProviderID::claudeCode, "Max",
                   {PlanUsage::Limit(Window::session(), 72, now + 5400s, std::nullopt),
                    PlanUsage::Limit(Window::weekly(), 31, now + 4 * 86400s, std::nullopt)},
                   now - 300s, PlanUsage::Source::response)},
        {ProviderID::codex,
         PlanUsage(ProviderID::codex, std::nullopt,
                   {PlanUsage::Limit(Window::session(), 12, now + 3 * 3600s, std::nullopt)}, now,
                   PlanUsage::Source::response)}});
    // Before the column: the card's tick waits on it until the card goes.
    TimerSleeper ticks;
    QWidget column;
    column.setFixedWidth(260);
    auto *card = new PlanUsageSection(watch, thisComputersClock(), ticks, &column);
    card->setFixedWidth(260);
    watch->setExpanded(true);
    // Has no jobs; it is here because turn needs a pool to wait for.
    Background idle{1};
    turn(column, idle);
    // The card's height is known only after it has been laid out unfolded. The column keeps this
    // height when the card folds, which does no harm to the second picture because the card alone
    // is saved.
    column.resize(260, card->height());
    bool ok = savePicture(*card, folder, QStringLiteral("55-usage-expanded"));
    watch->setExpanded(false);
    turn(column, idle);
    ok &= savePicture(*card, folder, QStringLiteral("56-usage-collapsed"));
    return ok;
}

} // namespace

bool finderShots(const QDir &folder) {
    bool ok = openFileShots(folder);
    ok &= welcomeShots(folder);
    ok &= usageShots(folder);
    return ok;
}

} // namespace corvane::ui
