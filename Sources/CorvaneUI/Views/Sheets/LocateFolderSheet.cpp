#include "CorvaneUI/Views/Sheets/LocateFolderSheet.h"

#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Machines/RemoteFolderModel.h"
#include "CorvaneUI/Views/Common/RemoteFolderSheet.h"
#include "CorvaneUI/Views/Sheets/SessionSheetPresenter.h"
#include "CorvaneUI/WindowModel/AppModel.h"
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

std::shared_ptr<RemoteFolderModel> LocateFolderSheet::model(AppModel &app,
                                                            const SessionSummary &session) {
    const auto &machine = session.machine();
    const WindowContext &context = app.context();
    if (!machine || !context.sleeper)
        return nullptr;
    std::string name = app.machines().machineName(machine).value_or("another computer");
    const auto &folder = session.workingDirectory();
    std::string path = folder ? core::FilePaths::key(*folder) : std::string();
    if (context.machines && context.background)
        return RemoteFolderModel::overService(*machine, std::move(name), std::move(path),
                                              context.machines->serviceGuard(), false, std::nullopt,
                                              *context.background, *context.sleeper);
    // Nothing can ask the computer: every check says so, and Locate stays disabled.
    auto cannotAsk = [](std::string, MachineID) -> QCoro::Task<core::RemoteFolderAnswer> {
        co_return core::RemoteFolderAnswer{core::RemoteFolderAnswer::Unknown{}};
    };
    return std::make_shared<RemoteFolderModel>(*machine, std::move(name), std::move(path),
                                               std::nullopt, RemoteFolderModel::Make{}, cannotAsk,
                                               *context.sleeper);
}

void LocateFolderSheet::present(AppModel &app, QWidget &window) {
    auto asked = [](AppModel &model) -> const std::optional<SessionSummary> & {
        return model.questions().locatingFolder();
    };
    auto make = [](AppModel &model, const SessionSummary &locating,
                   SessionSheetPresenter &presenter) -> QDialog * {
        auto folders = LocateFolderSheet::model(model, locating);
        if (!folders) {
            // A folder here is found with the folder chooser, never with this sheet.
            model.questions().setLocatingFolder(std::nullopt);
            return nullptr;
        }
        auto *sheet = new RemoteFolderSheet(std::move(folders), "Locate",
                                            LocateFolderSheet::prompt(locating),
                                            &presenter.window());
        const QPointer<AppModel> app(&model);
        sheet->onChoose = [app, &presenter, session = locating](const std::string &path) {
            presenter.close();
            if (app)
                app->machines().relocate(session, path);
        };
        sheet->onCancel = [app, &presenter] {
            presenter.close();
            if (app)
                app->questions().setLocatingFolder(std::nullopt);
        };
        return sheet;
    };
    new SessionSheetPresenter(app, window, asked, make);
}

} // namespace corvane::ui
