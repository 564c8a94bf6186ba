#include "CorvaneUI/Views/Workspace/SessionStandInView.h"
#include "CorvaneUI/Kit/ThemeColors.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Kit/SpinnerDrawing.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"
#include "CorvaneUI/Views/Common/KeyboardKeeper.h"
#include "CorvaneUI/Views/Common/ScrollFollowing.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/Views/Workspace/QueuedPromptsView.h"
#include "CorvaneUI/Views/Workspace/RemoteOverlayView.h"
#include "CorvaneUI/Views/Workspace/ResumeBarView.h"
#include "CorvaneUI/Views/Workspace/SegmentDivider.h"
#include "CorvaneUI/Views/Workspace/SessionPreviewPresentation.h"
#include "CorvaneUI/Views/Workspace/TurnView.h"
#include "CorvaneUI/WindowModel/RunController.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"
#include "CorvaneUI/WindowModel/WindowPreview.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

namespace {

// The notice over the transcript, its spinner and its text side by side, is at most this wide.
constexpr int noticeWidth = 420;
constexpr int noticeSpacing = 6;

void setColors(QWidget *widget, const QColor &ground, const QColor &ink) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ground);
    palette.setColor(QPalette::WindowText, ink);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The inks of the two roles: the person's turns stand out from the agent's.
struct TurnInks {
    QColor user;
    QColor assistant;
    // The plain foreground: under the person's turns at 7.5 %, and the dividers' ink.
    QColor foreground;
};

TurnInks turnInks(const std::optional<TerminalAppearance> &appearance, const QPalette &palette) {
    if (appearance)
        return {colorOf(appearance->emphasisedForeground()), colorOf(appearance->foreground),
                colorOf(appearance->foreground)};
    const QColor primary = palette.color(QPalette::Text);
    return {primary, Colors::secondaryText(palette), primary};
}

// The notice's text, on the one line it needs while that fits the notice, wrapped past it. A
// word-wrapped label asks for far less than a line, and its text would wrap in the middle of a
// wide pane.
class NoticeLabel final : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override {
        const QMargins margins = contentsMargins();
        const int line =
            fontMetrics().boundingRect(text()).width() + margins.left() + margins.right() + 1;
        return {std::min(line, maximumWidth()), QLabel::sizeHint().height()};
    }
};

} // namespace

