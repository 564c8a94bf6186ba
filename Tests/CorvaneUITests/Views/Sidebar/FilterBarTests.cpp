/*
 * Checks the sidebar's filter bar at two levels: the functions that turn a machine scope and the
 * known computers into titles, symbols, help and menu choices, and the widget that shows them. The
 * widget tests play the bar's owner: present hands the bar a filter, the computers and whether the
 * archived chip shows, a click or menu action comes back through onFilterChange, and the test
 * presents the changed filter again. The last test reads colours from grabbed pixels, so it
 * depends on the palette it runs under.
 */
#include "CorvaneUI/Views/Sidebar/FilterBar.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/WindowModel/AppModel.h"

#include <QImage>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

namespace FilterPresentation = FilterBarPresentation;

// The darkest of the chip's drawn pixels, its words and symbol, as a grey level.
int darkest(QToolButton &chip) {
    const QImage image = chip.grab().toImage();
    // Starts at white, so an image with no darker pixel gives 255.
    int least = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            least = std::min(least, qGray(image.pixel(x, y)));
    return least;
}

// The identity alone makes the machine's ID, so two badges with the same identity stand for the
// same computer whatever their names. The symbol is the one the title cases below expect for a
// listed computer.
MachineBadge badge(const std::string &identity, const std::string &name) {
    return MachineBadge(MachineID::fromIdentity(identity), name, "desktopcomputer",
                        MachineBadge::Look::plain, name, std::nullopt);
}

TEST(FilterBar, TheMachineFilterNamesWhereTheListedSessionsRun) {
    const std::vector<MachineBadge> machines{badge("studio", "studio"), badge("attic", "attic")};
    // No badge in the list carries this ID, which is how a computer that has since been removed
    // looks to the functions.
    const MachineID gone = MachineID::fromIdentity("gone");
    struct Case {
        std::optional<MachineScope> scope;
        std::string title, symbol, help;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "Everywhere", "network", "Showing sessions everywhere"},
        {MachineScope::thisMac(), "This computer", "laptopcomputer",
         "Showing sessions on This computer"},
        {MachineScope::machine(machines[1].machine), "attic", "desktopcomputer",
         "Showing sessions on attic"},
        // A removed computer keeps filtering, but the label falls back.
        {MachineScope::machine(gone), "Everywhere", "network", "Showing sessions on Everywhere"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FilterPresentation::machineTitle(c.scope, machines), c.title);
        EXPECT_EQ(FilterPresentation::machineSymbol(c.scope, machines), c.symbol);
        EXPECT_EQ(FilterPresentation::machineHelp(c.scope, machines), c.help);
    }

    // Gathers the titles of all the choices marked as chosen, not just the first, so a menu with
    // two ticks would fail the comparisons below.
    auto chosen = [&](const std::optional<MachineScope> &scope) {
        std::vector<std::string> titles;
        for (const MachineFilterChoice &choice :
             FilterPresentation::machineChoices(scope, machines))
            if (choice.isChosen)
                titles.push_back(choice.title);
        return titles;
    };
    const auto choices = FilterPresentation::machineChoices(std::nullopt, machines);
    // Everywhere, This computer, studio and attic make four. The check is an ASSERT because the
    // next lines index into the list.
    ASSERT_EQ(choices.size(), 4u);
    EXPECT_EQ(choices[1].title, "This computer");
    EXPECT_TRUE(choices[1].dividerAfter);
    EXPECT_EQ(choices[2].title, "studio");
    EXPECT_EQ(chosen(std::nullopt), std::vector<std::string>{"Everywhere"});
    EXPECT_EQ(chosen(MachineScope::thisMac()), std::vector<std::string>{"This computer"});
    EXPECT_EQ(chosen(MachineScope::machine(machines[0].machine)),
              std::vector<std::string>{"studio"});
    // The title falls back to Everywhere for a removed computer, but the menu ticks nothing: the
    // filter still holds that computer's scope, and a tick at Everywhere would say it had been
    // cleared.
    EXPECT_TRUE(chosen(MachineScope::machine(gone)).empty());
}

