/*
 * Keeps the resume bar in step with a session: setSession stores it and binds render to the live
 * scope, render gathers colours and state, and apply turns the resulting presentation into
 * visible, enabled and inked widgets. The buttons act on the stored session through the run
 * controller or the machines. While the bar is shown it filters its window's events, so that a
 * plain Return reaching the window becomes a click on Resume. Resuming in another folder runs as a
 * coroutine that may outlive the bar.
 */
#include "CorvaneUI/Views/Workspace/ResumeBarView.h"
#include "CorvaneUI/Kit/ThemeColors.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Views/Common/FolderChooser.h"
#include "CorvaneUI/Views/Common/LineFirstLabel.h"
#include "CorvaneUI/Views/Workspace/ResumeBarPresentation.h"
#include "CorvaneUI/WindowModel/RunController.h"
#include "CorvaneUI/WindowModel/RunningTabs.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace corvane::ui {

namespace {

QLabel *smallLabel() {
    auto *label = new QLabel;
    QFont caption = label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    label->setFont(caption);
    return label;
}

// A control that does something with Return of its own, though it may let the key on: a field
// or a terminal (which take typed text), a list (which opens its row), a button.
bool takesReturnItself(const QWidget *widget) {
    // With no focus widget the answer is false, so the bar still gets the key.
    return widget && (widget->testAttribute(Qt::WA_InputMethodEnabled) ||
                      qobject_cast<const QAbstractButton *>(widget) ||
                      qobject_cast<const QAbstractItemView *>(widget) ||
                      qobject_cast<const QComboBox *>(widget));
}

// Labels draw their text with WindowText and buttons with ButtonText, so both roles are set; the
// opacity replaces any alpha the ink came with.
void setInk(QWidget *widget, QColor ink, double opacity) {
    ink.setAlphaF(opacity);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::ButtonText, ink);
    widget->setPalette(palette);
}

} // namespace

ResumeBarView::ResumeBarView(RunController &run, WindowMachines &machines, RunningTabs &runningTabs,
                             QWidget *parent)
    : QWidget(parent), run_(run), machines_(machines), runningTabs_(runningTabs),
      reason_(new LineFirstLabel), resume_(new QPushButton),
      elsewhere_(new QPushButton(QString::fromUtf8(ResumeBarPresentation::elsewhereTitle))),
      locate_(new QPushButton(QString::fromUtf8(ResumeBarPresentation::locateTitle))),
      missing_(smallLabel()), hint_(smallLabel()), lost_(smallLabel()) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 11, 18, 11);
    layout->setSpacing(10);
    resume_->setText(QString::fromUtf8(ResumeBarPresentation::resumeTitle));
    // Without an icon theme that has it, the word alone reads better than a stand-in mark.
    const std::string_view play = Icons::themeName("play.fill");
    if (QIcon::hasThemeIcon(QString::fromUtf8(play.data(), static_cast<qsizetype>(play.size()))))
        resume_->setIcon(Icons::named("play.fill"));
    resume_->setIconSize(QSize(9, 9));
    missing_->setText(QString::fromUtf8(ResumeBarPresentation::missingText));
    hint_->setText(QString::fromUtf8(ResumeBarPresentation::hint));
    lost_->setText(QString::fromUtf8(ResumeBarPresentation::lostText));
    // Adding a part also makes the bar its parent and owner. A hidden part takes no room in the
    // row, so those that show stand together at the left, in this order, before the stretch.
    for (QWidget *part : std::initializer_list<QWidget *>{reason_, resume_, elsewhere_, locate_,
                                                          missing_, hint_, lost_})
        layout->addWidget(part);
    layout->addStretch(1);
    connect(resume_, &QPushButton::clicked, this, [this] {
        if (session_)
            run_.resume();
    });
    connect(elsewhere_, &QPushButton::clicked, this, [this] {
        // The target is taken at the press and handed over by value, so the coroutine never reads
        // session_ after its wait.
        if (session_)
            detach(resumeElsewhere(QPointer(this), run_.target(*session_)),
                   "resuming in another folder");
    });
    connect(locate_, &QPushButton::clicked, this, [this] {
        if (session_)
            machines_.locateFolder(*session_);
    });
    // Hidden explicitly, so that showing the parent does not bring up an empty bar; render shows
    // it once there is a session.
    hide();
}

void ResumeBarView::setSession(std::optional<SessionSummary> session) {
    // An equal session changes nothing here: the render bound earlier stays in place.
    if (session == session_)
        return;
    session_ = std::move(session);
    live_.rebind(this, [this] { render(); });
}

