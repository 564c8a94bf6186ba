#pragma once

#include "model/SessionSummary.h"

#include <memory>
#include <string>

class QWidget;

namespace corvane::ui {

class Background;
class MachinesModel;
class RemoteFolderModel;
class Sleeper;
class WindowMachines;
class WindowQuestions;

// The sheet that finds a moved folder of a session on another computer: the remote folder
// sheet over a model of the session's computer, starting from the session's old folder. It is
// up exactly while the window's questions' `locatingFolder` holds a session; the chosen folder
// becomes the session's recorded folder.
class LocateFolderSheet {
public:
    // "Where “<name>” ran, now that its folder has moved."
    static std::string prompt(const SessionSummary &session);

    // What the sheet asks the computer through: the computers' model, the background its
    // answers are read on and the sleeper of its waits. All outlive the window.
    struct Services {
        MachinesModel *machines = nullptr;
        Background *background = nullptr;
        Sleeper *sleeper = nullptr;
    };

    // The folder model for the session's computer; none for a session on this computer, or
    // without a sleeper. Without a machines model or a background every check answers that the
    // computer could not be asked.
    static std::shared_ptr<RemoteFolderModel>
    model(const Services &services, const WindowMachines &machines, const SessionSummary &session);

    // The window's parts the sheet follows and answers: the questions that hold the session
    // whose folder is looked for, and the window's side of the computers, which names the
    // computer and records the chosen folder.
    struct Facets {
        WindowMachines &machines;
        WindowQuestions &questions;
    };

    // Presents the sheet on `window` for as long as the window's questions ask for it.
    static void present(const Facets &facets, QWidget &window, const Services &services);
};

} // namespace corvane::ui
