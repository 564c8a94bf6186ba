/*
 * Drives the icon picker alone, as a popup over a button, and from a computer's detail view. Cells
 * are found by an icon's position in the model's icon list, then clicked as a person would. A
 * choice goes to a callback in the first two tests; in the third it becomes an edit that a
 * recording service receives on another thread. The popup tests hold the picker in a QPointer,
 * since it closes when an icon is chosen.
 */
#include "CorvaneUI/Kit/DetachedTasks.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Views/Settings/MachineDetailView.h"
#include "CorvaneUI/Views/Settings/MachineIconPicker.h"

#include "Machines/PublishedMachines.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <unicode/locid.h>

#include <gtest/gtest.h>

#include <mutex>

namespace corvane::ui {
namespace {

// The picker's cells, made in the models' icon order; its other children are labels.
QList<QAbstractButton *> cells(const MachineIconPicker &picker) {
    // The null name matches any button, and only direct children count, so a cell's index here can
    // be used as its index in the icon list.
    return picker.findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
}

QAbstractButton *cell(const MachineIconPicker &picker, const std::string &symbol) {
    // Gives null for a symbol that is not in the list; the tests dereference the result, so they
    // must name listed icons.
    const auto &icons = MachinesModel::icons;
    const auto found = std::find(icons.begin(), icons.end(), symbol);
    return found == icons.end() ? nullptr : cells(picker).at(found - icons.begin());
}

TEST(MachineIconPicker, OffersEveryIconInUseOrNotAndMarksTheChosenOne) {
    UErrorCode status = U_ZERO_ERROR;
    // The tooltips are compared word for word in English, so the default ICU locale is set first.
    // It is process-wide and stays set after the test.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    std::vector<std::string> chosen;
    // The map goes from an icon to the names of the computers using it: "cube" is both chosen and
    // used by alpha, while "pc" has two users, which brings out the "and" in its text.
    MachineIconPicker picker("cube", {{"cube", {"alpha"}}, {"pc", {"beta", "gamma"}}},
                             [&](const std::string &symbol) { chosen.push_back(symbol); });
    ASSERT_EQ(static_cast<std::size_t>(cells(picker).size()), MachinesModel::icons.size());
    for (QAbstractButton *button : cells(picker))
        EXPECT_TRUE(button->isEnabled() && !button->isHidden());
    EXPECT_TRUE(cell(picker, "cube")->isChecked());
    EXPECT_FALSE(cell(picker, "pc")->isChecked());
    EXPECT_EQ(cell(picker, "pc")->toolTip(), QStringLiteral("PC, used by beta and gamma"));
    EXPECT_EQ(cell(picker, "pc")->accessibleDescription(),
              QStringLiteral("Used by beta and gamma"));

    // An icon another computer has is chosen as any other; choosing the selection again leaves
    // it selected.
    cell(picker, "pc")->click();
    cell(picker, "cube")->click();
    // Both clicks must reach the callback, in order, although "cube" was the selection the picker
    // started with.
    EXPECT_EQ(chosen, (std::vector<std::string>{"pc", "cube"}));
    EXPECT_TRUE(cell(picker, "cube")->isChecked());
    EXPECT_FALSE(cell(picker, "pc")->isChecked());
}

TEST(MachineIconPicker, PopsUpOnScreenAndClosesOnceAnIconIsChosen) {
    QWidget window;
    const QRect room = window.screen()->availableGeometry();
    // The window is put at the top left of the usable screen area and the button only 10 below its
    // top, which leaves the picker no room above.
    window.setGeometry(room.left(), room.top(), 300, 200);
    auto *button = new QPushButton(QStringLiteral("Icon"), &window);
    button->move(10, 10);
    window.show();

    std::vector<std::string> chosen;
    QPointer<MachineIconPicker> picker = MachineIconPicker::popUp(
        button, "server.rack", {}, [&](const std::string &symbol) { chosen.push_back(symbol); });
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isVisible());
    // No room above a button at the screen's top: the picker goes below it, on screen.
    EXPECT_TRUE(room.contains(picker->frameGeometry().topLeft()));
    // The mapped point is the first row beneath the button, so an equal y means the picker touches
    // it without covering it.
    EXPECT_GE(picker->y(), button->mapToGlobal(QPoint(0, button->height())).y());

    cell(*picker, "diamond")->click();
    EXPECT_EQ(chosen, (std::vector<std::string>{"diamond"}));
    EXPECT_FALSE(picker->isVisible());
    // Deferred deletions wait for a return to the event loop, which does not happen here, so they
    // are delivered by hand before the pointer is expected to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(picker);
}

// A service that records the edits sent to it.
class EditedMachines final : public testing::PublishedMachines {
public:
    void update(const MachineID &machine, const core::MachineChange &change) override {
        // The edit arrives off the main thread while the test reads on it, so both sides take the
        // lock, and sent() hands out a copy.
        std::lock_guard guard(lock);
        edits.emplace_back(machine, change);
    }
    std::vector<std::pair<MachineID, core::MachineChange>> sent() {
        std::lock_guard guard(lock);
        return edits;
    }

    std::vector<std::pair<MachineID, core::MachineChange>> edits;
};

TEST(MachineIconPicker, TheDetailViewCountsOnlyOtherComputersAndSendsTheChosenIcon) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    EditedMachines service;
    Background background{1};
    TimerSleeper sleeper;
    MachinesModel machines(service, background);
    auto computer = [](const std::string &name, const std::string &icon) {
        const Machine machine(name + "-identity", name, name + "@host", icon, true, {}, Date{});
        return core::MachineStatus{machine,
                                   core::MachineState::off(),
                                   std::nullopt,
                                   {},
                                   core::MirrorProgress{0, 0, 0, true, true},
                                   true};
    };
    const auto alpha = computer("alpha", "pc");
    // Alpha, whose detail is shown, shares "pc" with gamma, while beta alone has "cube".
    machines.apply({alpha, computer("beta", "cube"), computer("gamma", "pc")}, true);
    MachineDetailView detail(alpha.machine.id(), machines, background, sleeper);
    detail.show();

    QPointer<MachineIconPicker> picker = detail.pickIcon();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(cell(*picker, "pc")->isChecked());
    // Alpha uses "pc" too but is left out of its own picker's text, so gamma stands alone.
    EXPECT_EQ(cell(*picker, "pc")->toolTip(), QStringLiteral("PC, used by gamma"));
    EXPECT_EQ(cell(*picker, "cube")->toolTip(), QStringLiteral("Cube, used by beta"));

    cell(*picker, "cube")->click();
    EXPECT_FALSE(picker->isVisible());
    // The edit goes off the main thread and is done once its task is.
    ASSERT_TRUE(QTest::qWaitFor([] { return detachedTasksRunning() == 0; }, 10000));
    // Exactly one edit is expected, for alpha and carrying just the icon, even though beta already
    // uses "cube".
    EXPECT_EQ(service.sent(), (std::vector<std::pair<MachineID, core::MachineChange>>{
                                  {alpha.machine.id(), {core::MachineChange::Icon{"cube"}}}}));
}

} // namespace
} // namespace corvane::ui
