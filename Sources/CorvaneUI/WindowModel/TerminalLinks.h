#pragma once

#include "CorvaneCore/Files/FileLink.h"

#include "model/ExecutionID.h"
#include "model/MachineID.h"
#include "model/SessionKey.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvane::ui {

class AppModel;

// What a file link clicked in a shell's terminal opens, links clicked in terminals of another
// computer, and the refusal of files of this computer dropped on a shell that runs on another
// computer. Links on this computer go the front files' way. Reads the runner's shells and the
// front session when called; keeps no state. Main thread.
class TerminalLinks : public QObject {
    Q_OBJECT
public:
    // A handler for a terminal's clicked text: true when the click was taken care of.
    using LinkHandler = std::function<bool(const std::string &text)>;

    explicit TerminalLinks(AppModel &app);

    // For the terminal of a shell; answers false once the window is gone.
    LinkHandler linkOpener(const ExecutionID &shell);
    bool openTerminalLink(const std::string &text, const ExecutionID &shell);
    // A link in a shell beside a session on a computer: the path it names there.
    bool openRemoteLink(const std::string &text, const MachineID &machine,
                        const ExecutionID &shell);
    // A link in the terminal of a session on a computer.
    bool openRemoteLink(const std::string &text, const MachineID &machine,
                        const SessionKey &session);
    // Puts a computer's path on the clipboard and says so.
    void copyMachinePath(const std::string &path, const MachineID &machine);
    // The action a drop of local files on the shell's terminal runs instead of typing their
    // paths; none for a shell on this computer (the drop is taken).
    std::function<void()> dropRefusal(const ExecutionID &shell);
    void refuseDrop(const MachineID &machine);

    // The path a clicked text names: a file link's path, or the path of a "file" URL.
    static std::optional<std::string> remotePath(const std::string &text);
    // The computer's name on its badge; "another computer" when it has none.
    std::string computerName(const MachineID &machine) const;

private:
    // The path a link names on a computer, put on the clipboard.
    bool copyRemoteLink(const std::string &text, const MachineID &machine);
    void ring() const;

    AppModel &app_;
};

} // namespace corvane::ui
