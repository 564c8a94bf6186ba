// Opens the main window in its states over fixture data and writes a picture of each, for people
// to look at: `scripts/ui-shots [folder]` runs it under a virtual X server.
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Views/Common/AppIcon.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/Views/Workspace/WorkspacePresentation.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QVBoxLayout>

#include <iostream>

using namespace corvane;
using namespace corvane::ui;

namespace {

SessionSummary fixtureSession() {
    const std::filesystem::path folder = QDir::homePath().toStdString() + "/work/inventory";
    ProjectRef project{folder, folder, folder / ".git", std::nullopt, false, std::nullopt};
    return SessionSummary(*SessionKey::fromRawValue("claude:7f3a"), ProviderID::claudeCode,
                          "Add paging to the stock list",
                          SessionSummary::DisplayNameSource::firstQuery, project, folder, folder,
                          std::string("paging"), std::nullopt, std::nullopt, std::nullopt, Date{},
                          std::nullopt, SessionOrigin::interactive, SessionAvailability::ok, false,
                          false, {}, std::nullopt, 1, {}, {});
}

// What an agent's screen looks like halfway through a turn.
const char *fixtureOutput =
    "\x1b[1;38;5;173m*\x1b[0m \x1b[1mAdd paging to the stock list\x1b[0m\r\n\r\n"
    "\x1b[38;5;245m> \x1b[0mThe stock list loads every row at once. Page it by 50.\r\n\r\n"
    "\x1b[38;5;173m*\x1b[0m I'll look at how the list is fetched first.\r\n\r\n"
    "  \x1b[32mRead\x1b[0m(src/stock/StockList.tsx)\r\n"
    "  \x1b[32mRead\x1b[0m(src/api/stock.ts)\r\n\r\n"
    "\x1b[38;5;173m*\x1b[0m The endpoint already takes \x1b[36moffset\x1b[0m and "
    "\x1b[36mlimit\x1b[0m. I'll add a pager below the table.\r\n\r\n"
    "  \x1b[33mUpdate\x1b[0m(src/stock/StockList.tsx)\r\n"
    "    \x1b[32m+ const [page, setPage] = useState(0);\x1b[0m\r\n"
    "    \x1b[32m+ const rows = useStock({ offset: page * 50, limit: 50 });\x1b[0m\r\n"
    "    \x1b[31m- const rows = useStock();\x1b[0m\r\n\r\n"
    "\x1b[38;5;245m╭──────────────────────────────────────────────────────────╮\x1b[0m\r\n"
    "\x1b[38;5;245m│\x1b[0m > \x1b[7m \x1b[0m"
    "                                                      \x1b[38;5;245m│\x1b[0m\r\n"
    "\x1b[38;5;245m╰──────────────────────────────────────────────────────────╯\x1b[0m\r\n";

// Stands in for the session list, which other work draws: a few fixture rows.
QWidget *fixtureSidebar() {
    auto *list = new QListWidget;
    list->setFrameShape(QFrame::NoFrame);
    for (const char *name : {"Add paging to the stock list", "Fix the login redirect",
                             "Write release notes for 2.3", "Why is the build slow?"})
        list->addItem(
            new QListWidgetItem(Icons::agentMark(ProviderID::claudeCode), QString::fromUtf8(name)));
    list->addItem(new QListWidgetItem(Icons::agentMark(ProviderID::codex),
                                      QStringLiteral("Port the importer to streams")));
    list->setCurrentRow(0);
    return list;
}

bool save(QWidget &widget, const QDir &folder, const QString &name) {
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(path)) {
        std::cerr << "could not write " << path.toStdString() << "\n";
        return false;
    }
    std::cout << path.toStdString() << "\n";
    return true;
}

void settle(QWidget &window) {
    window.show();
    window.raise();
    for (int turn = 0; turn < 5; ++turn) {
        QApplication::processEvents();
        EventLoop::drain();
    }
}

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(AppIcon::make());
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("ui-shots"));
    QDir().mkpath(folder.path());
    bool ok = true;
    const QSize size(1280, 800);

    {
        MainWindow window;
        window.resize(size);
        settle(window);
        ok &= save(window, folder, QStringLiteral("01-starting"));
        window.showFailure("The database could not be opened.",
                           "Quit Corvane and open it again. If this keeps happening, the "
                           "database file may be damaged.");
        settle(window);
        ok &= save(window, folder, QStringLiteral("02-failure"));
    }
    {
        MainWindow window;
        window.resize(size);
        MenuState state;
        state.hasRunner = true;
        window.applyMenus({&state, true, false});
        window.applyToolbar({.hasRunner = true});
        window.showPanes();
        window.workspace()->showEmpty(WorkspacePresentation::emptyAdvice(false, true));
        settle(window);
        ok &= save(window, folder, QStringLiteral("03-no-session"));
    }
    {
        MainWindow window;
        window.resize(size);
        const SessionSummary session = fixtureSession();
        MenuState state;
        state.hasRunner = true;
        state.openSession = session;
        state.openSessionIsLive = true;
        state.recentNames = {session.displayName(), "Fix the login redirect"};
        window.applyMenus({&state, true, false});
        window.applyToolbar({.hasOpenSession = true,
                             .canToggleShells = true,
                             .hasOpenSessions = true,
                             .hasRunner = true});
        window.setTitles(session.displayName(), "inventory");
        window.setSidebar(fixtureSidebar());
        window.showPanes();
        auto *terminal = new CorvaneTerminalView;
        window.workspace()->showSession(terminal);
        window.statusView()->present(
            StatusBarPresentation::present(session, QDir::homePath().toStdString(), true));
        settle(window);
        terminal->feedNow(fixtureOutput);
        terminal->flushRepaint();
        settle(window);
        ok &= save(window, folder, QStringLiteral("04-session"));

        int index = 5;
        for (QAction *action : window.menuBar()->actions()) {
            QMenu *menu = action->menu();
            if (!menu)
                continue;
            menu->adjustSize();
            menu->ensurePolished();
            ok &= save(*menu, folder,
                       QStringLiteral("%1-menu-%2")
                           .arg(index++, 2, 10, QLatin1Char('0'))
                           .arg(action->text().toLower()));
        }
    }
    return ok ? 0 : 1;
}
