/*
 * Measures the agent settings view from its drawn pixels as well as its widget geometry. The
 * fixture builds the view over settings kept in a temporary folder, finds widgets by their visible
 * text, and turns the ink of a grabbed label into the view's coordinates. The test measures the
 * "Start from:" row, changes the executable in the settings, settles, and measures it again.
 * Pending background work and events must be settled before each round of measuring.
 */
#include "Views/Ink.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Views/Settings/AgentSettingsView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// Members are declared in order of need: the defaults file lies in the folder, the settings read
// the defaults, and the view refers to settings and background. Destruction runs in reverse, so
// the view goes first.
struct AgentsTab {
    QTemporaryDir folder;
    DefaultsStore defaults{folder.filePath("d.json").toStdString()};
    AppSettings settings{defaults, "/home/ann"};
    Background background{1};
    AgentSettingsView view{settings, nullptr, nullptr, background, "/home/ann"};

    AgentsTab() {
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        settle();
    }
    // Runs before any member is destroyed, so callbacks still queued find the view alive.
    ~AgentsTab() { settle(); }
    void settle() {
        // The pool is waited for first, so that what its tasks post to the event loop is there to
        // be drained.
        background.pool().waitForDone();
        EventLoop::drain();
    }

    // The first section's (Claude Code's) widget of a kind that reads `text`.
    template <class W> W *first(const QString &text) {
        // Takes the first match in child order and skips hidden ones; null when nothing visible
        // has exactly this text.
        for (W *widget : view.findChildren<W *>())
            if (widget->text() == text && widget->isVisible())
                return widget;
        return nullptr;
    }
    QRect placed(const QWidget &child) { return {child.mapTo(&view, QPoint()), child.size()}; }
    // The columns the label's text is drawn in, in the tab's coordinates.
    std::pair<int, int> inked(QLabel &label) {
        // Ink columns count from the label's own left edge, so that edge is added: ink 3 to 90 in
        // a label at 200 gives 203 to 290.
        const QImage shot = label.grab().toImage();
        const auto ink =
            testing::inkColumns(shot, shot.rect(), view.palette().color(QPalette::Window).rgb());
        EXPECT_TRUE(ink) << label.text().toStdString();
        const int left = placed(label).left();
        return ink ? std::pair(left + ink->first, left + ink->second) : std::pair(0, 0);
    }
    int strongestInk(QLabel &label) {
        const QImage shot = label.grab().toImage();
        const auto bands =
            testing::inkBands(shot, shot.rect(), view.palette().color(QPalette::Window).rgb());
        int strongest = 0;
        for (const auto &band : bands)
            strongest = std::max(strongest, band.strongest);
        return strongest;
    }
};

// "Start from:" stands against the trailing edge of its row: the text, then Choose… 8 after it;
// the login shell's PATH in the secondary colour, a chosen file in the primary one.
TEST(AgentSettingsView, StartFromIsTheTextThenChooseAgainstTheTrailingEdge) {
    AgentsTab tab;
    QLabel *path = tab.first<QLabel>(QStringLiteral("The login shell’s PATH"));
    QPushButton *choose = tab.first<QPushButton>(QStringLiteral("Choose…"));
    QLineEdit *arguments = tab.view.findChild<QLineEdit *>();
    ASSERT_TRUE(path && choose && arguments);
    const auto [textStart, textEnd] = tab.inked(*path);
    // Both ends are inclusive: text ending at column 290 and a button starting at 299 leave 299 -
    // 291 = 8.
    const int gap = tab.placed(*choose).left() - (textEnd + 1);
    EXPECT_GE(gap, 8);
    EXPECT_LE(gap, 10) << "8 apart, a glyph's side bearing aside";
    EXPECT_EQ(tab.placed(*choose).right(), tab.placed(*arguments).right())
        << "at the trailing edge of the row's content";
    // Kept as a number before the setting changes, because the row shows another text afterwards.
    const int secondary = tab.strongestInk(*path);

    tab.settings.setExecutable(std::filesystem::path("/opt/claude/bin/claude"),
                               ProviderID::claudeCode);
    tab.settle();
    QLabel *chosen = tab.first<QLabel>(QStringLiteral("/opt/claude/bin/claude"));
    QPushButton *usePath = tab.first<QPushButton>(QStringLiteral("Use PATH"));
    ASSERT_TRUE(chosen && usePath);
    EXPECT_GT(tab.strongestInk(*chosen), secondary + 40) << "a chosen file in the primary colour";
    const auto [chosenStart, chosenEnd] = tab.inked(*chosen);
    EXPECT_LE(tab.placed(*choose).left() - (chosenEnd + 1), 10);
    // QRect's right() is the last column inside, so 1 reaches the next free column and 8 is the
    // gap: 299 gives 308.
    EXPECT_EQ(tab.placed(*usePath).left(), tab.placed(*choose).right() + 1 + 8);
    EXPECT_EQ(tab.placed(*usePath).right(), tab.placed(*arguments).right());
}

} // namespace
} // namespace corvane::ui
