/*
 * Words the latest clipboard copy made by a program in a terminal and shows it in the status bar.
 * The live binding runs render, which has source name who copied and make build the titles, help
 * and spoken texts, then passes the titles to the base class. The copy's serial tells a new copy,
 * which is faded in and announced, from the one already shown.
 */
#include "CorvaneUI/Views/Workspace/ProgramCopyItem.h"
#include "CorvaneUI/Presentation/Quoted.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Presentation/LocaleFormat.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Terminal/ProgramCopies.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Views/Common/Fade.h"
#include "CorvaneUI/Views/Common/WindowAnnouncer.h"

namespace corvane::ui {

namespace {

constexpr int copyFadeMilliseconds = 200;

} // namespace

ProgramCopyPresentation ProgramCopyPresentation::make(const std::string &source,
                                                      std::size_t characters) {
    // Only 1 takes the singular; 0 and 2 both go through the locale's number format and the
    // plural.
    const std::string amount =
        characters == 1
            ? "1 character"
            : LocaleFormat::integer(static_cast<std::int64_t>(characters)) + " characters";
    ProgramCopyPresentation copy;
    copy.titles = {source + " copied " + amount, "Copied " + amount, "Copied"};
    copy.help = "A program in " + source +
                " put text on the clipboard. Settings › General can stop programs in terminals "
                "from doing that.";
    copy.accessibilityLabel = source + " copied " + amount + " to the clipboard";
    copy.announcement = copy.accessibilityLabel + ".";
    return copy;
}

std::string ProgramCopyPresentation::source(const ProgramCopyRuns &runs,
                                            const ExecutionID &execution) {
    if (!runs.lookup)
        return "A session";
    // Runs are searched before shells: a run gives its own quoted name, a shell whose owner still
    // runs gives "A terminal beside" that name, and a shell whose owner is no longer running gives
    // "A terminal".
    for (const RunLookup::Running &run : runs.lookup->running())
        if (run.id() == execution)
            return curlyQuoted(run.displayName);
    const auto owner = runs.shells ? runs.shells->owner(execution) : std::nullopt;
    if (!owner)
        return "A session";
    if (const auto run = runs.lookup->running(*owner))
        return "A terminal beside " + curlyQuoted(run->displayName);
    return "A terminal";
}

ProgramCopyItem::ProgramCopyItem(ProgramCopyRuns runs, Announcer announce, ProgramCopies &copies,
                                 QWidget *parent)
    : FittedWordsItem("doc.on.clipboard", 4, parent), runs_(runs), announce_(std::move(announce)),
      copies_(copies) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    hide();
    LiveUpdate::bind(this, [this] { render(); });
}

void ProgramCopyItem::render() {
    const auto &latest = copies_.latest();
    if (!latest || !runs_.lookup) {
        // Without a serial, whatever copy comes next counts as new and is faded in and announced.
        shown_.reset();
        serial_.reset();
        // The copy fades out in its own words.
        Fade::out(*this, copyFadeMilliseconds, [this] { setWordings({}); });
        return;
    }
    shown_ = ProgramCopyPresentation::make(
        ProgramCopyPresentation::source(runs_, latest->execution), latest->characters);
    setToolTip(toQString(shown_->help));
    setAccessibleName(toQString(shown_->accessibilityLabel));
    setWordings(shown_->titles);
    // When render runs again for the same copy the serials match, so the words are set anew
    // without a second fade or announcement.
    if (serial_ != latest->serial) {
        // Each copy is a new one, faded in also over one of the same size.
        Fade::in(*this, copyFadeMilliseconds, true);
        serial_ = latest->serial;
        windowAnnouncer(announce_, *this)(shown_->announcement);
    }
}

} // namespace corvane::ui
