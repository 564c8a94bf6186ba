#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"

#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QObject;

namespace corvane::ui {

class TabClosing;
class WindowQuestions;

// The confirmation before a session's process is stopped: asked over the window whenever the
// window's questions hold a session to stop (the Stop Process item, a tab's stop button), once
// what it says is known (where the conversation goes, what the remote shells run), answered back
// to the tab closing, which the question is cleared after either way.
namespace StopSessionQuestion {

// Shows a question over the window; answers the chosen button's index, or nothing.
using Ask = std::function<QCoro::Task<std::optional<int>>(AlertSpec)>;

// The window's parts the question reads and is answered to: the way to ask (none: nothing is
// asked), the session's texts, the question itself and the closing that waits for the answer.
struct Facets {
    Ask ask;
    SessionTexts::Sources texts;
    WindowQuestions &questions;
    TabClosing &tabClosing;
};

// "Stop <name>?" (with " on <computer>" for a session of another computer), the closing's stop
// text, and the buttons "Stop Process" (destructive) and "Cancel", which Return presses.
AlertSpec spec(const SessionTexts::Sources &texts, const TabClosing &tabClosing,
               const SessionSummary &session);

// Asks while `owner` lives and the window's facets do.
void present(QObject &owner, const Facets &facets);

} // namespace StopSessionQuestion

} // namespace corvane::ui
