#include "Browser/SummaryFixture.h"

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Sidebar/MachineGitSegment.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// The notes after the flexible space stand in their own order, program copy then remote note,
// whichever binding places its item first, and both before the run state.
TEST(StatusBarView, TheNotesStandInTheirOrderWhoeverPlacesThemFirst) {
    StatusBarView bar;
    auto *remote = new QLabel("Copied a path on lab");
    auto *copy = new QLabel("“Build” copied 12 characters");
    bar.placeNote(StatusBarView::Note::remoteNote, remote);
    bar.placeNote(StatusBarView::Note::programCopy, copy);
    StatusBarItems items;
    items.agent = "Claude Code";
    items.run = StatusRunState{"Running", "circle.fill", IndicatorColor::green, ""};
    bar.present(items);
    bar.resize(900, bar.sizeHint().height());
    bar.show();

    EXPECT_LT(copy->geometry().right(), remote->geometry().left());
    EXPECT_LT(remote->geometry().right(), bar.runStateLabel()->geometry().left());
}

// A session on another computer shows its folder shortened by that computer's home, once the
// computer reported it, with the computer's icon before it and its name in the help.
TEST(StatusBarView, AFolderOnAnotherComputerIsShortenedByThatComputersHome) {
    const MachineBadge lab(MachineID::fromIdentity("lab"), "lab", "server.rack",
                           MachineBadge::Look::plain, "lab", std::nullopt);
    struct Case {
        std::string folder;
        std::optional<std::string> home;
        std::string shown;
    } cases[] = {
        {"/home/ann/app/", "/home/ann", "~/app"},
        {"/home/ann", "/home/ann/", "~"},
        {"/home/annie/app", "/home/ann", "/home/annie/app"},
        {"/home/ann/app", std::nullopt, "/home/ann/app"},
    };
    for (const Case &c : cases) {
        const SessionSummary session =
            testing::summary(testing::SummarySpec("claude:a").workingIn(c.folder));
        StatusBarItems items = StatusBarPresentation::present(session, "/home/ann");
        StatusBarPresentation::onComputer(items, session, lab, c.home);
        EXPECT_EQ(items.folder, c.shown) << c.folder;
        std::string path = c.folder;
        if (path.size() > 1 && path.back() == '/')
            path.pop_back();
        EXPECT_EQ(items.folderHelp, "lab: " + path) << c.folder;

        StatusBarView bar;
        bar.present(items);
        EXPECT_FALSE(bar.machineLabel()->isHidden());
        EXPECT_EQ(bar.folderLabel()->text().toStdString(), c.shown);
    }

    const SessionSummary here =
        testing::summary(testing::SummarySpec("claude:a").workingIn("/home/ann/app"));
    StatusBarView bar;
    bar.present(StatusBarPresentation::present(here, "/home/ann"));
    EXPECT_TRUE(bar.machineLabel()->isHidden()) << "a session here has no computer icon";
    EXPECT_EQ(bar.folderLabel()->text(), "~/app");
    EXPECT_EQ(bar.folderLabel()->toolTip(), "/home/ann/app");
}

// Counts the paints of a widget and of everything in it.
class PaintsUnder : public QObject {
public:
    explicit PaintsUnder(QWidget &root) : root_(root) { qApp->installEventFilter(this); }
    ~PaintsUnder() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == &root_ || root_.isAncestorOf(static_cast<QWidget *>(watched))))
            ++paints;
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget &root_;
};

// The window presents the bar again whenever anything it reads changes. The same items again
// leave it as it stands, not laid out nor painted anew; after a change of palette they are
// presented afresh, in the new palette's colours.
TEST(StatusBarView, TheSameItemsAgainLeaveTheBarAsItStands) {
    StatusBarView bar;
    StatusBarItems items;
    items.folder = "~/app";
    items.agent = "Claude Code";
    items.run = StatusRunState{"Waiting", "circle", IndicatorColor::secondary, ""};
    bar.present(items);
    bar.resize(900, bar.sizeHint().height());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EventLoop::drain();

    for (const std::optional<StatusBarItems> &shown :
         {std::optional(items), std::optional<StatusBarItems>()}) {
        bar.present(shown);
        EventLoop::drain();
        PaintsUnder painted(bar);
        bar.present(shown);
        EventLoop::drain();
        EXPECT_EQ(painted.paints, 0) << (shown ? "with a session" : "without one");
    }

    bar.present(items);
    QPalette dark = bar.palette();
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    bar.setPalette(dark);
    bar.present(items);
    EXPECT_EQ(bar.runStateLabel()->palette().color(QPalette::WindowText).name(QColor::HexArgb),
              resolve(IndicatorColor::secondary, bar.palette()).name(QColor::HexArgb))
        << "the run state in the new palette's colour";
}

