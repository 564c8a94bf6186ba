/*
 * Turns the window's cards into presentations for the grid view and carries the grid's gestures
 * back to the window. Each presentation holds a key, and a chosen card comes back as that key, to
 * be looked up among the open sessions. A render that finds the grid hidden only marks the binding
 * idle; the next Show event then binds it anew, starts the reader and may take the focus. The
 * model's facets are held weakly, so each use checks that they still live.
 */
#include "CorvaneUI/Views/Overview/OverviewBinding.h"
#include "CorvaneUI/Kit/ThemeColors.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Views/Overview/OverviewGridLayout.h"
#include "CorvaneUI/Views/Overview/OverviewGridView.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"

#include "model/WallClock.h"

#include <QEvent>

namespace corvane::ui {

namespace {

using CardKind = OverviewCard::State::Kind;

// A reported state must carry its activity, which is read here without a check. An ended one is
// red only when the exit was unexpected.
IndicatorColor stateColor(const OverviewCard::State &state) {
    switch (state.kind) {
    case CardKind::reported:
        return presentation::indicatorColor(*state.activity);
    case CardKind::ended:
        return state.isUnexpectedExit() ? IndicatorColor::red : IndicatorColor::secondary;
    default:
        return IndicatorColor::secondary;
    }
}

// Leaves the symbol unset when nothing asks for attention. The card view takes a set symbol as the
// sign to draw a thicker, coloured outline too. The kind is tested first because only a reported
// state is taken to have an activity.
void setAttention(OverviewCardPresentation &shown, const OverviewCard::State &state) {
    if (state.kind != CardKind::reported || !state.activity->attention)
        return;
    using Attention = AttentionReason::Kind;
    switch (state.activity->attention->kind()) {
    case Attention::permissionRequested:
        shown.attentionSymbol = "exclamationmark.circle.fill";
        shown.attentionColor = IndicatorColor::orange;
        break;
    case Attention::waitingForInput:
        shown.attentionSymbol = "questionmark.circle.fill";
        shown.attentionColor = IndicatorColor::orange;
        break;
    case Attention::exitedUnexpectedly:
        shown.attentionSymbol = "xmark.circle.fill";
        shown.attentionColor = IndicatorColor::red;
        break;
    }
}

// Reads the folder, prompt and reply from the presentation, so these must be filled in before the
// call. A session "Fix" in folder "app", shown in another window, reads "Fix, app, ", the state's
// spoken label, then ", in another window".
std::string accessibilityLabel(const OverviewCard &card, const OverviewCardPresentation &shown) {
    std::string label =
        card.session.displayName() + ", " + shown.folder + ", " + card.state.spokenLabel();
    if (card.isReturn)
        label += ", this window's session";
    if (card.isElsewhere)
        label += ", in another window";
    if (shown.prompt)
        label += ", You: " + *shown.prompt;
    if (shown.reply)
        label += ", Agent: " + *shown.reply;
    return label;
}

} // namespace

OverviewCardPresentation
OverviewBinding::presentation(const OverviewCard &card, OverviewCardSize size, Date now,
                              const std::function<std::string(const MachineID &)> &copyWords) {
    const SessionSummary &session = card.session;
    OverviewCardPresentation shown;
    shown.key = card.id().rawValue();
    shown.folder = session.project() ? session.project()->displayName() : "No folder";
    shown.title = session.displayName();
    shown.provider = session.provider();
    shown.dot = LiveDot::make({card.state.isRunning(), card.state.activity,
                               card.state.hasUnreadTurn(), card.state.kind == CardKind::unknown});
    setAttention(shown, card.state);
    shown.machine = card.machine;
    shown.isElsewhere = card.isElsewhere;
    // An archived session shows no pin even while it is still pinned.
    shown.isPinned = session.isPinned() && !session.isArchived();
    shown.isReturn = card.isReturn;
    shown.theme = card.theme;
    shown.prompt = card.prompt();
    const OverviewExcerpt *excerpt = card.excerpt();
    // The end of the reply is kept, not its start, and the card view likewise keeps the end in
    // sight when it lacks room.
    if (excerpt && excerpt->reply)
        shown.reply =
            OverviewExcerpt::tail(*excerpt->reply, OverviewGridLayout::replyCharacters(size));
    // A transcript still to be copied comes before the empty conversation: its excerpt may be
    // missing only because the copy is. Without a copyWords function the second test decides. An
    // excerpt that is empty while the index knows a prompt gets no placeholder, as the prompt has
    // something to show.
    if (card.content && card.content->pendingMachine() && copyWords)
        shown.placeholder = copyWords(*card.content->pendingMachine());
    else if (excerpt && excerpt->isEmpty() && !card.indexPrompt)
        shown.placeholder = "No conversation yet.";
    shown.stateWord = card.state.label();
    shown.stateColor = stateColor(card.state);
    if (excerpt && excerpt->saidAt())
        shown.saidAt = SessionDate::string(*excerpt->saidAt(), now);
    shown.background = colorOf(card.appearance.background);
    shown.foreground = colorOf(card.appearance.foreground);
    shown.accessibilityLabel = accessibilityLabel(card, shown);
    return shown;
}

// The view becomes this object's parent and so deletes it, which is why view_ can be a plain
// reference.
OverviewBinding::OverviewBinding(const Facets &facets, const Services &services,
                                 WindowActions window, OverviewGridView &view)
    : QObject(&view), services_(services), layout_(&facets.layout), overview_(&facets.overview),
      window_(std::move(window)), view_(view) {
    wire();
    view_.installEventFilter(this);
    // Covers a grid that is already on screen when the overview is asked for; one still hidden
    // takes the focus in its Show event.
    connect(overview_, &WindowOverview::overviewAskedChanged, this, [this] {
        if (overview_ && overview_->overviewAsked() && view_.isVisible())
            view_.setFocus(Qt::OtherFocusReason);
    });
    LiveUpdate::bind(this, [this] { render(); });
}

// Ends a reading still under way. When the view deletes this object as its child, the view's own
// class is already destroyed, so nothing here may touch view_.
OverviewBinding::~OverviewBinding() {
    setReading(false);
}

OverviewGridView *OverviewBinding::makeView(const Facets &facets, const Services &services,
                                            WindowActions window) {
    auto *view = new OverviewGridView;
    // The pointer is not kept because the view owns the binding.
    new OverviewBinding(facets, services, std::move(window), *view);
    return view;
}

bool OverviewBinding::facetsLive() const {
    return layout_ && overview_;
}

void OverviewBinding::render() {
    if (!facetsLive())
        return;
    // Every window keeps a grid: one out of sight follows nothing, or each run's report would
    // present and lay out every card of every window. It is drawn anew as it shows.
    if (!view_.isVisible()) {
        // Tells the next Show event that it has to bind again.
        isIdle_ = true;
        return;
    }
    const OverviewCardSize size = layout_->overviewCardSize();
    const Date now = services_.clock ? services_.clock->now() : Date{};
    // The lambda holds a weak pointer of its own and tests it at each call; a machine without
    // words gives an empty string.
    QPointer<WindowOverview> overview = overview_;
    auto copyWords = [overview](const MachineID &machine) {
        auto words = overview ? overview->copyWords(machine) : std::nullopt;
        return words ? words->text : std::string();
    };
    std::vector<OverviewCardPresentation> shown;
    for (const OverviewCard &card : window_.cards())
        shown.push_back(presentation(card, size, now, copyWords));
    view_.present(shown, size);
}

void OverviewBinding::wire() {
    // The session is looked up at the moment of the choice, so a card whose session is no longer
    // open does nothing. The loop ends at the match, and the list is not read again after the
    // window's open action.
    view_.onOpen = [this](const std::string &key) {
        if (!facetsLive() || !services_.openSessions)
            return;
        for (const SessionSummary &session : services_.openSessions->sessions())
            if (session.key().rawValue() == key) {
                window_.open(session);
                return;
            }
    };
    view_.onSetSize = [this](OverviewCardSize size) {
        if (layout_)
            layout_->setOverviewCardSize(size);
    };
    view_.onLeave = [this] {
        if (overview_ && overview_->canLeaveOverview())
            overview_->leaveOverview();
    };
}

// The base class answers false, so the view still handles the events watched here.
bool OverviewBinding::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &view_) {
        if (event->type() == QEvent::Show) {
            // Qt marks a widget visible before it sends Show, so a render from here on passes the
            // visibility check. Clearing the flag in the same step keeps a second Show from
            // binding twice.
            if (std::exchange(isIdle_, false))
                LiveUpdate::bind(this, [this] { render(); });
            setReading(true);
            view_.shown();
            // Asked for, the overview takes the keyboard: its arrows choose, Escape leaves.
            if (overview_ && overview_->overviewAsked())
                view_.setFocus(Qt::OtherFocusReason);
        } else if (event->type() == QEvent::Hide) {
            setReading(false);
        }
    }
    return QObject::eventFilter(watched, event);
}

// Passes on changes only, so two Show events in a row start the reader once. With the facets gone
// it returns before touching reading_, and the window is not called.
void OverviewBinding::setReading(bool reading) {
    if (reading == reading_ || !facetsLive())
        return;
    reading_ = reading;
    window_.read(reading);
}

} // namespace corvane::ui
