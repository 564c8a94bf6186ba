/*
 * Connects a window's pending question about a moved folder to a remote folder sheet and carries
 * the answer back. present() gives a presenter two functions: one reads which session is being
 * asked about, the other makes the sheet for it from model() and prompt(). Choosing a folder
 * passes the session and path to the window's machines, while cancelling withdraws the question.
 */
#include "CorvaneUI/Views/Sheets/LocateFolderSheet.h"

#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Machines/RemoteFolderModel.h"
#include "CorvaneUI/Views/Common/RemoteFolderSheet.h"
#include "CorvaneUI/Views/Sheets/SessionSheetPresenter.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"

#include "CorvaneCore/Files/FilePaths.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace corvane::ui {

std::string LocateFolderSheet::prompt(const SessionSummary &session) {
    return "Where \u201C" + session.displayName() + "\u201D ran, now that its folder has moved.";
}

std::shared_ptr<RemoteFolderModel> LocateFolderSheet::model(const Services &services,
                                                            const WindowMachines &machines,
                                                            const SessionSummary &session) {
    const auto &machine = session.machine();
    // The sleeper is checked first because both ways of making the model below dereference it.
    if (!machine || !services.sleeper)
        return nullptr;
    std::string name = machines.machineName(machine).value_or("another computer");
    const auto &folder = session.workingDirectory();
    std::string path = folder ? core::FilePaths::key(*folder) : std::string();
    if (services.machines && services.background)
        return RemoteFolderModel::overService(
            *machine, std::move(name), std::move(path), services.machines->serviceGuard(), false,
            std::nullopt, *services.background, *services.sleeper);
    // Nothing can ask the computer: every check says so, and Locate stays disabled.
    auto cannotAsk = [](std::string, MachineID) -> QCoro::Task<core::RemoteFolderAnswer> {
        co_return core::RemoteFolderAnswer{core::RemoteFolderAnswer::Unknown{}};
    };
    return std::make_shared<RemoteFolderModel>(*machine, std::move(name), std::move(path),
                                               std::nullopt, RemoteFolderModel::Make{}, cannotAsk,
                                               *services.sleeper);
}

void LocateFolderSheet::present(const Facets &facets, QWidget &window, const Services &services) {
    // The return type is spelled out to hand back a reference to the stored optional; a plain
    // lambda would return a copy of the session.
    auto asked = [](const WindowQuestions &questions) -> const std::optional<SessionSummary> & {
        return questions.locatingFolder();
    };
    // The presenter makes a sheet only while the questions, and so the window's facets, live;
    // the sheet's answers come later and check again.
    auto make = [services, &machines = facets.machines, &questions = facets.questions](
                    const SessionSummary &locating, SessionSheetPresenter &presenter) -> QDialog * {
        // The closure copies the services and refers to the machines and questions themselves, not
        // to the facets parameter, which may be gone when a sheet is made.
        auto folders = LocateFolderSheet::model(services, machines, locating);
        // Clearing the question also covers a missing sleeper; otherwise it would stay pending
        // with no sheet on screen to answer it.
        if (!folders) {
            // A folder here is found with the folder chooser, never with this sheet.
            questions.setLocatingFolder(std::nullopt);
            return nullptr;
        }
        auto *sheet = new RemoteFolderSheet(
            std::move(folders), "Locate", LocateFolderSheet::prompt(locating), &presenter.window());
        const QPointer<WindowMachines> relocating(&machines);
        const QPointer<WindowQuestions> asking(&questions);
        // The session is copied because locating is a reference that need not last until the user
        // chooses. The sheet is closed before the folder is handed over, and the guarded pointer
        // drops the answer if the machines are gone.
        sheet->onChoose = [relocating, &presenter, session = locating](const std::string &path) {
            presenter.close();
            if (relocating)
                relocating->relocate(session, path);
        };
        // Unlike choosing, cancelling clears the question here, since no other call follows that
        // could settle it.
        sheet->onCancel = [asking, &presenter] {
            presenter.close();
            if (asking)
                asking->setLocatingFolder(std::nullopt);
        };
        return sheet;
    };
    new SessionSheetPresenter(facets.questions, window, asked, make);
}

} // namespace corvane::ui