// In a column narrower than the bar's items, the folder gives way: cut at its head so that its
// end stays readable, while git, the run state and the agent keep their whole room inside the
// bar. A folder that fits shows whole. The bar stands in the column as the workspace places it,
// asking no width of its own.
TEST(StatusBarView, AFolderTooLongForTheColumnIsCutAtItsHead) {
    const QString longFolder =
        QStringLiteral("~/work/clients/north-harbour/projects/a-rather-long-name/app-server");
    for (const QString &folder : {longFolder, QStringLiteral("~/app")}) {
        SCOPED_TRACE(folder.toStdString());
        QWidget column;
        auto *stack = new QVBoxLayout(&column);
        stack->setContentsMargins(0, 0, 0, 0);
        auto *bar = new StatusBarView;
        bar->setSizePolicy(QSizePolicy::Ignored, bar->sizePolicy().verticalPolicy());
        stack->addWidget(bar);
        StatusBarItems items;
        items.folder = folder.toStdString();
        items.folderHelp = "/home/ann" + items.folder.substr(1);
        items.agent = "Claude Code";
        items.run = StatusRunState{"Running", "circle.fill", IndicatorColor::green, ""};
        bar->present(items);
        bar->gitView()->show(MachineGitSegment{
            .shape = MachineGitSegment::Shape::label, .title = "No Git repository", .help = ""});
        column.resize(460, 40);
        column.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
        EventLoop::drain();

        const QString shown = bar->folderLabel()->text();
        if (folder == longFolder) {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("…"))) << shown.toStdString();
            EXPECT_GT(shown.size(), 1) << "some of the folder's tail shows";
            EXPECT_TRUE(folder.endsWith(shown.mid(1))) << shown.toStdString();
        } else {
            EXPECT_EQ(shown, folder);
        }
        EXPECT_EQ(bar->folderLabel()->toolTip().toStdString(), items.folderHelp);
        for (QLabel *label : bar->findChildren<QLabel *>()) {
            if (!label->isVisible() || label->text().isEmpty() || label == bar->folderLabel())
                continue;
            SCOPED_TRACE(label->text().toStdString());
            const QRect place(label->mapTo(bar, QPoint()), label->size());
            EXPECT_TRUE(bar->rect().contains(place)) << "inside the bar";
            EXPECT_GE(label->width(), label->sizeHint().width()) << "at its whole width";
        }
    }
}

// The widths the status bar's labels had when each was first painted.
class FirstLabelPaints : public QObject {
public:
    std::map<QString, std::pair<int, int>> shownAndWanted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            if (auto *label = qobject_cast<QLabel *>(watched); label && !label->text().isEmpty())
                shownAndWanted.try_emplace(label->text(), label->width(),
                                           label->sizeHint().width());
        return QObject::eventFilter(watched, event);
    }
};

// The git part that answers while the bar shows is drawn whole from its first frame, not cut to
// the width it had while it was empty and widened a frame later.
TEST(StatusBarView, GitsAnswerIsDrawnWholeFromItsFirstFrame) {
    StatusBarView bar;
    StatusBarItems items;
    items.folder = "~/app";
    items.agent = "Codex";
    bar.present(items);
    bar.resize(900, bar.sizeHint().height());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    FirstLabelPaints paints;
    qApp->installEventFilter(&paints);
    const std::string answer = "No Git repository";
    bar.gitView()->show(MachineGitSegment{.shape = MachineGitSegment::Shape::label,
                                          .title = answer,
                                          .help = "The folder is no Git repository."});
    const QString shown = QString::fromStdString(answer);
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.shownAndWanted.contains(shown); }));
    qApp->removeEventFilter(&paints);
    ASSERT_TRUE(paints.shownAndWanted.contains(shown));
    const auto [width, wanted] = paints.shownAndWanted.at(shown);
    EXPECT_GE(width, wanted) << "first drawn " << width << " px wide of " << wanted;
}

} // namespace
} // namespace corvane::ui
