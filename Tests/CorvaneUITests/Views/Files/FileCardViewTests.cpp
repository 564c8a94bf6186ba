/*
 * Shows one binary file's card for a local file and for one on another computer, then measures the
 * laid-out widgets against each other, so the checks depend on the gaps and not on absolute
 * positions.
 */
#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Views/Files/FileCardView.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::WindowFixture;

// The card stands in the middle of the pane as one column ten points apart: the 48-point icon,
// the name in the headline, the summary in the callout size with its lines centred, then the
// buttons in one row, centred.
TEST(FileCardView, StandsAsOneCentredColumnWithItsSummaryInTheCalloutSize) {
    WindowFixture fixture;
    auto window = fixture.restoredWindow();
    struct Case {
        std::optional<MachineID> machine;
        std::vector<std::string> buttons;
    };
    // The machine decides the buttons: with none the desktop can open and reveal the file, with
    // one only its path can be copied.
    for (const Case &c :
         {Case{std::nullopt, {"Open with Default App", "Reveal in the File Manager"}},
          Case{MachineID::fromIdentity("lab"), {"Copy Path"}}}) {
        FileCardView card(window->files());
        card.resize(600, 400);
        card.show(FileCard{"/work/app/logo.bin", c.machine, core::FileContentKind::binary, 1536,
                           std::nullopt, std::string("Binary")});
        // Qualified because the card's own show, which takes a FileCard, hides the one inherited
        // from QWidget.
        card.QWidget::show();
        // Lays the card out at once, as the positions are read below without running the event
        // loop.
        card.layout()->activate();

        const auto labels = card.findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(labels.size(), 3);
        const QLabel *icon = labels[0];
        const QLabel *name = labels[1];
        const QLabel *summary = card.summary();
        ASSERT_EQ(labels[2], summary);
        EXPECT_EQ(icon->pixmap().deviceIndependentSize().toSize(), QSize(48, 48));
        EXPECT_EQ(name->text().toStdString(), "logo.bin");
        EXPECT_TRUE(name->font().bold());
        EXPECT_NEAR(summary->font().pointSizeF(), card.font().pointSizeF() * 0.92, 0.01)
            << "the callout size";
        EXPECT_TRUE(summary->alignment() & Qt::AlignHCenter);
        // QRect::bottom() is the last row inside, hence the 1: an icon at y 100 ends at 147, so
        // the name starts at 158.
        EXPECT_EQ(name->y(), icon->geometry().bottom() + 1 + 10);
        EXPECT_EQ(summary->y(), name->geometry().bottom() + 1 + 10);

        std::vector<std::string> titles;
        QRect row;
        for (const QPushButton *button : card.findChildren<QPushButton *>()) {
            titles.push_back(button->text().toStdString());
            // Mapped to the card so that buttons inside a nested widget compare with the labels;
            // uniting with the initial null rectangle yields the first button's own.
            row |= QRect(button->mapTo(&card, QPoint(0, 0)), button->size());
        }
        EXPECT_EQ(titles, c.buttons);
        EXPECT_EQ(row.top(), summary->geometry().bottom() + 1 + 10);
        // Integer centres round, so one point of difference is allowed.
        EXPECT_LE(std::abs(row.center().x() - card.rect().center().x()), 1) << "centred";
    }
}

} // namespace
} // namespace corvane::ui
