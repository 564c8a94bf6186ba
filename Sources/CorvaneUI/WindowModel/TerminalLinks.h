#pragma once

#include "CorvaneCore/Files/FileLink.h"

#include "model/ExecutionID.h"
#include "model/MachineID.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvane::ui {

class AppModel;

// What a file link clicked in a shell's terminal opens, and the refusal of files of this computer
// dropped on a shell that runs on another computer. Reads the runner's shells and the front
// session when called; keeps no state. Main thread.
class TerminalLinks : public QObject {
    Q_OBJECT
public:
    // A handler for a terminal's clicked text: true when the click was taken care of.
    using LinkHandler = std::function<bool(const std::string &text)>;
    using Destination = core::FileLink::Destination;

    explicit TerminalLinks(AppModel &app);

    // For the terminal of a shell; answers false once the window is gone.
    LinkHandler linkOpener(const ExecutionID &shell);
    bool openTerminalLink(const std::string &text, const ExecutionID &shell);
    // A link in a shell beside a session on a computer: the path it names there.
    bool openRemoteLink(const std::string &text, const MachineID &machine,
                        const ExecutionID &shell);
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

    // The window's side of a resolved destination (editor, file manager, opener, clipboard);
    // answers whether it did anything. Unset, nothing is carried out.
    std::function<bool(const Destination &destination)> go;
    // The system alert sound.
    std::function<void()> beep;

private:
    bool openLocalLink(const std::string &text,
                       const std::optional<std::filesystem::path> &workingDirectory);
    void ring() const;

    AppModel &app_;
};

} // namespace corvane::ui
