/*
 * Takes the phone console's pictures in two ways: the settings tab alone over a fixture console,
 * and a whole window carrying a notice bar. For the tab, each picture gets a fresh fixture, which
 * a small function brings into the wanted state before the view is made over its settings and
 * console. Both ways let the fixture and Qt settle and end in savePicture. A picture that fails
 * makes the result false but does not keep the later ones from being taken.
 */
#include "PhoneShots.h"

#include "Phone/PhoneConsoleFixture.h"
#include "Picture.h"

#include "CorvaneUI/Views/Notices/NoticeBar.h"
#include "CorvaneUI/Views/Notices/PhoneNoticeBar.h"
#include "CorvaneUI/Views/Settings/PhoneSettingsView.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Workspace/WorkspacePresentation.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"

#include <QApplication>

#include <functional>

namespace corvane::ui {

namespace {

using testing::PhoneConsoleFixture;

// Alternates the fixture's own work with Qt's events, because what one finishes can give the other
// more to do. It runs ten rounds whatever is still pending.
void settleShot(QWidget &widget, PhoneConsoleFixture &f) {
    widget.show();
    for (int round = 0; round < 10; ++round) {
        f.settle();
        QApplication::processEvents();
    }
}

// A question with tick boxes: a title, a rule of 40 line characters, then three servers, the first
// and third ticked and the cursor on the first. It replaces the screen that startAsking uses when
// called without text.
std::string boxQuestionScreen() {
    std::string rule;
    for (int at = 0; at < 40; ++at)
        rule += "\u2500";
    return "Welcome\n" + rule +
           "\n New MCP servers found in .mcp.json\n Select any you wish to enable.\n\n"
           " \u276F [\u2714] github\n   [ ] files\n   [\u2714] search\n   Continue\n\n"
           " Space to select \u00B7 Esc to reject all\n";
}

bool tabShot(const QDir &folder, const QString &name,
             const std::function<void(PhoneConsoleFixture &)> &arrange) {
    PhoneConsoleFixture f;
    f.rebuild(
        [](PhoneConsole::Services &s) { s.pressClock = std::make_shared<core::SystemClock>(); });
    arrange(f);
    // Noted after arrange, since arrange may rebuild the fixture, as picture 72 does; the notes
    // then go to the console the view is given.
    f.console->note("Listed recent sessions");
    f.console->note("Resumed 'Fix the login redirect'");
    std::unique_ptr<QWidget> tab(PhoneSettingsView::make(f.settings, f.console.get(), nullptr));
    tab->resize(560, tab->sizeHint().height());
    settleShot(*tab, f);
    // Settling can change what the tab holds and so the height it asks for. The height is measured
    // again at the same width and settled once more.
    tab->resize(560, tab->sizeHint().height());
    settleShot(*tab, f);
    const bool ok = savePicture(*tab, folder, name);
    // The view was given the fixture's settings and console, so it goes before them.
    tab.reset();
    return ok;
}

// The fixture only drives settleShot here. The window is not given its console, so what the bar
// says comes wholly from the caller.
bool windowShot(const QDir &folder, const QString &name, NoticeBar *bar) {
    PhoneConsoleFixture f;
    MainWindow window;
    window.resize(1280, 800);
    window.showPanes();
    window.workspace()->showEmpty(WorkspacePresentation::emptyAdvice(false, true));
    window.addNoticeBar(bar);
    settleShot(window, f);
    return savePicture(window, folder, name);
}

} // namespace

bool phoneShots(const QDir &folder) {
    bool ok = true;
    ok &= tabShot(folder, QStringLiteral("70-claude-app-off"), [](PhoneConsoleFixture &) {});
    ok &= tabShot(folder, QStringLiteral("71-claude-app-starting"),
                  [](PhoneConsoleFixture &f) { f.startLaunching(); });
    ok &= tabShot(folder, QStringLiteral("72-claude-app-running-started-anew"),
                  [](PhoneConsoleFixture &f) {
                      // The flag is stored before the rebuild so that the new console is built
                      // over it. The status is set last, on that new console; set earlier, it
                      // would have gone to the one before.
                      f.defaults.setBoolean(PhoneConsole::startedAnewKey, true);
                      f.rebuild([](PhoneConsole::Services &) {});
                      f.settings.setPhoneConsole(true);
                      f.console->setStatus(PhoneConsoleStatus::running("Corvane \u00b7 desk"));
                  });
    ok &= tabShot(folder, QStringLiteral("73-claude-app-question"),
                  [](PhoneConsoleFixture &f) { f.startAsking(); });
    ok &= tabShot(folder, QStringLiteral("74-claude-app-box-question"),
                  [](PhoneConsoleFixture &f) { f.startAsking(boxQuestionScreen()); });
    ok &= tabShot(folder, QStringLiteral("75-claude-app-not-up"), [](PhoneConsoleFixture &f) {
        f.startAsking("\u2590\u259b\u2588\u2588\u2588\u259c\u258c   Claude Code\n\n"
                      "  Remote Control is connecting\u2026\n");
        // 122 steps of 500 ms take the fixture 61 seconds on, while its screen still says that it
        // is connecting.
        for (int look = 0; look < 122; ++look)
            f.advance(std::chrono::milliseconds(500));
    });
    ok &= tabShot(folder, QStringLiteral("76-claude-app-gave-up"), [](PhoneConsoleFixture &f) {
        // The end state is set directly; no start is made to fail here.
        f.settings.setPhoneConsole(true);
        f.console->setStatus(
            PhoneConsoleStatus::gaveUp("Stopped after three failed starts: Claude Code quit."));
    });
    // The two bars differ in more than words: this one passes true and no second action, the next
    // passes false and an action in that place. The actions are empty, as nothing presses them in
    // a picture.
    ok &= windowShot(folder, QStringLiteral("77-window-phone-question"),
                     makePhoneConsoleNoticeBar(
                         PhoneNoticeBar::waitingText, true, [] {}, nullptr));
    ok &= windowShot(
        folder, QStringLiteral("78-window-phone-notice"),
        makePhoneConsoleNoticeBar(
            "Corvane is now in your Claude app as Corvane \u00b7 desk. Write \u201clist\u201d to "
            "it, on your phone or your computer, to see and resume your sessions. Settings "
            "\u203a Claude App turns it off.",
            false, [] {}, [] {}));
    return ok;
}

} // namespace corvane::ui
