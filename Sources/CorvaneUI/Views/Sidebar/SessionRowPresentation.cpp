/*
 * Turns the facts a list holds about one session into the finished texts, symbols, colours and
 * flags of its row. `make` first settles three things: the plain state from the running flags, the
 * shown state, in which a reported status replaces the plain one, and any reason for attention.
 * The helpers then build the mark, the caption and the spoken label from these, so the three
 * agree. Nothing is kept between calls, and the current time comes in as a parameter, so equal
 * inputs at the same moment give the same row.
 */
#include "CorvaneUI/Views/Sidebar/SessionRowPresentation.h"

#include "CorvaneUI/Presentation/LocaleFormat.h"

namespace corvane::ui {

namespace {

using StateKind = SessionState::Kind;
using AttentionKind = AttentionReason::Kind;

// The text on one line: each run of line breaks (LF, CR, U+2028, U+2029) becomes one space. A
// prompt's excerpt keeps the breaks of the prompt, and a line of the row has room for one line.
std::string oneLine(const std::string &text) {
    // Matched as whole byte sequences, since the two Unicode separators take several bytes each in
    // UTF-8; `length` then tells how many bytes to skip.
    static const std::string breaks[] = {"\r", "\n", "\u2028", "\u2029"};
    std::string out;
    out.reserve(text.size());
    bool inBreak = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        for (const std::string &mark : breaks)
            if (text.compare(at, mark.size(), mark) == 0)
                length = mark.size();
        if (length > 0) {
            // For "a\r\nb" the CR writes the space and the LF finds `inBreak` set and writes none,
            // which gives "a b".
            if (!inBreak)
                out += ' ';
            inBreak = true;
            at += length;
            continue;
        }
        inBreak = false;
        out += text[at++];
    }
    return out;
}

// An unexpected exit leaves the switch by `break`, so a kind without a case of its own also ends
// at the red mark and every path returns a value.
RowAttention attentionMark(const AttentionReason &attention) {
    switch (attention.kind()) {
    case AttentionKind::permissionRequested:
        return {"exclamationmark.circle.fill", IndicatorColor::orange, "Needs permission"};
    case AttentionKind::waitingForInput:
        return {"questionmark.circle.fill", IndicatorColor::orange, "Needs an answer"};
    case AttentionKind::exitedUnexpectedly:
        break;
    }
    return {"xmark.circle.fill", IndicatorColor::red, "Exited unexpectedly"};
}

// The row's own idea of the state, from what runs here and elsewhere.
std::optional<SessionState> plainState(const SessionRowInputs &in) {
    // The order matters: an unknown running state wins over `isRunning`, and running here wins
    // over running elsewhere. No value means that nothing is known to run, while a session that
    // runs here without a reported activity counts as running.
    if (in.isRunningStateUnknown)
        return SessionState::unknown();
    if (!in.isRunning)
        return in.isRunningElsewhere ? std::optional(SessionState::runningExternally())
                                     : std::nullopt;
    return in.activity ? in.activity->state : SessionState::running();
}

// The status's reason comes first. The activity's counts only while the session is known to run
// here, so an activity still present in the inputs after the session stopped raises no mark.
std::optional<AttentionReason> attentionOf(const SessionRowInputs &in) {
    if (in.status && in.status->attention)
        return in.status->attention;
    if (in.isRunning && !in.isRunningStateUnknown && in.activity && in.activity->attention)
        return in.activity->attention;
    return std::nullopt;
}

// Tells which states get a mark at full strength. Unknown is not among them; `stateMark` lets it
// through separately.
bool isLive(const std::optional<SessionState> &state) {
    if (!state)
        return false;
    switch (state->kind()) {
    case StateKind::runningExternally:
    case StateKind::idle:
    case StateKind::waitingForPermission:
    case StateKind::waitingForInput:
    case StateKind::running:
        return true;
    default:
        return false;
    }
}

// Follows the order of `plainState`, but a session that runs here without a reported activity has
// no label. Its row then shows no caption from here, and `accessibleState` falls back to the label
// of the plain state.
std::optional<std::string> plainLabel(const SessionRowInputs &in) {
    if (in.isRunningStateUnknown)
        return "Whether this session is running is unknown until " +
               (in.machine ? in.machine->name : std::string("its computer")) + " answers.";
    if (in.isRunning)
        return in.activity ? std::optional(presentation::label(*in.activity)) : std::nullopt;
    if (in.isRunningElsewhere) {
        if (in.machine)
            return "Running on " + in.machine->name + " outside Corvane";
        return presentation::label(SessionState::runningExternally());
    }
    return std::nullopt;
}

std::optional<std::string> statusLabel(const SessionRowInputs &in) {
    return in.status ? presentation::qualifiedLabel(*in.status) : std::nullopt;
}

// The first source with something to say wins: attention, status, activity, plain label, and last
// the plain state's own label. Only the activity's text can gain ", unread", and only when it
// waits for input without asking for attention.
std::optional<std::string> accessibleState(const SessionRowInputs &in,
                                           const std::optional<AttentionReason> &attention,
                                           const std::optional<SessionState> &plain) {
    if (attention)
        return attentionMark(*attention).text;
    if (auto label = statusLabel(in))
        return label;
    if (in.isRunning && !in.isRunningStateUnknown && in.activity) {
        std::string text = presentation::label(*in.activity);
        if (!in.activity->attention && in.activity->state.kind() == StateKind::waitingForInput &&
            in.hasUnreadTurn)
            text += ", unread";
        return text;
    }
    if (auto label = plainLabel(in))
        return label;
    return plain ? presentation::label(*plain) : std::nullopt;
}

// Colour and symbol are chosen apart: a read turn changes the symbol and makes the mark a ring but
// keeps the state's colour. A session with no state and no attention gets a secondary "circle" at
// opacity 0.25, a live or unknown one 1.0.
RowStateMark stateMark(const SessionRowInputs &in, const std::optional<SessionState> &shown,
                       const std::optional<AttentionReason> &attention, bool isRead,
                       bool isUnknown) {
    RowStateMark mark;
    if (attention)
        mark.color = attentionMark(*attention).color;
    else
        mark.color = shown ? presentation::indicatorColor(*shown) : IndicatorColor::secondary;
    if (isRead)
        mark.symbol = "ellipsis.circle";
    else if (attention)
        mark.symbol = attentionMark(*attention).symbol;
    else
        mark.symbol = shown ? presentation::indicatorSymbol(*shown) : "circle";
    mark.drawsSymbol = in.differentiateWithoutColor;
    mark.isRing = isRead || isUnknown;
    mark.opacity = isLive(shown) || isUnknown ? 1.0 : 0.25;
    return mark;
}

std::string join(const std::vector<std::string> &parts, const std::string &separator) {
    std::string joined;
    for (const std::string &part : parts) {
        if (!joined.empty())
            joined += separator;
        joined += part;
    }
    return joined;
}

// The row's time says nothing of what it counts; its help does.
std::string lastActiveHelp(const std::string &timeText) {
    // Compares the finished text, so "now" and "Yesterday" must match letter for letter what the
    // time formatters return. Other texts are appended as they are: "5 min. ago" gives "Last
    // active 5 min. ago".
    if (timeText == "now")
        return "Active now";
    return "Last active " + (timeText == "Yesterday" ? std::string("yesterday") : timeText);
}

} // namespace

