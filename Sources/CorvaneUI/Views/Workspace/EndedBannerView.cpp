/*
 * Keeps the ended session with its exit status and draws them as a banner. setEnded stores new
 * values and binds render to the live scope again; render has EndedBannerPresentation choose the
 * content and hands it to apply, which fills the widgets. The button looks up what to do only when
 * clicked, from the flag the last ended presentation left.
 */
#include "CorvaneUI/Views/Workspace/EndedBannerView.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/Views/Workspace/EndedBannerPresentation.h"
#include "CorvaneUI/WindowModel/RunController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace corvane::ui {

namespace {

// SourceIn keeps the alpha of the pixels already drawn and replaces their colour, so the icon's
// shape stays and its clear parts remain clear.
QPixmap tinted(const QIcon &icon, const QColor &ink, int size) {
    QPixmap mark = icon.pixmap(size, size);
    QPainter painter(&mark);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(mark.rect(), ink);
    return mark;
}

} // namespace

EndedBannerView::EndedBannerView(SessionTexts::Sources texts, RunController &run, QWidget *parent)
    : QWidget(parent), texts_(texts), run_(run), symbol_(new QLabel), progress_(new BusySpinner),
      text_(new QLabel), resume_(new QPushButton) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(8);
    text_->setWordWrap(true);
    // The banner grows with its wrapped sentence: a policy set on a wrapped label drops the
    // height-for-width it asks for, and the sentence was cut through its letters.
    QSizePolicy wraps(QSizePolicy::Expanding, QSizePolicy::Minimum);
    wraps.setHeightForWidth(true);
    text_->setSizePolicy(wraps);
    layout->addWidget(symbol_);
    layout->addWidget(progress_);
    layout->addWidget(text_, 1);
    layout->addWidget(resume_);
    // One connection serves both button titles, since startsAgain_ is read at the click and not
    // when connecting.
    connect(resume_, &QPushButton::clicked, this, [this] {
        if (!session_)
            return;
        if (startsAgain_)
            run_.startAgain();
        else
            run_.resume();
    });
    hide();
}

void EndedBannerView::setEnded(std::optional<SessionSummary> session,
                               std::optional<ExitStatus> exit) {
    // Equal values change nothing, so a repeated call does not bind again.
    if (session == session_ && exit == exit_)
        return;
    session_ = std::move(session);
    exit_ = exit;
    // render reads both fields, so they are stored before it is bound.
    live_.rebind(this, [this] { render(); });
}

void EndedBannerView::render() {
    if (!session_ || !exit_) {
        hide();
        return;
    }
    apply(EndedBannerPresentation::make(*exit_, run_.isRestarting(), run_.resumeBlockedReason(),
                                        SessionTexts::connectionDroppedSentence(texts_, *session_),
                                        presentation::conversationBegan(*session_)));
    show();
}

void EndedBannerView::apply(const EndedBannerPresentation &shown) {
    progress_->setVisible(shown.isRestarting);
    symbol_->setVisible(!shown.isRestarting);
    resume_->setVisible(!shown.isRestarting);
    text_->setText(toQString(shown.text));
    // A restart sets only the text and the spinner's name. The hidden button keeps its old title,
    // help and startsAgain_ until the next ended presentation sets them all again.
    if (shown.isRestarting) {
        progress_->setAccessibleName(text_->text());
        return;
    }
    QColor ink = palette().color(QPalette::WindowText);
    if (shown.ink == EndedBannerPresentation::Ink::red)
        ink = resolve(IndicatorColor::red, palette());
    else if (shown.ink == EndedBannerPresentation::Ink::orange)
        ink = resolve(IndicatorColor::orange, palette());
    symbol_->setPixmap(tinted(Icons::named(shown.symbol), ink, 14));
    startsAgain_ = shown.startsAgain;
    resume_->setText(toQString(shown.buttonTitle));
    resume_->setEnabled(shown.buttonEnabled);
    resume_->setToolTip(toQString(shown.buttonHelp));
}

} // namespace corvane::ui
