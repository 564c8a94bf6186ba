/*
 * Saves three pictures of the file panel by driving a main window over a throwaway project on
 * disk. dropShots writes the folders, builds the services, model and window, then plays each scene
 * and calls turn so that background work and Qt events settle before the picture is taken. The
 * drop runs as a detached coroutine, because it waits on a question that this same function has to
 * answer. A failed picture clears the result but does not stop the later scenes.
 */
#include "DropShots.h"

#include "FixtureServices.h"
#include "Picture.h"

#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Files/FileAlertsView.h"
#include "CorvaneUI/Views/Files/FilePanelView.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/WorkspaceBinding.h"
#include "CorvaneUI/Views/Workspace/WorkspacePresentation.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/AppModel.h"

#include "CorvaneCore/Files/LocalProjectFileSystem.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTreeView>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <iostream>

namespace corvane::ui {

namespace {

const Date picturesNow = date::fromSecondsSince1970(1'797'580'800); // 2026-12-18

// A finished background job can post an event whose handler starts another job, so one pass is not
// enough. Each round first waits for the pool, without a time limit, then delivers what the jobs
// posted. A job that never ends would hang here.
void turn(QWidget &window, Background &background) {
    window.show();
    for (int round = 0; round < 10; ++round) {
        background.pool().waitForDone();
        QApplication::processEvents();
        EventLoop::drain();
    }
}

// The paths are taken by value so that they live in the coroutine's frame across the suspension.
// workspace and asked are references and must outlive the coroutine.
QCoro::Task<> dropForPicture(WorkspaceFiles &workspace, std::filesystem::path downloads,
                             std::filesystem::path project, bool &asked) {
    std::vector<std::filesystem::path> urls{downloads / "README.md", downloads / "package.json",
                                            downloads / "logo.svg"};
    // Named: GCC 12 destroys a temporary argument of a co_await twice.
    const FileLocation target{std::nullopt, project.string()};
    co_await workspace.operations().dropFiles(std::move(urls), target, true);
    // Set once dropFiles has finished, not when the question appears.
    asked = true;
}

} // namespace

bool dropShots(const QDir &folder) {
    namespace fs = std::filesystem;
    // Declared first so that it is destroyed last: its destructor deletes the folder, which the
    // services, model and window below still use.
    QTemporaryDir temporary;
    const fs::path base(temporary.path().toStdString());
    const fs::path project = base / "inventory";
    const fs::path downloads = base / "Downloads";
    for (const char *name : {"src/stock/StockList.tsx", "README.md", "package.json"}) {
        fs::create_directories((project / name).parent_path());
        std::ofstream(project / name) << "old\n";
    }
    fs::create_directories(downloads);
    for (const char *name : {"README.md", "package.json", "logo.svg"})
        std::ofstream(downloads / name) << "new\n";

    FixtureServices services(picturesNow);
    FileSystems systems;
    systems.local = std::make_shared<core::LocalProjectFileSystem>(
        nullptr, nullptr, std::vector<fs::path>{}, base, true);
    // These are plain pointers into services, which is therefore declared before its users.
    // Sharing its background also lets turn wait for the file work.
    systems.background = &services.background;
    systems.sleeper = &services.sleeper;
    FileServices files(systems, nullptr, 11);
    WindowContext context = services.context();
    // Has to be set before the context is moved into the model.
    context.fileServices = &files;
    AppModel model(WindowID::primary(), std::move(context));
    MainWindow window;
    window.resize(1280, 800);
    window.showPanes();
    window.workspace()->showEmpty(WorkspacePresentation::emptyAdvice(true, true));
    WorkspaceBinding *binding = WorkspaceBinding::attach(window, model);
    WorkspaceFiles &workspace = model.files();
    workspace.root().follow(project, std::nullopt);
    workspace.setPanelVisible(true);
    turn(window, services.background);

    bool ok = true;
    // Three files from the file manager, two of whose names the project has.
    bool asked = false;
    detach(dropForPicture(workspace, downloads, project, asked), "dropping for a picture");
    // Stops early if the drop ends by itself; otherwise five turns of ten rounds give the question
    // up to fifty rounds to appear.
    for (int round = 0; round < 5 && !asked; ++round)
        turn(window, services.background);
    if (QMessageBox *question = binding->fileAlerts()->shown()) {
        turn(*question, services.background);
        ok &= savePicture(*question, folder, QStringLiteral("19-file-panel-drop-question"));
        binding->fileAlerts()->answer("Stop");
    } else {
        std::cerr << "the drop asked nothing\n";
        ok = false;
    }
    // Lets the answered drop wind up before the next scene starts.
    turn(window, services.background);

    // A file from the file manager hovering over the folder src.
    if (FilePanelView *panel = binding->filePanel()) {
        QTreeView *outline = panel->outline();
        QMimeData data;
        data.setUrls(
            {QUrl::fromLocalFile(QString::fromStdString((downloads / "logo.svg").string()))});
        // visualRect is in viewport coordinates, which is why the events go to the viewport and
        // not to the tree view itself.
        const QPoint at = outline->visualRect(outline->model()->index(0, 0)).center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(outline->viewport(), &enter);
        turn(window, services.background);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(outline->viewport(), &move);
        turn(window, services.background);
        ok &= savePicture(*panel, folder, QStringLiteral("19-file-panel-drop-target"));
        // Ends the hover so that its highlight does not show in the copying picture. The drag
        // events only point to data, which stays in scope until after this.
        QDragLeaveEvent leave;
        QApplication::sendEvent(outline->viewport(), &leave);
    }

    // Two copies to another computer under way: one halfway, one still sizing its items.
    const Uuid first = Uuid::random(), second = Uuid::random();
    // The first copy stands at 3.4 of 8.1 million bytes, about 42 percent; the second has zero for
    // both figures, since its total is not known yet.
    workspace.operations().setCopies(
        {{first, "Copying \u201cassets\u201d to build-box", 3'400'000, 8'100'000},
         {second, "Copying 3 items to build-box", 0, 0}});
    turn(window, services.background);
    if (FilePanelView *panel = binding->filePanel())
        ok &= savePicture(*panel, folder, QStringLiteral("19-file-panel-copying"));
    workspace.operations().setCopies({});
    turn(window, services.background);
    model.stop();
    return ok;
}

} // namespace corvane::ui
