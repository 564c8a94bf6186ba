#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Views/Sidebar/SessionListBinding.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::WindowFixture;

std::vector<std::string> shownKeys(const SessionListView &view) {
    std::vector<std::string> keys;
    for (const SessionListItem &item : view.model().items())
        keys.push_back(item.key);
    return keys;
}

TEST(SessionListBinding, TheColumnFollowsTheWindowAndHandsItTheUsersChoices) {
    WindowFixture f;
    f.addSession("claude:a", "2026-01-02T10:00:00Z");
    f.addSession("claude:b", "2026-01-03T10:00:00Z");
    auto model = f.restoredWindow();
    ASSERT_TRUE(f.waitFor([&] { return model->browser().rows().size() == 2; }));

    std::unique_ptr<SessionListView> view(SessionListBinding::makeView(*model));
    f.settle();
    ASSERT_TRUE(view->showsList()) << "restored with nothing open: the list shows";
    const std::string group = "group:" + model->browser().groups().front().id.rawValue();
    EXPECT_EQ(shownKeys(*view), std::vector<std::string>{group})
        << "a folder with nothing open or running starts folded";

    view->onToggleGroup(model->browser().groups().front().id, true);
    f.settle();
    EXPECT_EQ(shownKeys(*view), (std::vector<std::string>{group, "claude:b", "claude:a"}));

    // Choosing one row alone brings its session to the front of the window.
    const QModelIndex row = view->model().index(view->model().rowOf("claude:a"));
    view->list()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
    f.settle();
    ASSERT_TRUE(model->tabs().openSession());
    EXPECT_EQ(model->tabs().openSession()->key().rawValue(), "claude:a");
    EXPECT_EQ(model->tabs().listSelection().size(), 1u);

    // The model's selection is drawn back without counting as the user's.
    model->tabs().setListSelection({*SessionKey::fromRawValue("claude:b")});
    f.settle();
    EXPECT_TRUE(view->list()->selectionModel()->isSelected(
        view->model().index(view->model().rowOf("claude:b"))));
    EXPECT_EQ(model->tabs().openSession()->key().rawValue(), "claude:a");

    view->foldToggle()->click();
    f.settle();
    EXPECT_FALSE(view->showsList());
    EXPECT_EQ(view->foldToggle()->accessibleDescription(), "Collapsed");
}

} // namespace
} // namespace corvane::ui
