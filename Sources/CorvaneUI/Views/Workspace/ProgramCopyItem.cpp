#include "CorvaneUI/Views/Workspace/ProgramCopyItem.h"
#include "CorvaneUI/Presentation/Quoted.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Presentation/LocaleFormat.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Terminal/ProgramCopies.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Views/Common/WindowAnnouncer.h"
#include "CorvaneUI/WindowModel/WindowContext.h"

namespace corvane::ui {

ProgramCopyPresentation ProgramCopyPresentation::make(const std::string &source,
                                                      std::size_t characters) {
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

std::string ProgramCopyPresentation::source(const WindowContext &context,
                                            const ExecutionID &execution) {
    const SessionRunner *runner = context.runner;
    if (!runner)
        return "A session";
    for (const SessionRunner::Running &run : runner->lookup().running())
        if (run.id() == execution)
            return curlyQuoted(run.displayName);
    const auto owner = runner->shells().owner(execution);
    if (!owner)
        return "A session";
    if (const auto run = runner->lookup().running(*owner))
        return "A terminal beside " + curlyQuoted(run->displayName);
    return "A terminal";
}

ProgramCopyItem::ProgramCopyItem(const WindowContext &context, ProgramCopies &copies,
                                 QWidget *parent)
    : FittedWordsItem("doc.on.clipboard", 4, parent), context_(context), copies_(copies) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    LiveUpdate::bind(this, [this] { render(); });
}

void ProgramCopyItem::render() {
    const auto &latest = copies_.latest();
    if (!latest || !context_.runner) {
        shown_.reset();
        serial_.reset();
        setWordings({});
        hide();
        return;
    }
    shown_ = ProgramCopyPresentation::make(
        ProgramCopyPresentation::source(context_, latest->execution), latest->characters);
    setToolTip(toQString(shown_->help));
    setAccessibleName(toQString(shown_->accessibilityLabel));
    setWordings(shown_->titles);
    show();
    if (serial_ != latest->serial) {
        serial_ = latest->serial;
        windowAnnouncer(context_, *this)(shown_->announcement);
    }
}

} // namespace corvane::ui
