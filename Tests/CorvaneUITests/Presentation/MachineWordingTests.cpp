/*
 * Pins the exact English that the machine and remote session wording functions give for a remote
 * computer. Each test builds states, errors or removal details by hand, passes them in with a
 * shared machine name, and compares the returned text or struct in full, so even a changed dash or
 * full stop fails. Most of the rules show up as pairs of neighbouring cases: with and without a
 * reason, one item and several, known and unknown state. The fixture sets the default ICU locale
 * before each of its tests, because the expected grouping commas and joined lists are US English.
 */
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Presentation/RemoteSessionWording.h"

#include <unicode/locid.h>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using namespace MachineWording;
using core::MachineAttention;
using core::MachineState;
using AttentionKind = MachineAttention::Kind;

// The expected texts spell this value out instead of being built from it, so the constant and
// those strings have to change together.
const std::string name = "build-box";

// An empty reason stands for none given. For signIn, stateLine then stops at "Needs you to sign
// in", while "key refused" gives "Needs you to sign in: key refused".
MachineState needs(AttentionKind kind, std::string reason = "") {
    return MachineState::needsYou({kind, std::move(reason)});
}

// The date is a default one because no expected text shows when contact was lost. The reason
// appears in the state line only; the other functions just say "unreachable" or "can't be
// reached".
const MachineState unreachableState = MachineState::unreachable(Date{}, "no route to host");

class MachineWordingTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each TEST_F, so this runs before every test body
    // that uses the class.
    MachineWordingTest() {
        UErrorCode status = U_ZERO_ERROR;
        // The default locale belongs to the whole process and stays set after the test ends. ICU
        // calls do nothing when handed a failing status, which is why the code starts as
        // U_ZERO_ERROR.
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
};

TEST_F(MachineWordingTest, StateLines) {
    // Only the state and the facts vary between cases; the rest of the status is filler. Leaving
    // the facts out means nothing is known about the machine's tools, and the connected line is
    // then just "Connected".
    const auto status = [](MachineState state, std::optional<core::MachineFacts> facts = {}) {
        return core::MachineStatus{Machine("id", name, "al@build", "pc", true, {}, Date{}),
                                   state,
                                   std::move(facts),
                                   {},
                                   {},
                                   false};
    };
    // Codex has no version here, so its name stands alone in the line. The second set is a copy,
    // so giving Codex version 0.5 there leaves this one as it was. Codex is also stored first, yet
    // the expected line names Claude Code first: the order does not follow insertion.
    core::MachineFacts codexOnly;
    codexOnly.tools[ProviderID::codex] = {"/usr/bin/codex", std::nullopt, false, false};
    core::MachineFacts both = codexOnly;
    both.tools[ProviderID::claudeCode] = {"/usr/bin/claude", "2.0.1", false, false};
    both.tools[ProviderID::codex].version = "0.5";

    // What happens to a reason depends on the kind of attention. signIn appends it,
    // differentMachine drops it for a fixed sentence that names the machine, and
    // unsafeControlFolder puts it straight after "Needs you". Wherever the reason is empty, the
    // colon goes too.
    const std::vector<std::pair<core::MachineStatus, std::string>> cases{
        {status(MachineState::off()), "Off"},
        {status(MachineState::connecting()), "Connecting…"},
        {status(MachineState::connected()), "Connected"},
        {status(MachineState::connected(), codexOnly), "Connected · Codex"},
        {status(MachineState::connected(), both), "Connected · Claude Code 2.0.1 · Codex 0.5"},
        {status(needs(AttentionKind::signIn)), "Needs you to sign in"},
        {status(needs(AttentionKind::signIn, "key refused")), "Needs you to sign in: key refused"},
        {status(needs(AttentionKind::differentMachine, "ignored")),
         "Needs you: build-box now reaches a different computer or account"},
        {status(needs(AttentionKind::unsupported)), "Needs you"},
        {status(needs(AttentionKind::unsafeControlFolder, "world-writable")),
         "Needs you: world-writable"},
        {status(unreachableState), "Unreachable: no route to host"},
        {status(MachineState::unreachable(Date{}, "")), "Unreachable"},
    };
    for (const auto &[s, text] : cases)
        EXPECT_EQ(stateLine(s), text);
}

