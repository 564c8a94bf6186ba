// Every text of the wording about remote computers, once, word for word: a text that drifts, or
// one that comes back written somewhere else with other words, shows here by its name.
#include "CorvaneUI/Files/Editor/SaveCueWording.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include <unicode/locid.h>

#include <chrono>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using namespace MachineWording;
using core::MachineAttention;
using core::MachineState;
using AttentionKind = MachineAttention::Kind;

// Fixes the locale before the test body runs, because the expected texts contain numbers written
// the en_US way, such as "1.5 MB" and "12,000 entries". Without it, the result could depend on the
// settings of the computer that runs the tests.
class MachineWordingTable : public ::testing::Test {
protected:
    MachineWordingTable() {
        // ICU reads this code as well as writing it: a call that is handed a failure does nothing,
        // so it has to start out as success.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
};

std::string orNone(const std::optional<std::string> &text) {
    return text.value_or("<none>");
}

// Builds the shared inputs first, then one table whose rows each call a wording function and give
// the text it must return. Rows that share an input check that the same state or error is worded
// to suit each place. To add a wording function, add a row under the function's name and write its
// text out by hand; building the expected text from the same helpers would let both sides drift
// together.
TEST_F(MachineWordingTable, EveryTextReadsAsWorded) {
    // The expected texts spell out this name and the file name below, so changing either means
    // changing the rows too.
    const std::string box = "build-box";
    const std::string file = "notes.md";
    // Two rows use this state. In machineChoice it is the whole remark after the name, and in
    // notSaved it supplies the reason, so the user reads "needs you to sign in" and not just that
    // the machine is not connected.
    const MachineState signIn = MachineState::needsYou({AttentionKind::signIn, ""});
    // Carries a reason that the notCopiedYet row expects to be left out: the text says only that
    // build-box is unreachable. The date is a fixed default value, so nothing here depends on the
    // day the test runs.
    const MachineState unreachable = MachineState::unreachable(Date{}, "no route to host");
    // The result is dereferenced at once, so the raw value has to be one that fromRawValue
    // accepts. The ID appears in no expected text: errors made with it are worded with the name
    // passed beside them.
    const MachineID id = *MachineID::fromRawValue("0123456789ab");
    // Used for two opposite results. notSaved explains it with the help of the machine's state,
    // while createRefusedRecovery has no advice to give, since another file name would not help
    // with a lost connection.
    const auto notConnected = ProjectFileError::machineNotConnected(id);

    // Only one tool is recorded, so stateLine is expected to list Claude Code with its version and
    // nothing about Codex. The tool's path is known here too, but the line leaves it out.
    core::MachineFacts facts;
    facts.tools[ProviderID::claudeCode] = {"/usr/bin/claude", "2.0.1", false, false};
    // The machine's name and address are filled in, yet the stateLine row expects neither: the
    // text holds just the state and the tools, "Connected · Claude Code 2.0.1".
    const core::MachineStatus connected{Machine("id", box, "al@build", "pc", true, {}, Date{}),
                                        MachineState::connected(),
                                        facts,
                                        {},
                                        {},
                                        false};
    // One session and 999 bytes are both edge values for the message. The single session must read
    // "Its one session leaves the list" without a numeral or plural, and 999 is the largest size
    // still written in bytes when units go up in steps of 1000.
    const core::MachineRemoval removal{1, 999, {}, true, MachineState::connected(), {}};
    // The lookup returns nothing for any session key, and the expected message names no session.
    // The dialog is made once, so the title, message and button rows check three parts of the same
    // result.
    const RemovalDialog dialog =
        removalDialog(box, removal, [](const SessionKey &) { return std::nullopt; });
    // Made while the machine is still connecting, so the title reports the connection and the
    // description promises sessions later, instead of saying that there are none. Both rows read
    // this one value.
    const EmptyList empty = emptyList(box, MachineState::connecting(), std::nullopt, false);
    // A repository with no commits yet, no upstream and changes still being checked. The git
    // directory and the common one are equal, so no worktree is mentioned. gitDetail and gitKept
    // both use it, and the first line of the kept text must match the live text exactly. For
    // gitKept the reading is dated Date{} and "now" is three hours later, which gives "last read 3
    // h ago" whatever the real clock says.
    GitStatus unborn{"app",
                     "/r",
                     "/r/.git",
                     "/r/.git",
                     GitHead::unborn("main"),
                     0,
                     ChangeState::checking(),
                     std::nullopt,
                     true};
    // Goes through saveCue, which must give the same text as the direct call to saveDidNotLand in
    // the row above it. This ties the choice made from the cue's kind to the wording itself.
    EditorBuffer::SaveCue didNotLand{EditorBuffer::SaveCue::Kind::didNotLand, {}, std::nullopt};

    // Columns are the row's name, the text made by the code and the text expected. Some rows also
    // fix a conversion. Sizes count in thousands, so 1,500,000 bytes is "1.5 MB". refusal turns "
    // Permission denied.\n" into "permission denied", without the outer white space, the full stop
    // or the capital, so that it fits inside a sentence. panelRootHelp drops the last slash of
    // "/srv/app/". listingNotice puts build-box in place of "The computer". filesAsLastSeen and
    // cantBeReadWhileAway are given a connected state and still expect "still connecting".
    const std::vector<std::tuple<const char *, std::string, std::string>> texts{
        // States, lists and removal.
        {"stateLine", stateLine(connected), "Connected · Claude Code 2.0.1"},
        {"needsYouTooltip", needsYouTooltip(box, {AttentionKind::signIn, ""}),
         "build-box · needs you to sign in"},
        {"notConnectedClause", notConnectedClause(box, MachineState::connecting()),
         "build-box is still connecting"},
        {"notCopiedYet", notCopiedYet(box, unreachable),
         "build-box is unreachable, so this transcript has not been copied yet."},
        {"cantStartThere", cantStartThere(box, MachineState::off()),
         "build-box is not connected, so a session can't start there now. Connect it in "
         "Settings › Remote Computers."},
        {"machineChoice", machineChoice(box, signIn), "build-box · needs you to sign in"},
        {"emptyList.title", empty.title, "Connecting to build-box…"},
        {"emptyList.description", empty.description,
         "Its sessions appear here once they have been copied to this computer."},
        {"agentNotFound", agentNotFound(ProviderID::claudeCode, box),
         "Claude Code was not found. If it is installed, set where in Settings › Remote "
         "Computers › build-box."},
        {"notKeptRunning", orNone(notKeptRunning(box, core::RemoteTmuxSupport::missing())),
         "Not kept running: this session ends when the connection to build-box does. Install "
         "tmux there to keep sessions running."},
        {"listedButNotStarted", listedButNotStarted(box),
         "Corvane's folder on build-box has a ' or \\ in its path, so sessions there can be "
         "listed but not started."},
        {"cantResumeYet", cantResumeYet(box),
         "Sessions on build-box can be read here. Resuming them comes later."},
        {"welcomeSentence", welcomeSentence(),
         "Sessions on remote computers are copied to this computer so that they can be listed."},
        {"folder", folder("/srv", box), "build-box: /srv"},
        {"abbreviated", abbreviated("/home/al/src", "/home/al"), "~/src"},
        {"iconName", iconName("laptopcomputer"), "Laptop"},
        {"size", size(1'500'000), "1.5 MB"},
        {"mirrorSentence", mirrorSentence(box, 2'300'000),
         "Corvane keeps a copy of build-box's Claude Code and Codex transcripts on this "
         "computer (2.3 MB) so that it can list and search them. Removing build-box deletes "
         "it."},
        {"folderStaysBecause", folderStaysBecause(box, MachineState::connecting()),
         "build-box is still connecting, and didn't answer just now"},
        {"busyTerminals", busyTerminals({"vim"}, box),
         "“vim” is running in a terminal on build-box, and removing build-box ends it."},
        {"removalDialog.title", dialog.title, "Remove build-box?"},
        {"removalDialog.message", dialog.message,
         "Its one session leaves the list, and the 999 bytes copy of its transcripts on this "
         "computer is deleted, along with Corvane's folder on build-box. Nothing of Claude "
         "Code's or Codex's on build-box is touched. Renames, pins, themes and favourites are "
         "kept, and come back if build-box is added again."},
        {"removalDialog.confirm", dialog.confirm, "Remove"},

        // Remote editing and saves.
        {"unsavedFile", unsavedFile(file, box), "notes.md on build-box"},
        {"quitTitle", quitTitle(file, box), "“notes.md” on build-box has unsaved changes."},
        {"quitBody", quitBody(box, MachineState::off()),
         "build-box is not connected, so it can't be saved. Your changes will be lost if you "
         "quit."},
        {"cantBeSaved", cantBeSaved(box, MachineState::connecting()),
         "(build-box is still connecting, so it can't be saved)"},
        {"quitNoneCanBeSaved", quitNoneCanBeSaved(),
         "None of them can be saved now. Your changes will be lost if you quit."},
        {"quitSomeCantBeSaved", quitSomeCantBeSaved(),
         "Save Others saves the rest. Changes to files that can't be saved will be lost if you "
         "quit."},
        {"saveOthers", saveOthers(), "Save Others"},
        {"quitSaveChangedThere", quitSaveChangedThere(file, box),
         "“notes.md” changed on build-box since it was opened. Save it from its editor, where "
         "you can choose which version to keep."},
        {"quitSaveAsksAboutAccessList", quitSaveAsksAboutAccessList(file, box),
         "“notes.md” on build-box has an access list that saving would drop. Save it from its "
         "editor, which asks first."},
        {"quitSaveUnknown", quitSaveUnknown(file, box),
         "“notes.md” may not have been saved: build-box didn't answer. Your edits are kept."},
        {"quitSaveRefused", quitSaveRefused(file, box, ProjectFileError::tooManyChannels(), {}),
         "“notes.md” wasn't saved: build-box has too many open terminals for a save to reach "
         "it; close one. Your edits are kept."},
        {"protectedThere", protectedThere(box),
         "This file is part of an agent’s own data on build-box, which Corvane never changes. "
         "It is open read-only."},
        {"readOnlyThere", readOnlyThere(box), "This file is read-only on build-box."},
        {"readOnlyFiles", readOnlyFiles(ReadOnlyCause::noDigestTool, box),
         "Read-only: build-box has no sha256sum, shasum or openssl"},
        {"cantBeAsked", cantBeAsked(ProjectFileError::machineUnreachable(id), box, {}),
         "build-box is unreachable"},
        {"whyNotSaved", whyNotSaved(ProjectFileError::readOnlyFileSystem("mounted ro"), box),
         "files on build-box open read-only: mounted ro"},
        {"notSaved", notSaved(box, notConnected, signIn),
         "Not saved: build-box needs you to sign in. Your edits are kept."},
        {"saveRefusedRecovery", saveRefusedRecovery(), "Your changes are still in the editor."},
        {"saved", saved(box, SaveLoss::group), "Saved on build-box; its group couldn't be kept."},
        {"checkingSave", checkingSave(box),
         "build-box didn't answer; checking whether the save landed"},
        {"saveDidNotLand", saveDidNotLand(box),
         "build-box's file is as it was before the save. Your edits are kept."},
        {"saveAnswerLostAndChanged", saveAnswerLostAndChanged(box),
         "The save's answer never came, and build-box's file has changed since. Your edits are "
         "kept."},
        {"saveCue", saveCue(didNotLand, box, {}),
         "build-box's file is as it was before the save. Your edits are kept."},
        {"accessListQuestion", accessListQuestion(file, box),
         "“notes.md” on build-box has an access list that saving would drop. Save anyway?"},
        {"accessListExplanation", accessListExplanation(),
         "An access list decides who can read the file, and saving without it changes that."},
        {"createRefusedRecovery", orNone(createRefusedRecovery(ProjectFileError::exists())),
         "Choose another name."},
        {"createRefusedRecovery without a taken name", orNone(createRefusedRecovery(notConnected)),
         "<none>"},
        {"alreadyExists", alreadyExists(file), "There is already a file called notes.md there."},
        {"cantCreate", cantCreate(ProjectFileError::tooManyChannels(), box, {}),
         "Can't create it: build-box has too many open terminals; close one."},
        {"whyNotChanged", whyNotChanged(ProjectFileError::protected_(), file, box, {}),
         "it is, or holds, data on build-box that Corvane never changes — an agent’s own, the "
         "home folder, or Corvane’s own folder"},
        {"insideAgentData", insideAgentData(box),
         "it would be inside an agent’s own data on build-box, which Corvane never changes"},
        {"changedThere", changedThere(box), "This file changed on build-box."},
        {"keepingYours", keepingYours(box),
         "Keeping your version. Saving will ask before replacing the file on build-box."},
        {"deletedThere", deletedThere(file, box),
         "“notes.md” was deleted on build-box. Saving writes it again."},
        {"changedQuestion", changedQuestion(file, box), "“notes.md” changed on build-box."},
        {"reloadHelp", reloadHelp(box),
         "Replace your edits with the version on build-box. Ctrl+Z brings them back."},
        {"keepMineHelp", keepMineHelp(box),
         "Keep editing your version. Saving will ask before replacing the file on build-box."},
        {"compareHelp", compareHelp(box),
         "See what differs between your version and the one on build-box."},
        {"compareSide", compareSide(box), "On build-box"},
        {"deleteForGood", deleteForGood(box),
         "It is deleted for good: build-box has no Trash, so this can’t be undone."},
        {"replacedForGood", replacedForGood(box),
         "What is replaced is deleted for good: build-box has no Trash, so this can’t be "
         "undone."},
        {"unsavedFilesClose", unsavedFilesClose(2, box),
         "2 files on build-box have unsaved edits; removing it closes them."},

        // Remote files and git.
        {"cantOpen", cantOpen(ProjectFileError::tooManyChannels(), box, {}),
         "build-box has too many open terminals for its files to be read; close one"},
        {"refusal", refusal(" Permission denied.\n"), "permission denied"},
        {"folderCantBeRead", folderCantBeRead("Permission denied", box),
         "Can't be read: permission denied on build-box."},
        {"namesCantBeShown", namesCantBeShown(1), "1 name can't be shown"},
        {"listingNotice", orNone(listingNotice("The computer didn't answer.", box, true)),
         "build-box didn't answer. These are the files as last listed."},
        {"refreshedEvery", refreshedEvery(30, 12000),
         "Refreshed every 30 s: this folder has 12,000 entries."},
        {"panelRootHelp", panelRootHelp("/srv/app/", box), "build-box: /srv/app"},
        {"filesAsLastSeen", filesAsLastSeen(box, MachineState::connected()),
         "build-box is still connecting · files as last seen"},
        {"cantBeReadWhileAway", cantBeReadWhileAway(box, MachineState::connected()),
         "Can't be read while build-box is still connecting."},
        {"tooManyTerminals", tooManyTerminals(box),
         "build-box has too many open terminals for its files to be read; close one."},
        {"openFilePrompt", openFilePrompt(box), "Open a file on build-box…"},
        {"listingFiles", listingFiles(box), "Listing files on build-box…"},
        {"gitDetail", gitDetail(unborn, box),
         "On build-box · main, with no commits yet · checking for changes"},
        {"gitKept",
         gitKept(GitKeptReading{unborn, Date{}, "the connection dropped"}, box,
                 Date{} + std::chrono::hours(3)),
         "On build-box · main, with no commits yet · checking for changes\n"
         "last read 3 h ago · the connection dropped"},
        {"gitFromTranscriptBecause", gitFromTranscriptBecause("git is not installed"),
         "From the transcript; git is not installed."},
        {"gitFromTranscriptOn", gitFromTranscriptOn(box),
         "From the transcript; not read live on build-box."},
    };
    // Uses EXPECT, not ASSERT, so one run reports every text that differs and not just the first.
    // The name is added to the message because several rows expect nearly the same sentence, and
    // the text alone would not tell which function produced it.
    for (const auto &[name, text, expected] : texts)
        EXPECT_EQ(text, expected) << name;
}

} // namespace
} // namespace corvane::ui
