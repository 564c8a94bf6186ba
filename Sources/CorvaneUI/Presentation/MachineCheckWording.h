#pragma once

#include "CorvaneUI/Presentation/MachineWording.h"

#include "CorvaneCore/Remote/Connection/MachineContracts.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui::MachineWording {

// One line of the add-computer checklist: its mark and its text.
struct CheckLine {
    CheckLine() = default;
    CheckLine(Verdict verdict, std::string text, std::string detail = {})
        : verdict(verdict), text(std::move(text)), detail(std::move(detail)) {}

    Verdict verdict = Verdict::pending;
    std::string text;
    // Shown under the text in a quieter style: ssh's own line behind a worded reason.
    std::string detail;
    bool operator==(const CheckLine &) const = default;
};

using AddedAs = std::function<std::optional<std::string>(const MachineID &)>;

std::string title(core::MachineCheck::Item item);
// `name` is the name the computer is being added under; `addedAs` names an added computer.
CheckLine line(const core::MachineCheck &check, const std::string &name, const AddedAs &addedAs,
               const std::optional<std::string> &home);
// The line of an item still pending when the check ended: it was not run.
CheckLine notRun();
// The line of an item still pending while the check waits for the person to sign in.
CheckLine waitingForSignIn();
// Why ssh found nothing it could speak to, with ssh's own line as the detail.
CheckLine noSSH(const core::NoSSHAnswer &answer, const std::string &lastLine);
CheckLine tmux(const core::RemoteTmuxSupport &support, const std::string &name);
std::string lossesSentence(const std::vector<core::RemoteTmuxSupport::TmuxLoss> &losses);
CheckLine files(const core::RemoteFileSupport &support);
// A clock skew as one whole unit in words ("2 hours"), rounded to whole seconds first.
std::string skewDuration(double seconds);

} // namespace corvane::ui::MachineWording
