#include "CorvaneUI/Views/Files/EditorSplit.h"
#include "CorvaneUI/Views/Files/FilesWorkspace.h"

#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace corvane::ui::testing {
namespace {

// The second side (the editor, or the shells) gets its share of the split's own length, but at
// least its minimum, and the first side keeps its own minimum while the split is long enough.
TEST(EditorSplit, TheSecondSideGetsItsShareButItsMinimumAndTheFirstKeepsItsOwn) {
    using enum WorkspacePlacement;
    struct Case {
        const char *what;
        int total;
        WorkspacePlacement placement;
        double fraction;
        int secondary;
    } cases[] = {
        {"its share below", 600, below, 0.45, 270},
        {"its minimum below", 600, below, 0.1, 110},
        {"the first side's minimum below", 200, below, 0.85, 80},
        {"its minimum beside", 900, beside, 0.2, 280},
        {"its share beside", 900, beside, 0.5, 450},
        {"the first side's minimum beside", 700, beside, 0.85, 380},
        {"too short for both: the first side keeps its own", 500, beside, 0.4, 180},
        {"too short even for the first side", 100, below, 0.5, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EditorSplit::secondaryLength(c.total, c.placement, c.fraction, 280), c.secondary)
            << c.what;
    EXPECT_DOUBLE_EQ(EditorSplit::fractionOf(600, 1000), 0.4);
    EXPECT_DOUBLE_EQ(EditorSplit::fractionOf(0, 1), 1.0);
}

QSplitterHandle *handleOf(QSplitter &split) {
    for (int index = 1; index < split.count(); ++index)
        if (!split.handle(index)->isHidden())
            return split.handle(index);
    return nullptr;
}

// A double-click on a handle gives the default back: the editor's share (0.5 beside, 0.45
// below) or the panel's width, 240 bounded by nothing but what it is laid out in.
TEST(EditorSplit, ADoubleClickOnAHandleResetsTheShareOrThePanelWidth) {
    FilesWorkspace view(new QWidget);
    view.setEditorPane(new QWidget);
    view.setFilePanel(new QWidget);
    std::vector<double> fractions;
    std::vector<double> widths;
    int resets = 0;
    view.editorSplit()->onFraction = [&](double fraction) { fractions.push_back(fraction); };
    view.onFilePanelWidthChanged = [&](double width, double) { widths.push_back(width); };
    view.onFilePanelWidthReset = [&] { ++resets; };
    std::optional<double> askedFor;
    view.showFilePanel(true, [&](double workspace) {
        askedFor = workspace;
        return 200.0;
    });
    view.showEditorPane(true, WorkspacePlacement::below, 0.3);
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(askedFor);
    EXPECT_EQ(*askedFor, view.panelSplit()->width()) << "asked again once laid out";
    EXPECT_EQ(view.panelSplit()->sizes().value(0), 200);
    const QList<int> below = view.editorSplit()->sizes();
    EXPECT_EQ(below.value(1), EditorSplit::secondaryLength(view.editorSplit()->height(),
                                                           WorkspacePlacement::below, 0.3, 280));

    QSplitterHandle *editorHandle = handleOf(*view.editorSplit());
    ASSERT_TRUE(editorHandle);
    QTest::mouseDClick(editorHandle, Qt::LeftButton);
    view.showEditorPane(true, WorkspacePlacement::beside, 0.3);
    QTest::mouseDClick(handleOf(*view.editorSplit()), Qt::LeftButton);
    EXPECT_EQ(fractions, (std::vector<double>{0.45, 0.5}));

    QSplitterHandle *panelHandle = handleOf(*view.panelSplit());
    ASSERT_TRUE(panelHandle);
    QTest::mouseDClick(panelHandle, Qt::LeftButton);
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(widths.empty());
}

} // namespace
} // namespace corvane::ui::testing
