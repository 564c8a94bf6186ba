#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Machines/RemoteFolderModel.h"
#include "CorvaneUI/Views/Common/RemoteFolderSheet.h"
#include "CorvaneUI/Views/Sheets/LocateFolderSheet.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"
#include "Machines/PublishedMachines.h"

#include "CorvaneCore/Files/FilePaths.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;
using testing::on;

const Machine studioComputer("studio-identity", "Studio", "me@studio", "pc", true, {}, Date{});

// Studio has exactly one folder, /srv/moved.
class StudioMachines : public testing::PublishedMachines {
public:
    core::RemoteFolderAnswer folder(const std::string &path, const MachineID &) override {
        if (path == "/srv/moved")
            return {core::RemoteFolderAnswer::Exists{path}};
        return {core::RemoteFolderAnswer::Missing{}};
    }
};

// A window over a machines model that knows Studio, shown with the locate sheet presented.
struct LocateWindow {
    ActionsFixture f;
    StudioMachines port;
    MachinesModel machines{port, f.fixture.background};
    QWidget shown;
    AppModel *app = nullptr;

    LocateWindow() {
        machines.start();
        EXPECT_TRUE(f.fixture.waitFor([&] {
            std::lock_guard guard(port.lock);
            return !port.feeds.empty();
        }));
        port.publish(
            {{studioComputer, core::MachineState::connected(), std::nullopt, {}, {}, true}});
        EXPECT_TRUE(f.fixture.waitFor([&] { return machines.badges().size() == 1; }));
        WindowContext context = f.context();
        context.machines = &machines;
        f.windows.push_back(std::make_unique<AppModel>(WindowID::primary(), context));
        app = f.windows.back().get();
        shown.show();
        LocateFolderSheet::present(ViewServices::locateFolderFacets(*app), shown,
                                   ViewServices::locateFolder(*app));
    }
    ~LocateWindow() {
        f.windows.clear();
        machines.stop();
        f.settle();
    }
    RemoteFolderSheet *sheet() {
        f.settle();
        auto *found = shown.findChild<RemoteFolderSheet *>();
        return found && found->isVisible() ? found : nullptr;
    }
    std::optional<std::string> folderOf(const std::string &k) {
        const auto stored = f.fixture.store.session(key(k));
        if (!stored || !stored->project())
            return std::nullopt;
        return core::FilePaths::key(stored->project()->path);
    }
};

TEST(LocateFolderSheet, AMovedFolderOnAComputerIsFoundThereAndRecorded) {
    LocateWindow w;
    const std::string remote = on("claude:r", studioComputer.id());
    w.f.fixture.addSession(remote, "2024-03-01 10:00:00.000");
    const SessionSummary session = *w.f.fixture.store.session(key(remote));
    EXPECT_FALSE(w.sheet()) << "nothing asked yet";

    w.app->questions().setLocatingFolder(session);
    RemoteFolderSheet *sheet = w.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->presented().title, "Folder on Studio");
    EXPECT_EQ(sheet->presented().prompt,
              "Where \u201Chello\u201D ran, now that its folder has moved.");
    EXPECT_EQ(sheet->pathField()->text().toStdString(), "/work/app") << "starts at the old folder";
    EXPECT_EQ(sheet->confirmButton()->text().toStdString(), "Locate");
    EXPECT_FALSE(sheet->confirmButton()->isEnabled()) << "nothing checked yet";
    EXPECT_FALSE(sheet->presented().showsMakeFolder) << "locating never makes folders";

    sheet->pathField()->selectAll();
    QTest::keyClicks(sheet->pathField(), "/srv/moved");
    QTest::keyClick(sheet->pathField(), Qt::Key_Return);
    ASSERT_TRUE(w.f.fixture.waitFor([&] { return sheet->confirmButton()->isEnabled(); }));
    sheet->confirmButton()->click();
    EXPECT_FALSE(w.app->questions().locatingFolder());
    EXPECT_FALSE(w.sheet());
    EXPECT_TRUE(w.f.fixture.waitFor([&] { return w.folderOf(remote) == "/srv/moved"; }));

    // Asking again for the same session presents a fresh sheet.
    w.app->questions().setLocatingFolder(session);
    RemoteFolderSheet *again = w.sheet();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->confirmButton()->isEnabled());
}

TEST(LocateFolderSheet, CancellingOrAFolderHereRecordsNothing) {
    LocateWindow w;
    const std::string remote = on("claude:r", studioComputer.id());
    w.f.fixture.addSession(remote, "2024-03-01 10:00:00.000");
    w.f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");

    for (const bool escape : {false, true}) {
        w.app->questions().setLocatingFolder(*w.f.fixture.store.session(key(remote)));
        RemoteFolderSheet *sheet = w.sheet();
        ASSERT_TRUE(sheet);
        if (escape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            sheet->cancelButton()->click();
        EXPECT_FALSE(w.app->questions().locatingFolder()) << escape;
        EXPECT_FALSE(w.sheet()) << escape;
    }
    EXPECT_EQ(w.folderOf(remote), std::nullopt);

    // A folder on this computer is found with the folder chooser; the sheet never opens.
    w.app->questions().setLocatingFolder(*w.f.fixture.store.session(key("claude:a")));
    EXPECT_FALSE(w.sheet());
    EXPECT_FALSE(w.app->questions().locatingFolder());
}

TEST(LocateFolderSheet, WithoutAMachinesModelTheComputerCannotBeAsked) {
    ActionsFixture f;
    AppModel &app = f.window(WindowID::primary(), false);
    const SessionSummary session = SessionSummary(
        *SessionKey::fromRawValue(on("claude:r", studioComputer.id())), ProviderID::claudeCode,
        "A session", SessionSummary::DisplayNameSource::firstQuery, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, Date{}, std::nullopt,
        SessionOrigin::interactive, SessionAvailability::ok, false, false, {}, std::nullopt, 1, {},
        {});
    auto model = LocateFolderSheet::model(ViewServices::locateFolder(app), app.machines(), session);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->path(), "") << "no folder known";
    EXPECT_FALSE(model->makesFolders());
    model->setPath("/srv/moved");
    model->submit();
    EXPECT_TRUE(f.fixture.waitFor([&] {
        const auto *answer = std::get_if<core::RemoteFolderAnswer>(&model->answer().value);
        return answer && std::holds_alternative<core::RemoteFolderAnswer::Unknown>(answer->value);
    }));
    EXPECT_FALSE(model->chosen());
}

} // namespace
} // namespace corvane::ui
