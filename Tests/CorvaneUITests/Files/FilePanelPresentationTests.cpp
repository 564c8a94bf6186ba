/*
 * Checks the wording of notices with a table: each row's kind, computer name and connection state
 * go through one call, and the returned sentence must match exactly.
 */
#include "CorvaneUI/Files/Tree/FilePanelPresentation.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using core::MachineState;

// A notice row names its computer, or "another computer" without one; a computer the badge
// shows connected that did not answer reads as still connecting.
TEST(FilePanelPresentation, NoticeRowsNameTheComputerAndHowItIsAway) {
    struct Case {
        FileNotice::Kind kind;
        std::string computer;
        // Decides the wording in the UnreadWhileAway rows: off and no value both give "is not
        // connected", connected gives "is still connecting".
        MachineWording::State state;
        std::string text;
    };
    // A read error is fitted into a sentence, so "Permission denied." loses its capital and full
    // stop before "on lab."; a ListingNotice's text comes back unchanged.
    const Case cases[] = {
        {FileNotice::CantBeRead{"Permission denied."}, "lab", std::nullopt,
         "Can't be read: permission denied on lab."},
        {FileNotice::NamesCantBeShown{3}, "lab", std::nullopt, "3 names can't be shown"},
        {FileNotice::ListingNotice{"lab didn't answer."}, "lab", std::nullopt,
         "lab didn't answer."},
        {FileNotice::UnreadWhileAway{}, "lab", MachineState::off(),
         "Can't be read while lab is not connected."},
        {FileNotice::UnreadWhileAway{}, "lab", MachineState::connected(),
         "Can't be read while lab is still connecting."},
        {FileNotice::UnreadWhileAway{}, "", std::nullopt,
         "Can't be read while another computer is not connected."},
        {FileNotice::TooManyTerminals{}, "lab", MachineState::connected(),
         "lab has too many open terminals for its files to be read; close one."},
    };
    // EXPECT_EQ lets later rows run after a mismatch, and the streamed text tells which row
    // failed.
    for (const Case &c : cases)
        EXPECT_EQ(FilePanelPresentation::noticeText(c.kind, c.computer, c.state), c.text) << c.text;
}

} // namespace
} // namespace corvane::ui
