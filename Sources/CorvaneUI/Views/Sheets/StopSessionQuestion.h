#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"

#include "model/SessionSummary.h"

class QObject;

namespace corvane::ui {

class AppModel;

// The confirmation before a session's process is stopped: asked over the window whenever the
// window model holds a session to stop (the Stop Process item, a tab's stop button), answered
// back to the model, which clears the question either way.
namespace StopSessionQuestion {

// "Stop <name>?" (with " on <computer>" for a session of another computer), the model's stop
// text, and the buttons "Stop Process" and "Cancel".
AlertSpec spec(AppModel &app, const SessionSummary &session);

// Asks while `owner` lives.
void present(QObject &owner, AppModel &app);

} // namespace StopSessionQuestion

} // namespace corvane::ui
