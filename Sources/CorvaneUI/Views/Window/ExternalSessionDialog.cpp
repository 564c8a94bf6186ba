/*
 * Turns the window model's two resume prompts into message boxes and the clicked buttons back into
 * model calls. sync() compares each prompt with the copy its box was made from, and opens,
 * replaces or closes the box to match. A finished box yields the index of the clicked button,
 * which answerExternal() or answerMachine() looks up in that copy's actions. Each handler compares
 * its box with the current pointer, so the pointers are cleared before a box is closed by code or
 * its answer is carried out.
 */
#include "CorvaneUI/Views/Window/ExternalSessionDialog.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"

#include <QMessageBox>
#include <QPushButton>

namespace corvane::ui {

using core::ExternalSessionPrompt;
using core::UnansweredMachinePrompt;

namespace {

using Button = ExternalSessionDialog::Button;
using ActionKind = ExternalSessionPrompt::Action::Kind;

Button::Role roleOf(ActionKind kind) {
    switch (kind) {
    case ActionKind::stopAndResume:
        return Button::Role::destructive;
    case ActionKind::cancel:
        return Button::Role::cancel;
    case ActionKind::openHere:
    case ActionKind::openOnWeb:
    case ActionKind::resumeAfterCodex:
    case ActionKind::startSecondAgent:
        break;
    }
    return Button::Role::plain;
}

std::string idOf(UnansweredMachinePrompt::Action action) {
    return action == UnansweredMachinePrompt::Action::tryAgain ? "tryAgain" : "cancel";
}

// Whether a box on screen still shows this prompt; a new prompt with other words or choices
// replaces it.
bool showsSame(const std::optional<ExternalSessionPrompt> &shown,
               const ExternalSessionPrompt &prompt) {
    // A prompt with the same id but another action list counts as different, so a click is not
    // looked up in an older list than the model's.
    return shown && shown->id() == prompt.id() && shown->actions == prompt.actions &&
           shown->title() == prompt.title() &&
           ExternalSessionDialog::message(*shown) == ExternalSessionDialog::message(prompt);
}

bool showsSame(const std::optional<UnansweredMachinePrompt> &shown,
               const UnansweredMachinePrompt &prompt) {
    return shown && shown->id() == prompt.id() && shown->machineName == prompt.machineName &&
           shown->reason == prompt.reason && shown->answeredInPart == prompt.answeredInPart;
}

QMessageBox::ButtonRole qtRole(Button::Role role) {
    switch (role) {
    case Button::Role::destructive:
        return QMessageBox::DestructiveRole;
    case Button::Role::cancel:
        return QMessageBox::RejectRole;
    case Button::Role::plain:
        break;
    }
    return QMessageBox::ActionRole;
}

} // namespace

std::string ExternalSessionDialog::message(const ExternalSessionPrompt &prompt) {
    std::string text = prompt.message();
    // With message "A" and reason "B" the text is "A", a blank line, then "B"; with an empty
    // message it is "B" alone, without leading blank lines.
    if (const auto withheld = prompt.stopWithheldReason()) {
        if (!text.empty())
            text += "\n\n";
        text += *withheld;
    }
    return text;
}

ExternalSessionDialog::Presentation
ExternalSessionDialog::present(const std::optional<ExternalSessionPrompt> &prompt) {
    if (!prompt)
        return {};
    Presentation presentation{prompt->title(), message(*prompt), {}};
    // Buttons keep the order of `actions`: the answer comes back as an index into that list.
    for (const ExternalSessionPrompt::Action &action : prompt->actions)
        presentation.buttons.push_back({action.id(), action.title(), roleOf(action.kind)});
    return presentation;
}

ExternalSessionDialog::Presentation
ExternalSessionDialog::present(const std::optional<UnansweredMachinePrompt> &prompt) {
    if (!prompt)
        return {};
    Presentation presentation{prompt->title(), prompt->message(), {}};
    for (const UnansweredMachinePrompt::Action action : prompt->actions())
        presentation.buttons.push_back({idOf(action), UnansweredMachinePrompt::title(action),
                                        action == UnansweredMachinePrompt::Action::cancel
                                            ? Button::Role::cancel
                                            : Button::Role::plain});
    return presentation;
}

ExternalSessionDialogs::ExternalSessionDialogs(QWidget *window, SessionResuming &resuming,
                                               std::function<void(const std::string &)> openLink)
    : QObject(window), window_(window), resuming_(resuming), openLink_(std::move(openLink)) {
    SessionResuming *prompts = &resuming;
    // The setters ignore the value: presenceBinding() calls them only to clear it, so they go
    // straight to the model's dismissal.
    externalShown_ = presenceBinding<ExternalSessionPrompt>(
        [prompts] { return prompts->externalPrompt(); },
        [prompts](std::optional<ExternalSessionPrompt>) { prompts->dismissExternalPrompt(); });
    machineShown_ = presenceBinding<UnansweredMachinePrompt>(
        [prompts] { return prompts->unansweredMachinePrompt(); },
        [prompts](std::optional<UnansweredMachinePrompt>) {
            prompts->dismissUnansweredMachinePrompt();
        });
    // Bound after both bindings are made, since sync() calls their getters and an empty
    // std::function throws when called.
    LiveUpdate::bind(this, [this] { sync(); });
}

// The boxes are children of the window, not of this object, so they could outlive it if not closed
// here. The prompts stay set: closing this way answers nothing.
ExternalSessionDialogs::~ExternalSessionDialogs() {
    close(externalBox_);
    close(machineBox_);
}

void ExternalSessionDialogs::sync() {
    SessionResuming &resuming = resuming_;
    const auto external = resuming.externalPrompt();
    // A true get() also means `external` holds a value, as both read externalPrompt(); the
    // dereference below relies on it.
    if (!externalShown_.get()) {
        close(externalBox_);
        shownExternal_.reset();
    } else if (!externalBox_ || !showsSame(shownExternal_, *external)) {
        close(externalBox_);
        shownExternal_ = external;
        externalBox_ = open(ExternalSessionDialog::present(external));
        QMessageBox *box = externalBox_;
        connect(box, &QMessageBox::finished, this, [this, box] {
            if (box != externalBox_)
                return; // replaced or closed by the model
            std::optional<int> chosen;
            // Buttons were added in the prompt's order; the clicked one names the action.
            const auto ids = box->property("ids").toStringList();
            // Without a clicked button `chosen` stays empty; a name not in the list gives -1.
            // answerExternal() treats both as a cancel.
            if (QAbstractButton *clicked = box->clickedButton())
                chosen = static_cast<int>(ids.indexOf(clicked->objectName()));
            // Cleared before the answer: the model call may set off sync(), which must not take
            // this finished box for one still on screen.
            externalBox_ = nullptr;
            box->deleteLater();
            answerExternal(chosen);
        });
    }

    // Handled independently of the question above: both boxes can be open at once, each with its
    // own pointer and copy.
    const auto machine = resuming.unansweredMachinePrompt();
    if (!machineShown_.get()) {
        close(machineBox_);
        shownMachine_.reset();
    } else if (!machineBox_ || !showsSame(shownMachine_, *machine)) {
        close(machineBox_);
        shownMachine_ = machine;
        machineBox_ = open(ExternalSessionDialog::present(machine));
        QMessageBox *box = machineBox_;
        connect(box, &QMessageBox::finished, this, [this, box] {
            if (box != machineBox_)
                return;
            std::optional<int> chosen;
            const auto ids = box->property("ids").toStringList();
            if (QAbstractButton *clicked = box->clickedButton())
                chosen = static_cast<int>(ids.indexOf(clicked->objectName()));
            machineBox_ = nullptr;
            box->deleteLater();
            answerMachine(chosen);
        });
    }
}

QMessageBox *ExternalSessionDialogs::open(const ExternalSessionDialog::Presentation &presentation) {
    auto *box = new QMessageBox(window_);
    box->setIcon(QMessageBox::Warning);
    box->setText(toQString(presentation.title));
    box->setInformativeText(toQString(presentation.message.value_or("")));
    // QMessageBox arranges buttons by role in the platform's order, so the place on screen is not
    // the place in the prompt. The third button added is named "2" and leads back to actions[2].
    QStringList ids;
    for (std::size_t i = 0; i < presentation.buttons.size(); ++i) {
        const Button &button = presentation.buttons[i];
        QPushButton *made = box->addButton(toQString(button.label), qtRole(button.role));
        // Named by position, so that two buttons with one label still tell apart.
        made->setObjectName(QString::number(i));
        ids << made->objectName();
        if (button.role == Button::Role::cancel) {
            box->setDefaultButton(made);
            box->setEscapeButton(made);
        }
    }
    box->setProperty("ids", ids);
    box->open();
    return box;
}

// Takes a box off the screen without answering it: its prompt went away or was replaced.
void ExternalSessionDialogs::close(QPointer<QMessageBox> &box) {
    if (!box)
        return;
    // The pointer is emptied before close(), which can emit finished(): the handler then sees that
    // its box is no longer current and leaves the prompt unanswered.
    QMessageBox *closing = box;
    box = nullptr;
    closing->close();
    closing->deleteLater();
}

void ExternalSessionDialogs::answerExternal(std::optional<int> chosen) {
    SessionResuming &resuming = resuming_;
    // Copied out before the reset because the calls below pass the prompt on, while a sync() they
    // set off may store another in `shownExternal_`.
    const auto prompt = shownExternal_;
    shownExternal_.reset();
    if (!prompt || !chosen || *chosen < 0 || *chosen >= static_cast<int>(prompt->actions.size())) {
        externalShown_.set(false);
        return;
    }
    const ExternalSessionPrompt::Action action = prompt->actions[static_cast<std::size_t>(*chosen)];
    switch (action.kind) {
    case ActionKind::openHere:
        // Opening here needs the process; without one the question is just cleared like a cancel.
        if (action.process) {
            resuming.openExternalHere(*prompt, action.target, *action.process);
            return;
        }
        break;
    case ActionKind::openOnWeb:
        // The question goes first, whether or not a browser opens the page.
        resuming.dismissExternalPrompt();
        if (action.url && openLink_)
            openLink_(action.url->absoluteString());
        return;
    case ActionKind::stopAndResume:
        resuming.stopExternalAndResume(*prompt, action.stoppable);
        return;
    case ActionKind::resumeAfterCodex:
        resuming.resumeAfterCodex(*prompt);
        return;
    case ActionKind::startSecondAgent:
        resuming.resumeAlongsideExternal(*prompt);
        return;
    case ActionKind::cancel:
        break;
    }
    // Clearing the prompt is what ends the question: while it stays set, the next sync() finds no
    // box and opens a new one.
    externalShown_.set(false);
}

void ExternalSessionDialogs::answerMachine(std::optional<int> chosen) {
    SessionResuming &resuming = resuming_;
    const auto prompt = shownMachine_;
    shownMachine_.reset();
    // Only tryAgain is acted on; cancel, a closed box and an index out of range all fall through
    // to clearing the prompt.
    if (prompt && chosen) {
        const auto actions = prompt->actions();
        if (*chosen >= 0 && *chosen < static_cast<int>(actions.size()) &&
            actions[static_cast<std::size_t>(*chosen)] ==
                UnansweredMachinePrompt::Action::tryAgain) {
            resuming.askMachineAgain(*prompt);
            return;
        }
    }
    machineShown_.set(false);
}

} // namespace corvane::ui
