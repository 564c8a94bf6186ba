/*
 * Answers the window's questions about the phone console from two optional services of its
 * context, the console and the welcome state, and takes a null pointer to either as nothing to
 * show.
 */
#include "CorvaneUI/WindowModel/AppModel.h"

#include "CorvaneUI/Phone/PhoneConsole.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/WindowModel/WelcomePane.h"

namespace corvane::ui {

bool AppModel::showsPhoneNotice() const {
    const WelcomeState *welcome = context().welcome;
    // The welcome pane's list note goes first: while it shows, this notice holds back.
    if (!welcome || !welcome->showsPhoneNotice() || welcomePane().showsWelcomeListNote())
        return false;
    const PhoneConsole *phone = context().phone;
    return phone && phone->status().kind == PhoneConsoleStatus::Kind::running;
}

std::optional<std::string> AppModel::phoneNoticeText() const {
    const PhoneConsole *phone = context().phone;
    if (!phone)
        return std::nullopt;
    // showsPhoneNotice() doesn't look at the name, so a view has to handle a missing text on its
    // own.
    const auto name = phone->status().nameInCodeList();
    if (!name)
        return std::nullopt;
    return "Corvane is now in your Claude app as " + *name +
           ". Write \u201clist\u201d to it, on your phone or your computer, to see and resume your "
           "sessions. Settings \u203a Claude App turns it off.";
}

bool AppModel::phoneQuestionWaits() const {
    const PhoneConsole *phone = context().phone;
    return phone && phone->ownQuestion().has_value();
}

void AppModel::dismissPhoneNotice() {
    if (WelcomeState *welcome = context().welcome)
        welcome->dismissPhoneNotice();
}

} // namespace corvane::ui