SessionStandInView::SessionStandInView(const Facets &facets, QWidget *parent)
    : QWidget(parent), facets_(facets), pages_(new QStackedLayout(this)), starting_(new QWidget),
      startingMark_(new QLabel), startingSpinner_(new BusySpinner), startingText_(new QLabel),
      preview_(new QWidget), transcript_(new QScrollArea), turns_(new QWidget),
      turnsLayout_(new QVBoxLayout(turns_)), notice_(new QWidget), noticeSpinner_(new BusySpinner),
      overlay_(new NoticeLabel), queued_(new QueuedPromptsView),
      resumeBar_(new ResumeBarView(facets.run, facets.machines, facets.runningTabs)),
      remote_(new RemoteOverlayView(facets.texts, facets.run, false)), tick_(new QTimer(this)) {
    // Whether a connected computer kept us waiting too long is a matter of time alone.
    tick_->setInterval(5000);
    connect(tick_, &QTimer::timeout, this, [this] { render(); });
    auto *startingLayout = new QVBoxLayout(starting_);
    startingLayout->setSpacing(10);
    startingLayout->addStretch(1);
    startingLayout->addWidget(startingMark_, 0, Qt::AlignHCenter);
    startingLayout->addWidget(startingSpinner_, 0, Qt::AlignHCenter);
    startingLayout->addWidget(startingText_, 0, Qt::AlignHCenter);
    startingLayout->addStretch(1);

    turnsLayout_->setContentsMargins(8, 16, 8, 14);
    turnsLayout_->setSpacing(0);
    turnsLayout_->addStretch(1);
    transcript_->setWidget(turns_);
    transcript_->setWidgetResizable(true);
    ScrollFollowing::attach(*transcript_);
    transcript_->setFrameShape(QFrame::NoFrame);
    auto *noticeLayout = new QHBoxLayout(notice_);
    noticeLayout->setContentsMargins(24, 0, 24, 0);
    noticeLayout->setSpacing(noticeSpacing);
    noticeLayout->addStretch(1);
    noticeLayout->addWidget(noticeSpinner_, 0, Qt::AlignVCenter);
    noticeLayout->addWidget(overlay_);
    noticeLayout->addStretch(1);
    overlay_->setAlignment(Qt::AlignCenter);
    overlay_->setWordWrap(true);
    overlay_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The notice lies over the transcript, in its middle, whether or not the transcript holds
    // turns; the wheel and the pointer reach the transcript through it.
    auto *transcriptArea = new QWidget;
    auto *over = new QGridLayout(transcriptArea);
    over->setContentsMargins(0, 0, 0, 0);
    over->addWidget(transcript_, 0, 0);
    over->addWidget(notice_, 0, 0);
    notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice_->raise();
    auto *previewLayout = new QVBoxLayout(preview_);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(0);
    previewLayout->addWidget(transcriptArea, 1);
    previewLayout->addWidget(queued_);
    previewLayout->addWidget(resumeBar_);

    pages_->addWidget(starting_);
    pages_->addWidget(preview_);
    pages_->addWidget(remote_);
    // The keyboard stays in the window when what holds it goes: the stand-in, or the transcript
    // as a notice takes its place.
    KeyboardKeeper::keep(*this);
    KeyboardKeeper::keep(*transcript_, [this] { return preview_; });
    preview_->installEventFilter(this);
}

QWidget *SessionStandInView::keyboardView() const {
    if (pages_->currentWidget() != preview_)
        return nullptr;
    return transcript_->isHidden() ? preview_ : static_cast<QWidget *>(transcript_);
}

bool SessionStandInView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == preview_ && event->type() == QEvent::Show && onPreviewShown)
        onPreviewShown();
    return QWidget::eventFilter(watched, event);
}

void SessionStandInView::setSession(std::optional<SessionSummary> session) {
    if (session == session_)
        return;
    session_ = std::move(session);
    live_.rebind(this, [this] { render(); });
}

bool SessionStandInView::showsRemoteOverlay() const {
    return pages_->currentWidget() == remote_;
}

bool SessionStandInView::showsStarting() const {
    return pages_->currentWidget() == starting_;
}

std::vector<QLabel *> SessionStandInView::turnLabels() const {
    std::vector<QLabel *> labels;
    for (int i = 0; i < turnsLayout_->count(); ++i)
        if (auto *turn = dynamic_cast<TurnView *>(turnsLayout_->itemAt(i)->widget()))
            labels.push_back(turn->text());
    return labels;
}

std::vector<SegmentDivider *> SessionStandInView::dividers() const {
    std::vector<SegmentDivider *> shown;
    for (int i = 0; i < turnsLayout_->count(); ++i)
        if (auto *divider = dynamic_cast<SegmentDivider *>(turnsLayout_->itemAt(i)->widget()))
            shown.push_back(divider);
    return shown;
}

void SessionStandInView::render() {
    if (!session_) {
        resumeBar_->setSession(std::nullopt);
        tick_->stop();
        return;
    }
    if (const auto overlay = SessionTexts::remoteOverlay(facets_.texts, *session_, std::nullopt)) {
        remote_->present(*session_, *overlay);
        resumeBar_->setSession(std::nullopt);
        pages_->setCurrentWidget(remote_);
        if (!tick_->isActive())
            tick_->start();
        return;
    }
    tick_->stop();
    const RunController &run = facets_.run;
    const bool isRestarting = run.isRestarting();
    if (isRestarting || run.isResumeRequested())
        renderStarting(*session_, isRestarting);
    else
        renderPreview(*session_);
}

