/*
 * Checks the wording and flags that the presentation types for ended, resumable, previewed and
 * copying sessions compute from plain inputs, with no window or widget built. The tests call
 * static functions and compare the returned values. Where several inputs compete, tables of cases
 * pin which one wins, and the failing row's text or name is printed. The preview rows are also
 * checked for order, dividers and spacing.
 */
#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Views/Workspace/EndedBannerPresentation.h"
#include "CorvaneUI/Views/Workspace/ProgramCopyItem.h"
#include "CorvaneUI/Views/Workspace/ResumeBarPresentation.h"
#include "CorvaneUI/Views/Workspace/SessionPreviewPresentation.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using Ink = EndedBannerPresentation::Ink;
using Offer = ResumeBarPresentation::Offer;

TEST(EndedBannerPresentation, SaysHowTheProcessEndedAndOffersToResume) {
    struct Case {
        ExitStatus exit;
        std::string symbol;
        Ink ink;
        std::string text;
    };
    const std::string kept = " The conversation is still there.";
    // The kind of ending picks symbol and colour, not the number alone: status 0 is neutral,
    // status 1 is red and named in the text, and signal 0 is still red because a signal ended the
    // process.
    const std::vector<Case> cases = {
        {ExitStatus::exited(0), "stop.circle", Ink::primary, "The process exited." + kept},
        {ExitStatus::exited(1), "xmark.circle.fill", Ink::red,
         "The process exited unexpectedly, with status 1." + kept},
        {ExitStatus::signalled(0), "xmark.circle.fill", Ink::red,
         "The process was ended unexpectedly by a signal." + kept},
        {ExitStatus::unknown(), "stop.circle", Ink::primary, "The process has ended." + kept},
    };
    for (const Case &c : cases) {
        // The last argument is the dropped connection's sentence. It is filled in here to show
        // that it stays out of the text for other kinds of ending.
        const auto banner = EndedBannerPresentation::make(c.exit, false, std::nullopt, "dropped");
        EXPECT_EQ(banner.symbol, c.symbol) << c.text;
        EXPECT_EQ(banner.ink, c.ink) << c.text;
        EXPECT_EQ(banner.text, c.text);
        EXPECT_EQ(banner.buttonTitle, "Resume");
        EXPECT_TRUE(banner.buttonEnabled);
    }
    const auto blocked =
        EndedBannerPresentation::make(ExitStatus::exited(0), false, "It runs elsewhere.", "");
    EXPECT_FALSE(blocked.buttonEnabled);
    EXPECT_EQ(blocked.buttonHelp, "") << "only the dropped connection's button explains itself";

    // An agent that ended before any conversation began (no sign-in, no network) keeps none:
    // the offer is to start again, which no reason against a resume holds back.
    for (const std::optional<std::string> &reason :
         {std::optional<std::string>(),
          std::optional<std::string>("Claude Code never reached its first turn, so there is "
                                     "nothing to resume")}) {
        // The final false is what marks that no conversation was kept; the earlier calls leave it
        // out and get the sentence about the conversation.
        const auto early =
            EndedBannerPresentation::make(ExitStatus::exited(1), false, reason, "", false);
        EXPECT_EQ(early.text, "The process exited unexpectedly, with status 1.");
        EXPECT_EQ(early.buttonTitle, "Start Again");
        EXPECT_TRUE(early.buttonEnabled);
        EXPECT_TRUE(early.startsAgain);
    }
}

TEST(EndedBannerPresentation, ADroppedConnectionAndARestartShowTheirOwnLine) {
    const std::string sentence = "The connection to studio dropped. The agent may go on running "
                                 "there until studio notices, which can take a while.";
    const auto dropped = EndedBannerPresentation::make(ExitStatus::connectionDropped(), false,
                                                       "studio is not connected", sentence);
    // A dropped connection shows the caller's sentence unchanged, and here the reason that
    // disables the button is also its help.
    EXPECT_EQ(dropped.symbol, "bolt.horizontal.circle");
    EXPECT_EQ(dropped.ink, Ink::orange);
    EXPECT_EQ(dropped.text, sentence);
    EXPECT_EQ(dropped.buttonTitle, "Resume…");
    EXPECT_FALSE(dropped.buttonEnabled);
    EXPECT_EQ(dropped.buttonHelp, "studio is not connected");

    // Restarting takes precedence over how the process ended: even for a dropped connection the
    // sentence gives way to the restarting text, and the empty title leaves no resume offer.
    for (const ExitStatus exit : {ExitStatus::exited(3), ExitStatus::connectionDropped()}) {
        const auto restarting = EndedBannerPresentation::make(exit, true, std::nullopt, sentence);
        EXPECT_TRUE(restarting.isRestarting);
        EXPECT_EQ(restarting.text, "Restarting…");
        EXPECT_EQ(restarting.buttonTitle, "");
    }
}

