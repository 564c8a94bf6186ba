#include "CorvaneUI/Views/Sidebar/CopyingLinesView.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

MachineBadge badge(const std::string &name) {
    return MachineBadge(MachineID::fromIdentity(name), name, "server.rack",
                        MachineBadge::Look::plain, name, std::nullopt);
}

// The spinner is the only thing that repaints on its own, so it turns only while a copy is
// reported and the lines are on screen; once the copies end, no timer is left behind.
TEST(CopyingLinesView, TheSpinnerTurnsOnlyWhileACopyIsShown) {
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    auto *view = new CopyingLinesView;
    layout->addWidget(view);
    column.resize(300, 200);
    const std::vector<CopyingLine> copying{{"Copying lab's sessions…", badge("lab")}};

    view->present(copying);
    EXPECT_FALSE(view->isTurning()) << "the column is not on screen yet";

    column.show();
    EXPECT_TRUE(view->isTurning());
    EXPECT_FALSE(view->isHidden());

    column.hide();
    EXPECT_FALSE(view->isTurning()) << "hidden with its column";
    column.show();
    EXPECT_TRUE(view->isTurning());

    view->present({});
    EXPECT_FALSE(view->isTurning()) << "the copy ended";
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(view->sizeHint().height(), 0);

    view->present(copying);
    EXPECT_TRUE(view->isTurning()) << "a new copy turns it again";
}

// Each line: spinner, then the computer's icon when the machines model has its badge, then the
// sentence; a computer without a badge gets its sentence right after the spinner. The view is as
// tall as its lines and reads them all out.
TEST(CopyingLinesView, EachComputerGetsALineWithItsIconWhenItHasABadge) {
    CopyingLinesView view;
    view.resize(300, 100);
    view.present({{"Copying lab's sessions… 3 of 10", badge("lab")},
                  {"Copying old's sessions…", std::nullopt}});
    view.show();

    EXPECT_EQ(view.shownTexts(),
              QStringList({"Copying lab's sessions… 3 of 10", "Copying old's sessions…"}));
    EXPECT_EQ(view.accessibleName(), "Copying lab's sessions… 3 of 10\nCopying old's sessions…");
    const QRect spinner = view.spinnerRect(0);
    const QRect icon = view.iconRect(0);
    ASSERT_FALSE(icon.isEmpty());
    EXPECT_GT(icon.left(), spinner.right());
    EXPECT_EQ(icon.center().y(), spinner.center().y());
    EXPECT_TRUE(view.iconRect(1).isEmpty());
    EXPECT_GT(view.spinnerRect(1).top(), spinner.bottom()) << "one line each, in order";
    EXPECT_GE(view.sizeHint().height(), view.spinnerRect(1).bottom());

    view.present({{"Copying lab's sessions… 3 of 10", badge("lab")}});
    EXPECT_LT(view.sizeHint().height(), view.spinnerRect(1).bottom());
}

} // namespace
} // namespace corvane::ui