void SessionStandInView::renderStarting(const SessionSummary &session, bool isRestarting) {
    QColor ground = palette().color(QPalette::Base);
    QColor ink = palette().color(QPalette::Text);
    if (const auto appearance = facets_.run.appearance()) {
        ground = colorOf(appearance->background);
        ink = colorOf(appearance->foreground);
    }
    setColors(starting_, ground, ink);
    startingMark_->setPixmap(Icons::agentMark(session.provider()).pixmap(28, 28));
    startingText_->setText(
        toQString(SessionPreviewPresentation::startingText(isRestarting, session.provider())));
    starting_->setAccessibleName(
        toQString(SessionPreviewPresentation::startingLabel(isRestarting, facets_.run.title())));
    startingSpinner_->setAccessibleName(startingText_->text());
    resumeBar_->setSession(std::nullopt);
    pages_->setCurrentWidget(starting_);
}

void SessionStandInView::renderPreview(const SessionSummary &session) {
    const WindowPreview &preview = facets_.preview;
    QColor ground = palette().color(QPalette::Base);
    QColor ink = palette().color(QPalette::Text);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const std::optional<TerminalAppearance> appearance = facets_.run.appearance();
    if (appearance) {
        ground = colorOf(appearance->background);
        ink = colorOf(appearance->foreground);
        font = appearance->font;
    }
    setColors(preview_, ground, ink);
    const TurnInks inks = turnInks(appearance, palette());

    while (turnsLayout_->count() > 1) {
        QLayoutItem *item = turnsLayout_->takeAt(1);
        delete item->widget();
        delete item;
    }
    const auto rows = SessionPreviewPresentation::rows(preview.preview());
    for (const auto &row : rows) {
        if (row.hasDivider) {
            turnsLayout_->addSpacing(28);
            turnsLayout_->addWidget(new SegmentDivider(
                SessionPreviewPresentation::dividerLabel(row.turn.timestamp), inks.foreground));
            turnsLayout_->addSpacing(20);
        } else if (row.topPadding > 0) {
            turnsLayout_->addSpacing(row.topPadding);
        }
        const bool isUser = row.turn.role == ConversationTurn::Role::user;
        turnsLayout_->addWidget(
            new TurnView(row, {font, isUser ? inks.user : inks.assistant, inks.foreground}));
    }
    // A new session starts at its newest turn.
    if (shownTranscript_ != session.key()) {
        shownTranscript_ = session.key();
        // Followed to the end while its turns lay themselves out, so that the newest one is
        // not left half out of view above the resume bar.
        ScrollFollowing::follow(*transcript_);
    }
    renderNotice(!rows.empty());

    queued_->present(preview.queuedPrompts(), ink);
    resumeBar_->setSession(session);
    pages_->setCurrentWidget(preview_);
}

// While a computer's copy of the transcript is awaited its words lie over the transcript,
// turning only while the copy is under way; else the notice says when there is nothing to show.
void SessionStandInView::renderNotice(bool hasTurns) {
    const WindowPreview &preview = facets_.preview;
    const auto copy = facets_.overview.copyWords(preview.previewAwaitingCopy());
    const auto text =
        copy ? std::optional(copy->text)
             : SessionPreviewPresentation::overlayText(hasTurns, preview.isLoadingPreview());
    const bool isCopying = copy && copy->isCopying;
    overlay_->setText(toQString(text.value_or("")));
    overlay_->setMaximumWidth(noticeWidth - (isCopying ? SpinnerDrawing::side + noticeSpacing : 0));
    noticeSpinner_->setVisible(isCopying);
    noticeSpinner_->setAccessibleName(isCopying ? overlay_->text() : QString());
    notice_->setVisible(text.has_value());
}

} // namespace corvane::ui