TEST(ResumeBarPresentation, OffersWhatCanBeDone) {
    struct Case {
        const char *name;
        std::optional<std::string> blocked;
        bool missing, lost;
        Offer offer;
        bool hint, lostText, onReturn;
    };
    // A blocked reason beats a missing folder, and a missing folder beats resuming. The lost text
    // can stand beside either a resume or a blocked offer, so a session that is blocked and lost
    // shows both. The hint needs a resume offer and a process that was not lost, while resuming on
    // Return goes with the resume offer alone.
    const std::vector<Case> cases = {
        {"plain", std::nullopt, false, false, Offer::resume, true, false, true},
        {"lost process: no hint", std::nullopt, false, true, Offer::resume, false, true, true},
        {"blocked wins over a missing folder", "Runs elsewhere", true, false, Offer::blocked, false,
         false, false},
        {"blocked and lost", "Runs elsewhere", false, true, Offer::blocked, false, true, false},
        {"missing folder", std::nullopt, true, false, Offer::missingFolder, false, false, false},
    };
    for (const Case &c : cases) {
        const auto bar = ResumeBarPresentation::make(c.blocked, c.missing, c.lost);
        EXPECT_EQ(bar.offer, c.offer) << c.name;
        EXPECT_EQ(bar.showsHint, c.hint) << c.name;
        EXPECT_EQ(bar.showsLostText, c.lostText) << c.name;
        EXPECT_EQ(bar.resumesOnReturn, c.onReturn) << c.name;
        EXPECT_EQ(bar.blockedReason, c.blocked.value_or("")) << c.name;
    }
}

TEST(SessionPreviewPresentation, StartingAndWaitingTexts) {
    EXPECT_EQ(SessionPreviewPresentation::startingText(false, ProviderID::claudeCode),
              "Resuming Claude Code…");
    EXPECT_EQ(SessionPreviewPresentation::startingText(true, ProviderID::codex),
              "Restarting Codex…");
    EXPECT_EQ(SessionPreviewPresentation::startingLabel(true, "Fix it"), "Restarting Fix it");
    // No waiting prompts gives no title at all rather than a zero count; one takes the singular.
    EXPECT_EQ(SessionPreviewPresentation::queuedTitle(0), std::nullopt);
    EXPECT_EQ(SessionPreviewPresentation::queuedTitle(1), "1 prompt waiting");
    EXPECT_EQ(SessionPreviewPresentation::queuedTitle(12), "12 prompts waiting");
    // The overlay text appears only when both flags are false; either one alone is enough to
    // remove it.
    EXPECT_EQ(SessionPreviewPresentation::overlayText(false, false),
              "No conversation to show yet.");
    EXPECT_EQ(SessionPreviewPresentation::overlayText(false, true), std::nullopt);
    EXPECT_EQ(SessionPreviewPresentation::overlayText(true, false), std::nullopt);
}

TEST(SessionPreviewPresentation, TurnsReadOldestFirstWithDividersBetweenSegments) {
    // The text is made from the offset, so t3 is the turn farthest from the end, and a row's text
    // shows which input it came from.
    auto turn = [](std::int64_t fromEnd, ConversationTurn::Role role, std::int64_t segment) {
        ConversationTurn t;
        t.offsetFromEnd = fromEnd;
        t.role = role;
        t.text = "t" + std::to_string(fromEnd);
        t.segment = segment;
        return t;
    };
    using Role = ConversationTurn::Role;
    // Newest first, as the preview holds them.
    const auto rows =
        SessionPreviewPresentation::rows({turn(0, Role::assistant, 2), turn(1, Role::user, 2),
                                          turn(2, Role::assistant, 1), turn(3, Role::user, 1)});
    // Reversed, the input reads t3, t2 from segment 1, then t1, t0 from segment 2. Row 2 is where
    // the segment changes, so it has the divider and no top padding. Row 0 has neither, as nothing
    // precedes it, and rows 1 and 3 continue a segment and get 8.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].turn.text, "t3");
    EXPECT_EQ(rows[0].topPadding, 0);
    EXPECT_FALSE(rows[0].hasDivider);
    EXPECT_EQ(rows[0].accessibilityLabel, "You: t3");
    EXPECT_EQ(rows[1].topPadding, 8);
    EXPECT_EQ(rows[1].accessibilityLabel, "Agent: t2");
    EXPECT_TRUE(rows[2].hasDivider);
    EXPECT_EQ(rows[2].topPadding, 0);
    EXPECT_EQ(rows[3].topPadding, 8);
    EXPECT_EQ(SessionPreviewPresentation::dividerLabel(std::nullopt), "Continued in a new session");
    // The later segment's start names its day, however long ago it was.
    const Date started = date::fromSecondsSince1970(1'773'309'840);
    EXPECT_EQ(SessionPreviewPresentation::dividerLabel(started),
              "Continued in a new session · " + SessionDate::dateAndTime(started));
}

TEST(ProgramCopyPresentation, NamesWhoCopiedHowMuchFromLongestToShortest) {
    // The name is passed in with its quotation marks already around it, and the texts use it as
    // given. Of the titles, index 1 leaves out the name and index 2 the count too.
    const auto one = ProgramCopyPresentation::make("“Fix it”", 1);
    EXPECT_EQ(one.titles, (std::vector<std::string>{"“Fix it” copied 1 character",
                                                    "Copied 1 character", "Copied"}));
    EXPECT_EQ(one.accessibilityLabel, "“Fix it” copied 1 character to the clipboard");
    EXPECT_EQ(one.announcement, "“Fix it” copied 1 character to the clipboard.");
    EXPECT_EQ(one.help, "A program in “Fix it” put text on the clipboard. Settings › General can "
                        "stop programs in terminals from doing that.");
    EXPECT_EQ(ProgramCopyPresentation::make("A terminal", 0).titles.front(),
              "A terminal copied 0 characters")
        << "none takes the plural";
    EXPECT_EQ(ProgramCopyPresentation::make("A session", 42).titles[1], "Copied 42 characters");
}

} // namespace
} // namespace corvane::ui
