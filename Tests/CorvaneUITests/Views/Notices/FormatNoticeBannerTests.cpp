/*
 * Checks how a format notice becomes the words and the widget a user sees. A FormatNotice and an
 * optional computer name go into FormatNoticeBannerPresentation::make, which yields a headline, a
 * detail and a tooltip; FormatNoticeBanner shows that presentation and runs a callback on
 * dismissal. The first test compares the words without building a widget. The other two build the
 * banner, one to click it and one to measure it after layout in a narrow column.
 */
#include "CorvaneUI/Views/Notices/FormatNoticeBanner.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

FormatNotice notice(ProviderID provider, std::optional<std::string> version,
                    std::optional<std::string> installed, std::string problem,
                    std::optional<std::string> machine = std::nullopt) {
    std::optional<MachineID> on;
    if (machine)
        on = MachineID::fromIdentity(*machine);
    return FormatNotice(ProviderInstance{on, provider}, FormatNotice::Source::transcripts,
                        std::move(version), std::move(installed), std::move(problem), Date{},
                        std::nullopt);
}

TEST(FormatNoticeBanner, NamesTheAgentItsVersionAndItsComputer) {
    struct Case {
        std::string name;
        FormatNotice notice;
        // Passed to make() beside the notice: the headline and the tooltip use this name,
        // "Studio", while the notice itself holds the identity "studio".
        std::optional<std::string> machine;
        std::string headline;
        std::string detailStart;
        std::string help;
    };
    // The version the notice was seen with wins over the installed one, so 2.1.3 shows and 2.0.0
    // does not. The problem's first letter is raised even outside ASCII, "économie" to "Économie",
    // and an empty problem still leaves its ". ".
    const std::vector<Case> cases = {
        {"Claude Code here, with the version it was seen with",
         notice(ProviderID::claudeCode, "2.1.3", "2.0.0", "lines have no type"), std::nullopt,
         "Corvane can’t make sense of part of Claude Code 2.1.3", "Lines have no type. ",
         "Hide this until Claude Code is updated"},
        {"no version known: the agent alone, no trailing blank",
         notice(ProviderID::codex, std::nullopt, std::nullopt, "Unknown event"), std::nullopt,
         "Corvane can’t make sense of part of Codex", "Unknown event. ",
         "Hide this until Codex is updated"},
        {"the installed version stands in, on another computer",
         notice(ProviderID::codex, std::nullopt, "0.5", "économie", "studio"), "Studio",
         "Corvane can’t make sense of part of Codex 0.5 on Studio", "Économie. ",
         "Hide this until Codex on Studio is updated"},
        {"an empty problem", notice(ProviderID::claudeCode, std::nullopt, std::nullopt, ""),
         std::nullopt, "Corvane can’t make sense of part of Claude Code", ". ",
         "Hide this until Claude Code is updated"},
    };
    for (const Case &c : cases) {
        const auto shown = FormatNoticeBannerPresentation::make(c.notice, c.machine);
        EXPECT_EQ(shown.headline, c.headline) << c.name;
        // The consequence is read from the notice itself, so this pins its place after the
        // problem, not its wording.
        EXPECT_EQ(shown.detail, c.detailStart + std::string(c.notice.consequence())) << c.name;
        EXPECT_EQ(shown.dismissHelp, c.help) << c.name;
    }
}

TEST(FormatNoticeBanner, DismissRunsTheCallersActionOnce) {
    // Declared before the banner because the callback holds a reference to it.
    int dismissed = 0;
    const auto shown = FormatNoticeBannerPresentation::make(
        notice(ProviderID::claudeCode, "2.1.3", std::nullopt, "lines have no type"), std::nullopt);
    FormatNoticeBanner banner(shown, [&dismissed] { ++dismissed; });
    banner.dismissButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(banner.headline()->text().toStdString(), shown.headline);
    EXPECT_TRUE(banner.detail()->wordWrap()) << "a long consequence wraps instead of being cut";
    EXPECT_EQ(banner.dismissButton()->toolTip().toStdString(), shown.dismissHelp);
}

// In a narrow column both lines wrap, the one naming the agent too, and the banner grows to
// hold them.
TEST(FormatNoticeBanner, BothLinesWrapAndTheBannerHoldsThem) {
    QWidget column;
    auto *stack = new QVBoxLayout(&column);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *banner = new FormatNoticeBanner(
        FormatNoticeBannerPresentation::make(
            notice(ProviderID::claudeCode, "2.1.3", std::nullopt,
                   "lines of the transcript have a type that is not known here", "studio"),
            "the build computer in the basement"),
        [] {});
    // The layout hands the banner to `column` as its parent, so the column deletes it and the test
    // must not.
    stack->addWidget(banner);
    // Takes the spare height of the 600, so the banner's own height comes from its text.
    stack->addStretch(1);
    column.resize(320, 600);
    column.show();
    QApplication::processEvents();
    EXPECT_LE(column.minimumSizeHint().width(), 320) << "the headline does not widen the column";
    for (const QLabel *label : {banner->headline(), banner->detail()}) {
        EXPECT_TRUE(label->wordWrap());
        // heightForWidth is what the wrapped text needs at the width the label really got; a
        // smaller height would cut off lines.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()))
            << label->text().toStdString();
        // A label's geometry is relative to its parent, which may be a widget inside the banner,
        // so it is moved into the banner's coordinates before the comparison.
        EXPECT_TRUE(banner->rect().contains(
            label->geometry().translated(label->parentWidget()->mapTo(banner, QPoint(0, 0)))));
    }
}

} // namespace
} // namespace corvane::ui
