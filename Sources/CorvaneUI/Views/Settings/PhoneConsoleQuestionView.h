#pragma once

#include "CorvaneCore/Console/StartupQuestionScreen.h"

class QWidget;

namespace corvane::ui {

class PhoneConsole;

// The Claude App tab's row for the console's own start-up question, the one place it is
// answered: a button per choice, or a checkbox per box (ticked as the screen shows them) with
// the confirming button and "Reject All". Made anew for every different menu, so unconfirmed
// ticks go with the menu they were made on. Each answer goes to the console, which drops the
// question at once and presses the answer in the background.
namespace PhoneConsoleQuestionView {

QWidget *make(PhoneConsole &phone, const core::StartupMenu &menu, QWidget *parent);

} // namespace PhoneConsoleQuestionView

} // namespace corvane::ui