void ResumeBarView::render() {
    if (!session_) {
        hide();
        return;
    }
    // The colours must be settled before apply, which inks the labels with foreground_; paintEvent
    // uses both later. With no terminal appearance the bar's own palette supplies them.
    if (const auto appearance = run_.appearance()) {
        foreground_ = colorOf(appearance->foreground);
        background_ = colorOf(appearance->background);
    } else {
        foreground_ = palette().color(QPalette::WindowText);
        background_ = palette().color(QPalette::Base);
    }
    const auto blocked = run_.resumeBlockedReason();
    // A session without a project never counts as missing its folder, so unless it is blocked it
    // is offered plain resume.
    const bool missing = session_->project() && session_->project()->isMissing;
    apply(ResumeBarPresentation::make(blocked, missing, runningTabs_.isProcessLost(*session_)));
    show();
    // show() does nothing for a bar that is already visible, so changed colours need a repaint of
    // their own.
    update();
}

void ResumeBarView::apply(const ResumeBarPresentation &shown) {
    using Offer = ResumeBarPresentation::Offer;
    reason_->setVisible(shown.offer == Offer::blocked);
    reason_->setText(QStringLiteral("⚠ ") + toQString(shown.blockedReason));
    setInk(reason_, resolve(IndicatorColor::orange, palette()), 1.0);
    resume_->setVisible(shown.offer == Offer::resume);
    // A default button answers Return by itself only inside a QDialog; in other windows the event
    // filter does it, going by resumesOnReturn_.
    resume_->setDefault(shown.resumesOnReturn);
    elsewhere_->setVisible(shown.offer == Offer::missingFolder);
    locate_->setVisible(shown.offer == Offer::missingFolder);
    // Only a folder on this computer can be chosen here.
    locate_->setEnabled(session_ && !session_->machine());
    missing_->setVisible(shown.offer == Offer::missingFolder);
    hint_->setVisible(shown.showsHint);
    lost_->setVisible(shown.showsLostText);
    resumesOnReturn_ = shown.resumesOnReturn;
    setInk(missing_, foreground_, 0.6);
    setInk(hint_, foreground_, 0.45);
    setInk(lost_, foreground_, 0.7);
}

void ResumeBarView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    QColor hairline = foreground_;
    hairline.setAlphaF(0.12);
    painter.fillRect(QRect(0, 0, width(), 1), hairline);
}

void ResumeBarView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The bar may have moved to another window since it was last shown. The old one is let go
    // first, so that only the current window is filtered.
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = window();
    if (watched_ != this)
        watched_->installEventFilter(this);
}

void ResumeBarView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // watched_ is a QPointer, so a window that has already been destroyed reads as null and is not
    // touched.
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = nullptr;
}

bool ResumeBarView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == watched_ && event->type() == QEvent::KeyPress &&
        pressesResume(*static_cast<QKeyEvent *>(event))) {
        // click() runs the same handler as the mouse does, and returning true keeps the key from
        // the window's own handling.
        resume_->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool ResumeBarView::pressesResume(const QKeyEvent &key) const {
    const bool isReturn = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    // Enter on the keypad carries KeypadModifier, which is masked away and so counts as plain;
    // Shift+Return keeps its ShiftModifier and is refused.
    const bool plain = (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    return isReturn && plain && resumesOnReturn_ && isVisible() && resume_->isVisible() &&
           resume_->isEnabled() && !takesReturnItself(QApplication::focusWidget());
}

std::function<QCoro::Task<std::optional<std::filesystem::path>>(const SessionSummary &)>
ResumeBarView::localFolderChooser(QPointer<QWidget> window) {
    // The function holds the window weakly, so it can be kept for longer than the window lives.
    return [window](const SessionSummary &session) {
        return FolderChooser::choose(window, ResumeBarPresentation::locateChooserTitle,
                                     ResumeBarPresentation::locatePrompt, false,
                                     ResumeBarPresentation::chooserFolder(session));
    };
}

QCoro::Task<> ResumeBarView::resumeElsewhere(QPointer<ResumeBarView> self, ActionTarget target) {
    auto chosen = co_await FolderChooser::choose(
        self ? self->window() : nullptr, ResumeBarPresentation::resumeHereTitle,
        ResumeBarPresentation::resumeHerePrompt, false,
        ResumeBarPresentation::chooserFolder(target.session));
    // The bar can be destroyed while the chooser is up, which turns self null, and the choice can
    // come back empty. In either case nothing is resumed.
    if (!self || !chosen)
        co_return;
    // The session the button was pressed for, even when the front changed while the chooser was
    // up.
    self->run_.resume(target, std::move(*chosen));
}

} // namespace corvane::ui
