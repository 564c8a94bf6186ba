/*
 * Checks how the item for a session's published pages looks and acts with no page, one page and
 * several. ArtifactWindow builds a window model whose open and copy callbacks append to vectors,
 * and gives the model's artifacts to an item. Its publish replaces the page list and settles
 * before a test reads the item. Tests click the item or trigger menu actions and then compare the
 * vectors, so effects are read there rather than from a browser or clipboard.
 */
#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Views/Workspace/ArtifactItem.h"
#include "CorvaneUI/WindowModel/WindowArtifacts.h"

#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::WindowFixture;

SessionArtifact page(const std::string &link, const std::string &title,
                     std::optional<Date> published = std::nullopt) {
    return SessionArtifact{*Url::parse(link), title, published};
}

std::vector<std::string> titles(const QMenu &menu) {
    std::vector<std::string> shown;
    // A separator becomes a dash so that positions in the result match positions in
    // menu.actions(), which the tests use to pick an action to trigger.
    for (const QAction *action : menu.actions())
        shown.push_back(action->isSeparator() ? "—" : action->text().toStdString());
    return shown;
}

// A window whose platform edges record what was opened and copied.
struct ArtifactWindow {
    WindowFixture f;
    std::vector<std::string> opened;
    std::vector<std::string> copied;
    std::unique_ptr<AppModel> model;
    // Declared after model, so it is destroyed first and takes the item, its child, with it while
    // the artifacts the item was given still exist.
    QWidget bar;
    ArtifactItem *item = nullptr;

    ArtifactWindow() {
        WindowContext context = f.context();
        // Both callbacks capture this, so an ArtifactWindow must stay where it was built. They
        // have to be in the context before the model is made from it.
        context.openLink = [this](const std::string &link) { opened.push_back(link); };
        context.copyText = [this](const std::string &text) { copied.push_back(text); };
        model = std::make_unique<AppModel>(WindowID::primary(), context);
        model->setWindows(&f.peers);
        f.settle();
        item = new ArtifactItem(*model->context().clock, model->artifacts(), &bar);
        bar.show();
    }
    void publish(std::vector<SessionArtifact> pages) {
        model->artifacts().setFrontArtifacts(std::move(pages));
        f.settle();
    }
};

TEST(ArtifactItem, OnePageOpensOnAClickAndNothingShowsWithoutPages) {
    ArtifactWindow w;
    EXPECT_TRUE(w.item->isHidden()) << "no pages: no item";

    w.publish({page("https://claude.ai/public/artifacts/1", "Notes")});
    EXPECT_FALSE(w.item->isHidden());
    EXPECT_EQ(w.item->titleLabel()->text().toStdString(), "Notes");
    EXPECT_TRUE(w.item->countLabel()->isHidden());
    EXPECT_FALSE(w.item->pagesMenu());
    EXPECT_EQ(w.item->toolTip().toStdString(),
              "Notes\nhttps://claude.ai/public/artifacts/1\nClick to open it in your browser.");
    EXPECT_EQ(w.item->accessibleName().toStdString(), "Artifact Notes");
    w.item->click();
    EXPECT_EQ(w.opened, std::vector<std::string>{"https://claude.ai/public/artifacts/1"});

    // The context menu acts on the newest page.
    EXPECT_EQ(titles(*w.item->newestMenu()),
              (std::vector<std::string>{"Open in Browser", "Copy Link"}));
    w.item->newestMenu()->actions().at(1)->trigger();
    EXPECT_EQ(w.copied, std::vector<std::string>{"https://claude.ai/public/artifacts/1"});

    w.publish({});
    EXPECT_TRUE(w.item->isHidden());
}

TEST(ArtifactItem, SeveralPagesOfferAMenuAndOnlyTheAgentsPagesOpenOrCopy) {
    ArtifactWindow w;
    const Date published = date::fromSecondsSince1970(1'700'000'000);
    // The first entry counts as the newest: Plan gives the title, and the other two make up the
    // +2.
    w.publish({page("https://claude.ai/public/artifacts/3", "Plan", published),
               page("https://example.com/2", "Elsewhere"),
               page("https://claude.ai/public/artifacts/1", "Notes")});
    EXPECT_EQ(w.item->titleLabel()->text().toStdString(), "Plan");
    EXPECT_FALSE(w.item->countLabel()->isHidden());
    EXPECT_EQ(w.item->countLabel()->text().toStdString(), "+2");
    EXPECT_EQ(w.item->accessibleName().toStdString(), "3 artifacts, the newest Plan");
    EXPECT_EQ(w.item->toolTip().toStdString(),
              "3 artifacts this session published. Click to choose one to open in your browser.");

    QMenu *menu = w.item->pagesMenu();
    ASSERT_TRUE(menu);
    const std::vector<std::string> shown = titles(*menu);
    // Three pages, the separator and Copy Link make five entries. A mismatch has to stop the test
    // here, since the fixed indexes below rely on that layout.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].rfind("Plan \u2014 ", 0), 0u) << shown[0] << ": dated pages show when";
    EXPECT_EQ((std::vector<std::string>(shown.begin() + 1, shown.end())),
              (std::vector<std::string>{"Elsewhere", "Notes", "—", "Copy Link"}));
    QMenu *copy = menu->actions().at(4)->menu();
    ASSERT_TRUE(copy);
    EXPECT_EQ(titles(*copy), (std::vector<std::string>{"Plan", "Elsewhere", "Notes"}));

    EXPECT_EQ(w.item->popupMode(), QToolButton::InstantPopup)
        << "with several pages a click only opens the menu";
    // Index 1 is Elsewhere in both menus. It is triggered first, while both vectors are still
    // empty, so their emptiness shows that neither action had an effect.
    menu->actions().at(1)->trigger();
    copy->actions().at(1)->trigger();
    EXPECT_TRUE(w.opened.empty()) << "a page elsewhere is listed but never opened";
    EXPECT_TRUE(w.copied.empty());
    // Index 2 is Notes, whose address ends in 1, and index 0 of the copy menu is Plan, whose
    // address ends in 3, so an entry acts on its own page and not simply on the newest.
    menu->actions().at(2)->trigger();
    copy->actions().at(0)->trigger();
    EXPECT_EQ(w.opened, std::vector<std::string>{"https://claude.ai/public/artifacts/1"});
    EXPECT_EQ(w.copied, std::vector<std::string>{"https://claude.ai/public/artifacts/3"});
}

TEST(ArtifactItem, TheMenuTitleAddsThePublicationTimeOnlyWhenKnown) {
    const Date now = date::fromSecondsSince1970(1'700'000'000);
    EXPECT_EQ(ArtifactItem::menuTitle(page("https://claude.ai/a", "Notes"), now), "Notes");
    // The expected text is built with the same SessionDate call, so the test does not depend on
    // the date format or time zone.
    EXPECT_EQ(ArtifactItem::menuTitle(page("https://claude.ai/a", "Notes", now), now),
              "Notes \u2014 " + SessionDate::string(now, now));
    EXPECT_EQ(ArtifactItem::help({page("https://claude.ai/a", "Notes", now)}, now),
              "Notes\nPublished " + SessionDate::string(now, now) +
                  "\nhttps://claude.ai/a\nClick to open it in your browser.");
}

} // namespace
} // namespace corvane::ui