SessionRowPresentation SessionRowPresentation::make(const SessionRowInputs &in, Date now) {
    const SessionSummary &session = in.session;
    const std::optional<SessionState> plain = plainState(in);
    const std::optional<SessionState> shown = in.status ? std::optional(in.status->state) : plain;
    const std::optional<AttentionReason> attention = attentionOf(in);
    // Waiting for input with the last turn already seen. A status or a reason for attention rules
    // it out, so `stateMark` never has to choose between a read mark and an attention symbol.
    const bool isRead = !in.status && in.isRunning && !in.isRunningStateUnknown && in.activity &&
                        !in.activity->attention &&
                        in.activity->state.kind() == StateKind::waitingForInput &&
                        !in.hasUnreadTurn;
    const bool isUnknown = !in.status && plain && plain->kind() == StateKind::unknown;

    SessionRowPresentation row;
    row.mark = stateMark(in, shown, attention, isRead, isUnknown);
    row.title = session.displayName();
    row.titleIsBold = session.isPinned();
    row.badges = presentation::badges(session);
    row.projectNames = join(in.projectNames, ", ");
    // Attention is told in words once: here without a caption, else in the caption below.
    if (!in.showsStateCaption && attention)
        row.titleAttention = attentionMark(*attention);
    if (in.machine) {
        row.machine = in.machine;
        if (!in.isListRow)
            row.machineHelp = in.machine->tooltip;
    }
    row.timeText = in.showsDate ? SessionDate::string(session.lastActivityAt(), now)
                                : RelativeTime::string(session.lastActivityAt(), now);
    row.timeHelp = lastActiveHelp(row.timeText);

    row.provider = session.provider();
    if (in.showsProject && session.project())
        row.projectName = session.project()->displayName();
    if (session.segmentCount() >= 2)
        row.segments = std::to_string(session.segmentCount()) + " segments";
    // A search snippet replaces the session's own preview. Only this drawn text is put on one
    // line; `accessibilityValue` below takes the same source with its line breaks kept.
    row.preview = in.snippet ? in.snippet : presentation::previewText(session);
    if (row.preview)
        row.preview = oneLine(*row.preview);

    // Same precedence as the spoken state: attention, then status, then plain label. If none has a
    // text, the row has no caption even though one was asked for.
    if (in.showsStateCaption) {
        if (attention) {
            const RowAttention mark = attentionMark(*attention);
            row.caption = RowCaption{mark.text, mark.symbol, mark.color};
        } else if (auto label = statusLabel(in)) {
            row.caption = RowCaption{*label, std::nullopt, IndicatorColor::secondary};
        } else if (auto label = plainLabel(in)) {
            row.caption = RowCaption{*label, std::nullopt, IndicatorColor::secondary};
        }
    }

    row.help = in.help ? *in.help : presentation::rowHelp(session);
    // The order of the parts is the order in which they are read out: title, provider, state,
    // project, user projects, computer, badges, time. Parts without a value are left out, so no
    // empty gap stands between commas.
    std::vector<std::string> parts{session.displayName(),
                                   std::string(displayName(session.provider()))};
    if (auto state = accessibleState(in, attention, plain))
        parts.push_back(*state);
    if (in.showsProject && session.project())
        parts.push_back(session.project()->displayName());
    if (!in.projectNames.empty())
        parts.push_back("in " + LocaleFormat::joinedList(in.projectNames));
    if (in.machine)
        parts.push_back("on " + in.machine->name);
    for (const std::string &badge : row.badges)
        parts.push_back(badge);
    parts.push_back(row.timeText);
    row.accessibilityLabel = join(parts, ", ");
    row.accessibilityValue =
        in.snippet ? *in.snippet : presentation::previewText(session).value_or("");
    row.isButton = !in.isListRow;
    row.isListRow = in.isListRow;
    // A list row leaves selection and margins to its list; other rows bring 8 of padding and fill
    // their own selection.
    row.horizontalPadding = in.isListRow ? 0 : 8;
    row.fillsSelection = in.isSelected && !in.isListRow;
    return row;
}

} // namespace corvane::ui
