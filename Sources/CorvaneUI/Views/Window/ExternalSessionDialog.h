#pragma once

#include "CorvaneCore/RunningElsewherePrompt.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace corvane::ui {

class SessionResuming;

// A yes/no view of an optional value: present reads as true; writing false clears the value,
// writing true changes nothing. Dialogs are shown exactly while their value is there.
struct PresenceBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
};

template <class T>
PresenceBinding presenceBinding(std::function<std::optional<T>()> get,
                                std::function<void(std::optional<T>)> set) {
    return {[get] { return get().has_value(); },
            [set](bool shown) {
                if (!shown)
                    set(std::nullopt);
            }};
}

// The two questions a guarded resume can bring up: the conversation already runs in another
// process, or the computer that holds it did not answer. The texts and choices are the
// prompts' own; each choice becomes one call of the window model.
namespace ExternalSessionDialog {

struct Button {
    enum class Role { plain, destructive, cancel };
    std::string id;
    std::string label;
    Role role = Role::plain;
    bool operator==(const Button &) const = default;
};

struct Presentation {
    std::string title;
    std::optional<std::string> message;
    std::vector<Button> buttons;
    bool operator==(const Presentation &) const = default;
};

// The message of the first question: the prompt's message, then why stopping is withheld.
std::string message(const core::ExternalSessionPrompt &prompt);
// Empty titles and no message while there is no prompt.
Presentation present(const std::optional<core::ExternalSessionPrompt> &prompt);
Presentation present(const std::optional<core::UnansweredMachinePrompt> &prompt);

} // namespace ExternalSessionDialog

// Shows the two questions of one window over it, each window-modal while its prompt is set, and
// hands the chosen button to the window model. Return chooses Cancel; Escape and every other way
// of closing a question clear its prompt as Cancel does.
class ExternalSessionDialogs : public QObject {
public:
    // The prompts are `resuming`'s; `openLink` opens a web page in the desktop's browser.
    ExternalSessionDialogs(QWidget *window, SessionResuming &resuming,
                           std::function<void(const std::string &)> openLink);
    ~ExternalSessionDialogs() override;

    // The questions on screen now (for tests).
    QMessageBox *externalBox() const { return externalBox_; }

private:
    void sync();
    QMessageBox *open(const ExternalSessionDialog::Presentation &presentation);
    void close(QPointer<QMessageBox> &box);
    void answerExternal(std::optional<int> chosen);
    void answerMachine(std::optional<int> chosen);

    QPointer<QWidget> window_;
    SessionResuming &resuming_;
    std::function<void(const std::string &)> openLink_;
    PresenceBinding externalShown_;
    PresenceBinding machineShown_;
    QPointer<QMessageBox> externalBox_;
    QPointer<QMessageBox> machineBox_;
    // The prompts the boxes on screen were made from.
    std::optional<core::ExternalSessionPrompt> shownExternal_;
    std::optional<core::UnansweredMachinePrompt> shownMachine_;
};

} // namespace corvane::ui