// Runs three functions over the same state, since their texts must agree. In each row the longer
// cantStart sentence opens with the clause word for word, so a change to a clause changes both
// columns.
TEST_F(MachineWordingTest, ClausesByState) {
    struct Case {
        State state;
        std::string clause, choice, cantStart;
    };
    // A missing state is a case of its own and the only one told to connect the machine in
    // Settings. signIn gets a pointer to Sign In… after the sentence, while unsupported gets none
    // because its clause already names the settings page.
    const std::vector<Case> cases{
        {std::nullopt, "build-box is not connected", "build-box · not connected",
         "build-box is not connected, so a session can't start there now. Connect it in "
         "Settings › Remote Computers."},
        {MachineState::connected(), "build-box is not connected", "build-box",
         "build-box is not connected, so a session can't start there now."},
        {MachineState::connecting(), "build-box is still connecting", "build-box · connecting",
         "build-box is still connecting, so a session can't start there now."},
        {needs(AttentionKind::signIn), "build-box needs you to sign in",
         "build-box · needs you to sign in",
         "build-box needs you to sign in, so a session can't start there now. Settings › Remote "
         "Computers has Sign In…"},
        {needs(AttentionKind::unsupported), "build-box needs you in Settings › Remote Computers",
         "build-box · needs you",
         "build-box needs you in Settings › Remote Computers, so a session can't start there "
         "now."},
        {unreachableState, "build-box is unreachable", "build-box · unreachable",
         "build-box is unreachable, so a session can't start there now."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(notConnectedClause(name, c.state), c.clause);
        EXPECT_EQ(machineChoice(name, c.state), c.choice);
        EXPECT_EQ(cantStartThere(name, c.state), c.cantStart);
    }
    // A machine that is off reads the same as one with no state: "is not connected".
    EXPECT_EQ(notCopiedYet(name, MachineState::off()),
              "build-box is not connected, so this transcript has not been copied yet.");
    // The differentMachine sentence carries the machine's name itself, so the name stands on both
    // sides of the dot. Other kinds continue in lower case and add the reason after a colon.
    EXPECT_EQ(needsYouTooltip(name, {AttentionKind::differentMachine, ""}),
              "build-box · build-box now reaches a different computer or account");
    EXPECT_EQ(needsYouTooltip(name, {AttentionKind::unsupported, "old shell"}),
              "build-box · needs you: old shell");
}

TEST_F(MachineWordingTest, EmptyLists) {
    // The id must be one that fromRawValue accepts, because the result is dereferenced without a
    // check.
    const MachineCopying copying{*MachineID::fromRawValue("0123456789ab"), name, 1200, 3400};
    // A total of zero means the sessions have not been counted. The description then leaves out
    // "1,200 of 3,400 copied" and keeps the sentence about sessions arriving.
    MachineCopying notCounted = copying;
    notCounted.total = 0;
    // The calls go down an order of precedence. A copy in progress wins over the final flag and
    // over the machine's state; without one, a true flag gives the "Reading" text even for an
    // unreachable machine; only when neither applies does the state choose the words.
    EXPECT_EQ(emptyList(name, std::nullopt, copying, true),
              (EmptyList{"Copying build-box's sessions…",
                         "1,200 of 3,400 copied. They appear here as they arrive."}));
    EXPECT_EQ(emptyList(name, unreachableState, notCounted, false).description,
              "They appear here as they arrive.");
    EXPECT_EQ(emptyList(name, unreachableState, std::nullopt, true),
              (EmptyList{"Reading build-box's sessions…",
                         "Sessions copied from build-box appear here as they are read."}));
    EXPECT_EQ(emptyList(name, MachineState::connected(), std::nullopt, false),
              (EmptyList{"build-box is not connected",
                         "Connect it in Settings › Remote Computers. Its sessions appear here "
                         "once they have been copied to this computer."}));
    EXPECT_EQ(emptyList(name, needs(AttentionKind::unsupported), std::nullopt, false),
              (EmptyList{"build-box needs you",
                         "Settings › Remote Computers says what it needs. Its sessions appear "
                         "here once they have been copied to this computer."}));
}

TEST_F(MachineWordingTest, PathsSizesAndIcons) {
    // The home folder matches by whole path components, with or without its own trailing slash.
    // "/home/alx/a" therefore stays as it is, although it begins with the letters "/home/al". A
    // home of "/" shortens nothing, as otherwise every absolute path would start with a tilde.
    const std::vector<std::tuple<std::string, std::optional<std::string>, std::string>> paths{
        {"/home/al", "/home/al/", "~"},
        {"/home/al/", "/home/al/", "~/"},
        {"/home/al/src/app", "/home/al", "~/src/app"},
        {"/home/alx/a", "/home/al", "/home/alx/a"},
        {"/home/al", "/", "/home/al"},
        {"/home/al", std::nullopt, "/home/al"},
    };
    for (const auto &[path, home, shown] : paths)
        EXPECT_EQ(abbreviated(path, home), shown) << path;

    // Units are decimal, and the unit is picked from the exact byte count before rounding: 999,500
    // is below a million, so it stays in KB and rounds up to "1,000 KB". KB has no decimals,
    // larger units have one, so 2,340,000,000 reads "2.3 GB". TB is the last unit, which leaves
    // 7,000.0 TB for the largest value, and a negative count shows as zero.
    const std::vector<std::pair<std::int64_t, std::string>> sizes{
        {-5, "0 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {999'499, "999 KB"},
        {999'500, "1,000 KB"},
        {1'500'000, "1.5 MB"},
        {2'340'000'000, "2.3 GB"},
        {7'000'000'000'000'000, "7,000.0 TB"},
    };
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(size(bytes), text) << bytes;

    // A symbol with no name of its own, such as "star", is returned unchanged.
    EXPECT_EQ(iconName("macmini"), "Mac mini");
    EXPECT_EQ(iconName("questionmark.square.dashed"), "Unknown computer");
    EXPECT_EQ(iconName("star"), "star");
    EXPECT_EQ(folder("/srv", name), "build-box: /srv");
    EXPECT_EQ(folder("/srv", std::nullopt), "/srv");
}

TEST_F(MachineWordingTest, IconCellsNameTheFirstOwnerAndHoverNamesThemAll) {
    // The arguments are the icons to show, the chosen icon and the owners by icon. Cells come back
    // in the order of the first list, and an icon absent from the owners, like server.rack, still
    // gets a cell.
    const auto cells = iconCells({"server.rack", "pc", "cube"}, "pc",
                                 {{"pc", {"alpha", "beta", "gamma"}}, {"cube", {}}});
    // ASSERT stops the test here on a wrong count; with EXPECT it would go on and index past the
    // end of the cells.
    ASSERT_EQ(cells.size(), 3u);
    // Nobody has it: a space keeps the cell as tall as the others.
    EXPECT_EQ(cells[0], (IconCell{"server.rack", " ", "Server rack", "Server rack", "", false}));
    // Chosen and owned at once: the selection and the owner's name both show.
    EXPECT_EQ(cells[1], (IconCell{"pc", "alpha", "PC, used by alpha, beta, and gamma", "PC",
                                  "Used by alpha, beta, and gamma", true}));
    // An empty owner list is no owner.
    EXPECT_EQ(cells[2], (IconCell{"cube", " ", "Cube", "Cube", "", false}));
}

TEST_F(MachineWordingTest, AgentsAndTmux) {
    EXPECT_EQ(agentNotFound(ProviderID::codex, name),
              "Codex was not found. If it is installed, set where in Settings › Remote "
              "Computers › build-box.");
    // Both namespaces offer this sentence, and comparing one with the other keeps them from
    // drifting apart.
    EXPECT_EQ(RemoteSessionWording::notFound(ProviderID::codex, name),
              agentNotFound(ProviderID::codex, name));
    using Tmux = core::RemoteTmuxSupport;
    // Every text about a session that won't be kept running starts with this sentence; only the
    // tmux explanation after it differs.
    const std::string lead =
        "Not kept running: this session ends when the connection to build-box does.";
    // When tmux can hold the session there is nothing to warn about, so the result is empty rather
    // than a reassuring line.
    EXPECT_EQ(notKeptRunning(name, Tmux::holds("3.4", "/usr/bin/tmux", {})), std::nullopt);
    EXPECT_EQ(notKeptRunning(name, Tmux::tooOld("2.9")),
              lead + " Its tmux, 2.9, is too old to keep sessions running (3.2a or later).");
    // An unusable tmux is explained by its reason alone, and its version 3.3 is not shown. Without
    // a reason the sentence closes after "running"; the tooOld case does show the version, next to
    // the lowest one that works.
    EXPECT_EQ(notKeptRunning(name, Tmux::unusable("3.3", "")),
              lead + " Its tmux can't keep sessions running.");
    EXPECT_EQ(notKeptRunning(name, Tmux::unusable("3.3", "no utf-8 locale")),
              lead + " Its tmux can't keep sessions running: no utf-8 locale.");
    EXPECT_EQ(notKeptRunning(name, Tmux::missing()),
              lead + " Install tmux there to keep sessions running.");
}

TEST_F(MachineWordingTest, RemovalDialogs) {
    // The text must parse as a session key, since the result is dereferenced directly.
    const auto key = [](const char *text) { return *SessionKey::fromRawValue(text); };
    // Stands in for the lookup of session titles and knows a single one. The other keys make the
    // dialog fall back to a description: "codex:b" becomes "a Codex session" and "launch:x"
    // becomes "a new session".
    const auto named = [&](const SessionKey &k) -> std::optional<std::string> {
        if (k == key("claude:a"))
            return "Fix login";
        return std::nullopt;
    };
    // Closes every removal message whatever the machine's state. The leading space belongs to it,
    // because it is joined directly to the sentence before.
    const std::string kept = " Nothing of Claude Code's or Codex's on build-box is touched. "
                             "Renames, pins, themes and favourites are kept, and come back if "
                             "build-box is added again.";

    // The values are positional: the session count, then the bytes copied (1,500,000 reads "1.5
    // MB"), the running sessions, the reachable flag, the state and the busy shells.
    core::MachineRemoval reachable{1, 1'500'000, {key("codex:b")}, true, MachineState::connected(),
                                   {}};
    EXPECT_EQ(removalDialog(name, reachable, named),
              (RemovalDialog{"Remove build-box?",
                             "Corvane is running a Codex session on build-box, and it is stopped "
                             "first. Its one session leaves the list, and the 1.5 MB copy of its "
                             "transcripts on this computer is deleted, along with Corvane's "
                             "folder on build-box." +
                                 kept,
                             "Stop Them and Remove"}));

    // The same removal with more in it, to bring out the plural forms and the terminal sentence.
    // Running sessions are listed in the order of this vector, and a titled one appears in quotes.
    reachable.running = {key("claude:a"), key("launch:x"), key("codex:b")};
    reachable.busyShells = {"vim"};
    reachable.sessionCount = 12;
    EXPECT_EQ(removalDialog(name, reachable, named).message,
              "Corvane is running “Fix login”, a new session, and a Codex session on build-box, "
              "and they are stopped first. “vim” is running in a terminal on build-box, and "
              "removing build-box ends it. Its 12 sessions leave the list, and the 1.5 MB copy "
              "of its transcripts on this computer is deleted, along with Corvane's folder on "
              "build-box." +
                  kept);

    // With the flag false the message says that the folder on the machine stays, and the button
    // becomes "Remove Anyway". The busy "vim" is left out of the text, and with nothing running
    // the message starts at the session count.
    core::MachineRemoval away{0, 999, {}, false, unreachableState, {"vim"}};
    EXPECT_EQ(removalDialog(name, away, named),
              (RemovalDialog{"Remove build-box?",
                             "Its 0 sessions leave the list, and the 999 bytes copy of its "
                             "transcripts on this computer is deleted. Corvane's folder on "
                             "build-box, a few kilobytes, stays until it is deleted by hand, "
                             "because build-box can't be reached." +
                                 kept,
                             "Remove Anyway"}));

    // The reason at the end follows the state: off gives "is not connected, and didn't answer just
    // now" where unreachable gave "can't be reached". Sessions last known to be running now get a
    // warning that they can't be stopped, with advice to cancel and connect first.
    away.state = MachineState::off();
    away.running = {key("claude:a"), key("claude:c")};
    EXPECT_EQ(removalDialog(name, away, named).message,
              "“Fix login” and a Claude Code session may still be running on build-box, and "
              "can't be stopped while it is not connected and didn't answer just now. To stop "
              "them first, Cancel and connect build-box. Its 0 sessions leave the list, and the "
              "999 bytes copy of its transcripts on this computer is deleted. Corvane's folder "
              "on build-box, a few kilobytes, stays until it is deleted by hand, because "
              "build-box is not connected, and didn't answer just now." +
                  kept);
    // Two shells turn the noun, the verb and the closing pronoun plural, against the single "vim"
    // in the dialog above.
    EXPECT_EQ(busyTerminals({"vim", "top"}, name),
              "“vim” and “top” are running in terminals on build-box, and removing build-box "
              "ends them.");
}

TEST_F(MachineWordingTest, SavesAndFileRefusals) {
    const auto connecting = State(MachineState::connecting());
    // The error carries only a machine id. The name and the state are passed beside it, and the
    // state decides the words: connecting gives "is still connecting".
    const auto notConnected =
        ProjectFileError::machineNotConnected(*MachineID::fromRawValue("0123456789ab"));
    EXPECT_EQ(cantBeAsked(notConnected, name, connecting), "build-box is still connecting");
    EXPECT_EQ(notSaved(name, ProjectFileError::tooManyChannels(), std::nullopt),
              "Not saved: build-box has too many open terminals for a save to reach it; close "
              "one. Your edits are kept.");
    EXPECT_EQ(saved(name, SaveLoss()), "Saved on build-box");
    EXPECT_EQ(saved(name, SaveLoss::attributes),
              "Saved on build-box; its attributes couldn't be kept.");
    // Losses are gathered into one phrase joined by "and", not one sentence each. An empty
    // SaveLoss leaves a plain "Saved on build-box" with no full stop.
    EXPECT_EQ(saved(name, SaveLoss{SaveLoss::group, SaveLoss::attributes}),
              "Saved on build-box; its group and attributes couldn't be kept.");

    // The system's message is fitted into the sentence: "Disk full" loses its capital, while "SSH"
    // keeps its own as an abbreviation. denied also adds the machine's name, which a plain failure
    // does not.
    const std::vector<std::pair<ProjectFileError, std::string>> creates{
        {ProjectFileError::failed("SSH channel closed"), "Can't create it: SSH channel closed."},
        {ProjectFileError::failed("Disk full"), "Can't create it: disk full."},
        {ProjectFileError::failed(""), "Can't create it: ."},
        {ProjectFileError::denied("Permission denied"),
         "Can't create it: permission denied on build-box."},
        {ProjectFileError::exists(),
         "Can't create it: there is already a file of that name on build-box."},
        {notConnected, "Can't create it: build-box is still connecting."},
    };
    for (const auto &[error, text] : creates)
        EXPECT_EQ(cantCreate(error, name, connecting), text);
    // The item's name is quoted here, whereas cantCreate speaks of "a file of that name" for the
    // same error.
    EXPECT_EQ(whyNotChanged(ProjectFileError::exists(), "notes.md", name, std::nullopt),
              "there is already an item called “notes.md” there");
    // Zero takes the plural wording. Only a count of one changes the noun, the verb and the ending
    // to "closes that file".
    EXPECT_EQ(unsavedFilesClose(0, name),
              "0 files on build-box have unsaved edits; removing it closes them.");
    EXPECT_EQ(unsavedFilesClose(1, name),
              "1 file on build-box has unsaved edits; removing it closes that file.");
}

TEST_F(MachineWordingTest, RemoteFilesAndGit) {
    const auto notConnected =
        ProjectFileError::machineNotConnected(*MachineID::fromRawValue("0123456789ab"));
    // The request failed for want of a connection although the state passed says connected; the
    // text then reads as still connecting. With no state at all it reads "is not connected".
    EXPECT_EQ(cantOpen(notConnected, name, MachineState::connected()),
              "build-box is still connecting");
    EXPECT_EQ(cantOpen(notConnected, name, std::nullopt), "build-box is not connected");

    // Outer white space and closing full stops are trimmed before the first letter is lowered. A
    // word in capitals such as "NFS" is kept, but a lone "X" is lowered like any first letter.
    // When nothing is left, as with "...", the word "refused" takes its place so that a sentence
    // built on it is not empty.
    const std::vector<std::pair<std::string, std::string>> refusals{
        {"  Permission denied.\n", "permission denied"},
        {"NFS stale handle", "NFS stale handle"},
        {"...", "refused"},
        {"X", "x"},
    };
    for (const auto &[text, clause] : refusals)
        EXPECT_EQ(refusal(text), clause) << text;

    // Unknown text passes through untouched, and a true flag adds that the listing is an old one.
    // Two openings are rewritten to name the machine: "The computer" becomes "build-box", and "Its
    // files" becomes "Files on build-box".
    EXPECT_EQ(listingNotice("Something else.", name, false), "Something else.");
    EXPECT_EQ(listingNotice("Something else.", name, true),
              "Something else. These are the files as last listed.");
    EXPECT_EQ(listingNotice("The computer didn't answer.", name, false),
              "build-box didn't answer.");
    EXPECT_EQ(listingNotice("Its files can't be listed: no ls.", name, false),
              "Files on build-box can't be listed: no ls.");
    // Only the entry count is grouped with commas; the seconds are printed bare, as in "1200 s".
    EXPECT_EQ(refreshedEvery(30, 12000), "Refreshed every 30 s: this folder has 12,000 entries.");
    EXPECT_EQ(refreshedEvery(1200, 5), "Refreshed every 1200 s: this folder has 5 entries.");
    // Trailing slashes are trimmed, but the root keeps its single one, as it would otherwise be an
    // empty path.
    EXPECT_EQ(panelRootHelp("/srv/app//", name), "build-box: /srv/app");
    EXPECT_EQ(panelRootHelp("/", name), "build-box: /");

    // Both git directories are the same path, which marks an ordinary checkout. With no upstream
    // and no changes, the detail stays on one line.
    GitStatus clean{
        "app",        "/r", "/r/.git", "/r/.git", GitHead::branch("main"), 0, ChangeState::clean(),
        std::nullopt, true};
    EXPECT_EQ(gitDetail(clean, name), "On build-box · main · no uncommitted changes");
    GitStatus dirty = clean;
    // The directory now differs from the shared one, and that difference adds the line about a
    // linked worktree of app.
    dirty.gitDirectory = "/r/.git/worktrees/wt";
    // Counts of zero give no line, so only "2 staged" appears. An upstream with 0 and 0 reads "Up
    // to date" instead of listing the two numbers.
    dirty.changes = ChangeState::dirty({2, 0, 0, 0, true});
    dirty.upstream = GitUpstream{"origin/main", 0, 0};
    EXPECT_EQ(gitDetail(dirty, name),
              "On build-box · main · changes in the working tree\n2 staged\nUp to date with "
              "origin/main\nA linked worktree of app");
}

// A plain TEST, so the fixture's locale is not set here. None of these texts holds a grouped
// number or a joined list that would need it.
TEST(RemoteSessionWording, OverlaysByState) {
    using RemoteSessionWording::Overlay;
    const std::string back =
        "If this session is still running there, it comes back here once build-box answers.";
    EXPECT_EQ(
        RemoteSessionWording::overlay(name, std::nullopt, false),
        (Overlay{"build-box is not connected", std::nullopt, Overlay::Action::connect, false}));
    EXPECT_EQ(
        RemoteSessionWording::overlay(name, unreachableState, true),
        (Overlay{"build-box is unreachable · Reconnecting…", back, Overlay::Action::tryNow, true}));
    // signIn replaces the line about the session coming back: the detail points to where the
    // person can act, even though the last argument is true.
    EXPECT_EQ(RemoteSessionWording::overlay(name, needs(AttentionKind::signIn), true).detail,
              "Sign In… is in Settings › Remote Computers.");
    // An error text of white space alone counts as none. Otherwise it is trimmed and put on a line
    // of its own below the sentence.
    EXPECT_EQ(RemoteSessionWording::unreadServer(name, "  \n").detail,
              "If this session is still running there, it comes back here once they can be "
              "read.");
    EXPECT_EQ(RemoteSessionWording::unreadServer(name, " tmux: no server \n").detail,
              "If this session is still running there, it comes back here once they can be "
              "read.\ntmux: no server");
    EXPECT_TRUE(RemoteSessionWording::unreadThisComputer(std::nullopt).isWaiting);
    EXPECT_EQ(RemoteSessionWording::stopTitle("Fix login", name), "Stop Fix login on build-box?");
    EXPECT_EQ(RemoteSessionWording::stopHelp(std::nullopt),
              "Stop the agent's process, not just its reply. The conversation is kept, and "
              "Ctrl+Shift+W only puts the view away.");
    // Takes a finished clause, in the form notConnectedClause returns, and builds the sentence on
    // it. A count of zero is worded in the plural.
    EXPECT_EQ(RemoteSessionWording::cannotCloseTerminals("build-box is unreachable", 0),
              "build-box is unreachable, so the terminals beside this session can't be closed "
              "now.");
    EXPECT_EQ(RemoteSessionWording::keptTabStays(name, true),
              "Whether this session is running on build-box is unknown until Corvane's sessions "
              "there can be read, so it stays listed.");
}

} // namespace
} // namespace corvane::ui
