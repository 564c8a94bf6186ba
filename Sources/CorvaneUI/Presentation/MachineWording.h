#pragma once

#include "CorvaneUI/Presentation/GitKeptReading.h"
#include "CorvaneUI/Presentation/MachineCopying.h"

#include "CorvaneCore/Remote/Connection/MachineContracts.h"

#include "model/Date.h"
#include "model/GitStatus.h"
#include "model/MachineID.h"
#include "model/ProjectFileError.h"
#include "model/ProviderID.h"
#include "model/SaveOutcome.h"
#include "model/SessionKey.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ui {

// The one place where sentences about remote computers are made, so that one computer in one
// state reads the same everywhere. An absent state reads as not connected. Numbers follow the
// user's locale.
namespace MachineWording {

using State = std::optional<core::MachineState>;

struct EmptyList {
    std::string title;
    std::string description;
    bool operator==(const EmptyList &) const = default;
};

struct RemovalDialog {
    std::string title;
    std::string message;
    std::string confirm;
    bool operator==(const RemovalDialog &) const = default;
};

// `notRun`: a line the check ended before reaching; `waiting`: a line the check will reach
// once the person has signed in.
enum class Verdict { pending, passed, caution, failed, notRun, waiting };

// States, lists and choosers.
std::string stateLine(const core::MachineStatus &status);
std::string needsYouTooltip(const std::string &name, const core::MachineAttention &attention);
std::string notConnectedClause(const std::string &name, const State &state);
std::string notCopiedYet(const std::string &name, const State &state);
std::string cantStartThere(const std::string &name, const State &state);
std::string machineChoice(const std::string &name, const State &state);
EmptyList emptyList(const std::string &name, const State &state,
                    const std::optional<MachineCopying> &copying, bool firstSyncDone);
std::string agentNotFound(ProviderID agent, const std::string &computer);
// " on the login shell's PATH (/usr/bin:/bin)" for an agent of this computer that was looked
// for along that path; empty when it was not (a program chosen in the settings).
std::string searchedPathClause(const std::optional<std::string> &searched);
std::optional<std::string> notKeptRunning(const std::string &name,
                                          const core::RemoteTmuxSupport &tmux);
std::string listedButNotStarted(const std::string &name);
std::string cantResumeYet(const std::string &name);
std::string welcomeSentence();
std::string folder(const std::string &path, const std::optional<std::string> &computer);
// The path with the computer's home folder shown as "~".
std::string abbreviated(const std::string &path, const std::optional<std::string> &home);
std::string iconName(const std::string &symbol);
// One cell of the icon picker: the first owner's name under the symbol (a space when nobody has
// it, so that all cells are as tall), the hover text naming every owner, and what a screen reader
// says.
struct IconCell {
    std::string symbol;
    std::string caption;
    std::string hoverText;
    std::string accessibleName;
    std::string accessibleValue;
    bool selected = false;
    bool operator==(const IconCell &) const = default;
};
// The picker's cells, one per symbol in the given order; `owners` maps a symbol to the other
// computers that have it.
std::vector<IconCell> iconCells(const std::vector<std::string> &symbols,
                                const std::string &selection,
                                const std::map<std::string, std::vector<std::string>> &owners);
// Decimal units: bytes, KB, then MB, GB and TB with one fractional digit.
std::string size(std::int64_t bytes);
std::string mirrorSentence(const std::string &name, std::int64_t bytes);
std::string folderStaysBecause(const std::string &name, const core::MachineState &state);
std::string busyTerminals(const std::vector<std::string> &programs, const std::string &name);
RemovalDialog
removalDialog(const std::string &name, const core::MachineRemoval &removal,
              const std::function<std::optional<std::string>(const SessionKey &)> &sessionName);

// Remote editing and saves.
std::string unsavedFile(const std::string &file, const std::string &computer);
std::string quitTitle(const std::string &file, const std::string &computer);
std::string quitBody(const std::string &computer, const State &state);
std::string cantBeSaved(const std::string &computer, const State &state);
std::string quitNoneCanBeSaved();
std::string quitSomeCantBeSaved();
std::string saveOthers();
std::string quitSaveChangedThere(const std::string &file, const std::string &computer);
std::string quitSaveAsksAboutAccessList(const std::string &file, const std::string &computer);
std::string quitSaveUnknown(const std::string &file, const std::string &computer);
std::string quitSaveRefused(const std::string &file, const std::string &computer,
                            const ProjectFileError &error, const State &state);
std::string protectedThere(const std::string &computer);
std::string readOnlyThere(const std::string &computer);
std::string readOnlyFiles(ReadOnlyCause cause, const std::string &computer);
std::string cantBeAsked(const ProjectFileError &error, const std::string &computer,
                        const State &state);
std::string whyNotSaved(const ProjectFileError &error, const std::string &computer);
std::string notSaved(const std::string &computer, const ProjectFileError &error,
                     const State &state);
std::string saveRefusedRecovery();
std::string saved(const std::string &computer, SaveLoss newlyLost);
std::string checkingSave(const std::string &computer);
std::string saveDidNotLand(const std::string &computer);
std::string saveAnswerLostAndChanged(const std::string &computer);
std::string accessListQuestion(const std::string &file, const std::string &computer);
std::string accessListExplanation();
std::optional<std::string> createRefusedRecovery(const std::optional<ProjectFileError> &error);
std::string alreadyExists(const std::string &name);
std::string cantCreate(const ProjectFileError &error, const std::string &computer,
                       const State &state);
std::string whyNotChanged(const ProjectFileError &error, const std::string &entry,
                          const std::string &computer, const State &state);
std::string insideAgentData(const std::string &computer);
std::string changedThere(const std::string &computer);
std::string keepingYours(const std::string &computer);
std::string deletedThere(const std::string &file, const std::string &computer);
std::string changedQuestion(const std::string &file, const std::string &computer);
std::string reloadHelp(const std::string &computer);
std::string keepMineHelp(const std::string &computer);
std::string compareHelp(const std::string &computer);
std::string compareSide(const std::string &computer);
std::string deleteForGood(const std::string &computer);
std::string replacedForGood(const std::string &computer);
std::string unsavedFilesClose(int count, const std::string &computer);

// Remote files and git.
// A connected computer that did not answer is worded as still connecting.
State unanswered(const State &state);
std::string cantOpen(const ProjectFileError &error, const std::string &computer,
                     const State &state);
// The computer's own refusal as a clause: trimmed, without final periods, first word lowered.
std::string refusal(std::string_view text);
std::string folderCantBeRead(std::string_view refusalText, const std::string &computer);
std::string namesCantBeShown(int count);
std::optional<std::string> listingNotice(const std::optional<std::string> &notice,
                                         const std::string &computer, bool kept);
std::string refreshedEvery(int seconds, int entries);
std::string panelRootHelp(const std::string &path, const std::string &computer);
std::string filesAsLastSeen(const std::string &computer, const State &state);
std::string cantBeReadWhileAway(const std::string &computer, const State &state);
std::string tooManyTerminals(const std::string &computer);
std::string openFilePrompt(const std::string &computer);
std::string listingFiles(const std::string &computer);
std::string gitDetail(const GitStatus &status, const std::string &computer);
// The git help of a kept reading: its detail, then how long ago it was read and why it is kept.
std::string gitKept(const GitKeptReading &kept, const std::string &computer, Date now);
std::string gitFromTranscriptBecause(const std::string &reason);
std::string gitFromTranscriptOn(const std::string &computer);

} // namespace MachineWording

} // namespace corvane::ui