TEST(FilterBar, TheBarShowsItsControlsOnlyWhenTheyMeanSomethingAndWritesTheWholeFilter) {
    FilterBar bar;
    // Keeps every filter the bar reports, so the size checks below also catch a callback that
    // fires twice or not at all.
    std::vector<SessionFilter> written;
    bar.onFilterChange = [&](SessionFilter filter) { written.push_back(std::move(filter)); };

    SessionFilter filter = AppModel::browserFilter();
    bar.present({filter, {}, false});
    EXPECT_TRUE(bar.machineButton()->isHidden()) << "no remote computer, no machine filter";
    EXPECT_TRUE(bar.archivedChip()->isHidden());

    const std::vector<MachineBadge> machines{badge("studio", "studio")};
    bar.present({filter, machines, true});
    EXPECT_FALSE(bar.machineButton()->isHidden());
    EXPECT_FALSE(bar.archivedChip()->isHidden());
    EXPECT_EQ(bar.archivedChip()->toolTip().toStdString(),
              "Show sessions archived here in Corvane");

    bar.archivedChip()->click();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written.back().showArchived);
    EXPECT_EQ(written.back().sort, filter.sort) << "the rest of the filter stays as it was";

    // Choosing a computer writes its scope and keeps the archive switch as shown.
    filter.showArchived = true;
    // The owner's part of the loop: the changed filter goes back into the bar before the next
    // choice, so the tooltip and the next written filter start from the archive switch being on.
    bar.present({filter, machines, true});
    EXPECT_EQ(bar.archivedChip()->toolTip().toStdString(),
              "Showing sessions archived here in Corvane. Click to hide them.");
    // This is a copy of the list. After the later present calls only its size is used, so it does
    // not matter then whether the bar has replaced the actions themselves.
    const auto actions = bar.machineMenu()->actions();
    QAction *studio = nullptr;
    for (QAction *action : actions)
        if (action->text() == "studio")
            studio = action;
    ASSERT_TRUE(studio);
    studio->trigger();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written.back().machine, MachineScope::machine(machines[0].machine));
    EXPECT_TRUE(written.back().showArchived);

    // The menu and the button follow the chosen computer and the computers listed.
    auto checked = [&] {
        std::vector<std::string> texts;
        for (QAction *action : bar.machineMenu()->actions())
            if (action->isChecked())
                texts.push_back(action->text().toStdString());
        return texts;
    };
    filter.machine = MachineScope::machine(machines[0].machine);
    bar.present({filter, machines, true});
    EXPECT_EQ(checked(), std::vector<std::string>{"studio"});
    EXPECT_EQ(bar.machineButton()->text().toStdString(), "studio");
    // One more computer than before must give exactly one more action; the rest of the menu keeps
    // its size.
    bar.present({filter, {machines[0], badge("attic", "attic")}, true});
    EXPECT_EQ(bar.machineMenu()->actions().size(), actions.size() + 1);
    // An empty scope means everywhere, so the tick has to leave studio and return to the first
    // choice.
    filter.machine.reset();
    bar.present({filter, machines, false});
    EXPECT_EQ(checked(), std::vector<std::string>{"Everywhere"});
    EXPECT_TRUE(bar.archivedChip()->isHidden());
}

// The chip off draws its words and symbol in the secondary colour, on in the tint; in the
// caption size, a step under the body's, as the sidebar's other small words.
TEST(FilterBar, TheArchivedChipIsQuietWhileOffAndTintedWhileOn) {
    FilterBar bar;
    bar.resize(200, 30);
    SessionFilter filter = AppModel::browserFilter();
    bar.present({filter, {}, true});
    bar.show();
    QToolButton &chip = *bar.archivedChip();
    EXPECT_LT(chip.font().pointSizeF(), bar.font().pointSizeF());
    const QPalette &palette = chip.palette();
    // The grey limits below only make sense for dark text on a light ground. Under a dark palette
    // the test stops here instead of failing on a misleading pixel value.
    ASSERT_LT(qGray(palette.color(QPalette::WindowText).rgb()), 60) << "a light appearance";
    // Smoothed edges only blend the drawing colour towards the light ground, so the darkest pixel
    // comes closest to the real colour. Text in the palette's own colour would be under 60, and
    // the limit of 80 keeps clear of it.
    const int off = darkest(chip);
    EXPECT_GT(off, 80) << "the secondary colour, not the text's black";

    filter.showArchived = true;
    bar.present({filter, {}, true});
    const QImage on = chip.grab().toImage();
    const QColor tint = palette.color(QPalette::Highlight);
    int tinted = 0;
    for (int y = 0; y < on.height(); ++y)
        for (int x = 0; x < on.width(); ++x) {
            const QColor pixel = on.pixelColor(x, y);
            // Counts bluish pixels and so relies on a blue highlight colour. A grey such as 128,
            // 128, 128 has a difference of 0 and is skipped, while 0, 122, 255 has 255 and counts.
            // Pale smoothed edges may fall under 60, so a minimum count is asked for, not an exact
            // one.
            if (pixel.blue() - pixel.red() > 60)
                ++tinted;
        }
    EXPECT_GT(tinted, 20) << "words and symbol in the tint " << tint.name().toStdString();
}

} // namespace
} // namespace corvane::ui
