#include "CorvaneUI/Views/Sheets/LocateFolderSheet.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Machines/RemoteFolderModel.h"
#include "CorvaneUI/Views/Common/RemoteFolderSheet.h"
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

namespace {

// Keeps one sheet on the window for the session whose folder the model is locating.
class LocatePresenter : public QObject {
public:
    LocatePresenter(AppModel &app, QWidget &window)
        : QObject(&window), app_(&app), window_(window) {
        LiveUpdate::bind(this, [this] { follow(); });
    }

private:
    void follow() {
        if (!app_)
            return;
        const std::optional<SessionSummary> &locating = app_->questions().locatingFolder();
        if (sheet_ && (!locating || locating->key() != session_->key()))
            close();
        if (!locating || sheet_)
            return;
        auto model = LocateFolderSheet::model(*app_, *locating);
        if (!model) {
            // A folder here is found with the folder chooser, never with this sheet.
            app_->questions().setLocatingFolder(std::nullopt);
            return;
        }
        session_ = *locating;
        sheet_ = new RemoteFolderSheet(std::move(model), "Locate",
                                       LocateFolderSheet::prompt(*locating), &window_);
        sheet_->onChoose = [this](const std::string &path) {
            const SessionSummary session = *session_;
            close();
            if (app_)
                app_->machines().relocate(session, path);
        };
        sheet_->onCancel = [this] {
            close();
            if (app_)
                app_->questions().setLocatingFolder(std::nullopt);
        };
        sheet_->open();
    }

    void close() {
        if (!sheet_)
            return;
        sheet_->hide();
        sheet_->deleteLater();
        sheet_ = nullptr;
    }

    QPointer<AppModel> app_;
    QWidget &window_;
    std::optional<SessionSummary> session_;
    QPointer<RemoteFolderSheet> sheet_;
};

} // namespace

void LocateFolderSheet::present(AppModel &app, QWidget &window) {
    new LocatePresenter(app, window);
}

} // namespace corvane::ui
