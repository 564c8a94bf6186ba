#include "CorvaneUI/Views/Workspace/ProgramCopyItem.h"
#include "CorvaneUI/Presentation/Quoted.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Platform/Widgets/AccessibleAnnouncer.h"
#include "CorvaneUI/Presentation/LocaleFormat.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Terminal/ProgramCopies.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/WindowModel/WindowContext.h"

#include <QHBoxLayout>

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
    for (const SessionRunner::Running &run : runner->running())
        if (run.id() == execution)
            return curlyQuoted(run.displayName);
    const auto owner = runner->shells().owner(execution);
    if (!owner)
        return "A session";
    if (const auto run = runner->running(*owner))
        return "A terminal beside " + curlyQuoted(run->displayName);
    return "A terminal";
}

ProgramCopyItem::ProgramCopyItem(const WindowContext &context, ProgramCopies &copies,
                                 QWidget *parent)
    : QWidget(parent), context_(context), copies_(copies), mark_(new QLabel), title_(new QLabel) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(mark_);
    row->addWidget(title_, 1);
    mark_->setPixmap(Icons::named("doc.on.clipboard").pixmap(12, 12));
    title_->setForegroundRole(QPalette::PlaceholderText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    LiveUpdate::bind(this, [this] { render(); });
}

void ProgramCopyItem::render() {
    const auto &latest = copies_.latest();
    if (!latest || !context_.runner) {
        shown_.reset();
        serial_.reset();
        hide();
        return;
    }
    shown_ = ProgramCopyPresentation::make(
        ProgramCopyPresentation::source(context_, latest->execution), latest->characters);
    setToolTip(toQString(shown_->help));
    setAccessibleName(toQString(shown_->accessibilityLabel));
    updateGeometry();
    fit();
    show();
    if (serial_ != latest->serial) {
        serial_ = latest->serial;
        const Announcer announce =
            context_.announce ? context_.announce : makeAccessibleAnnouncer(window());
        announce(shown_->announcement);
    }
}

// The longest title when the bar has room for it; less cuts it down, to the symbol at least.
QSize ProgramCopyItem::sizeHint() const {
    const int longest =
        shown_ ? title_->fontMetrics().horizontalAdvance(toQString(shown_->titles.front())) : 0;
    return {mark_->sizeHint().width() + 4 + longest, mark_->sizeHint().height()};
}

QSize ProgramCopyItem::minimumSizeHint() const {
    return mark_->sizeHint();
}

QString ProgramCopyItem::title() const {
    return title_->text();
}

// The longest title that fits beside the symbol, else the symbol alone.
void ProgramCopyItem::fit() {
    if (!shown_)
        return;
    const int room = width() - mark_->sizeHint().width() - 4;
    QString text;
    for (const std::string &title : shown_->titles) {
        const QString candidate = toQString(title);
        if (title_->fontMetrics().horizontalAdvance(candidate) <= room) {
            text = candidate;
            break;
        }
    }
    title_->setText(text);
    title_->setVisible(!text.isEmpty());
}

void ProgramCopyItem::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fit();
}

} // namespace corvane::ui
