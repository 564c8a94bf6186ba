#include "CorvaneUI/Views/Workspace/EditorSplitSizes.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"

#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace corvane::ui::testing {
namespace {

TEST(EditorSplitSizes, TheEditorGetsItsShareButItsMinimumAndTheTerminalKeepsItsOwn) {
    struct Case {
        int total;
        WorkspacePlacement placement;
        double fraction;
        int editor;
    };
    const std::vector<Case> cases = {
        {600, WorkspacePlacement::below, 0.45, 270}, {600, WorkspacePlacement::below, 0.1, 110},
        {200, WorkspacePlacement::below, 0.85, 80},  {900, WorkspacePlacement::beside, 0.2, 280},
        {900, WorkspacePlacement::beside, 0.5, 450}, {100, WorkspacePlacement::below, 0.5, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EditorSplitSizes::editorLength(c.total, c.placement, c.fraction), c.editor)
            << c.total << " " << c.fraction;
    EXPECT_DOUBLE_EQ(EditorSplitSizes::fractionOf(600, 1000), 0.4);
    EXPECT_DOUBLE_EQ(EditorSplitSizes::fractionOf(0, 1), 1.0);
}

QSplitterHandle *handleOf(QSplitter &split) {
    for (int index = 1; index < split.count(); ++index)
        if (!split.handle(index)->isHidden())
            return split.handle(index);
    return nullptr;
}

// A double-click on a handle gives the default back: the editor's share (0.5 beside, 0.45
// below) or the panel's width, 240 bounded by nothing but what it is laid out in.
TEST(EditorSplitSizes, ADoubleClickOnAHandleResetsTheShareOrThePanelWidth) {
    WorkspaceView view;
    auto *terminal = new QWidget;
    view.showSession(terminal);
    view.setEditorPane(new QWidget);
    view.setFilePanel(new QWidget);
    std::vector<double> fractions;
    std::vector<double> widths;
    int resets = 0;
    view.onEditorFractionChanged = [&](double fraction) { fractions.push_back(fraction); };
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
    EXPECT_EQ(below.value(1), EditorSplitSizes::editorLength(view.editorSplit()->height(),
                                                             WorkspacePlacement::below, 0.3));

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
