/*
 * Checks that a bound render function runs only while its view is shown, and that showing the view
 * again brings one render of the latest value. The function appends the model's count to a list,
 * which so records both how often it ran and what it saw.
 */
#include "Kit/SampleObservable.h"

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Common/ShownLiveUpdate.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace corvane::ui {
namespace {

using testing::SampleObservable;

TEST(ShownLiveUpdate, AViewRendersOnlyWhileShownAndCatchesUpWhenShownAgain) {
    SampleObservable model;
    QWidget view;
    view.resize(40, 40);
    std::vector<int> rendered;
    ShownLiveUpdate::bind(&view, [&] { rendered.push_back(model.count()); });
    model.setCount(1);
    EventLoop::drain();
    EXPECT_TRUE(rendered.empty()) << "never shown yet";

    view.show();
    EventLoop::drain();
    EXPECT_EQ(rendered, std::vector<int>{1});
    model.setCount(2);
    EventLoop::drain();
    EXPECT_EQ(rendered, (std::vector<int>{1, 2}));

    view.hide();
    // Drained after each change so that the seven cannot merge into one: a render while hidden
    // would leave its own number in the list.
    for (int count = 3; count <= 9; ++count) {
        model.setCount(count);
        EventLoop::drain();
    }
    EXPECT_EQ(rendered, (std::vector<int>{1, 2})) << "nothing drawn while hidden";
    view.show();
    EventLoop::drain();
    EXPECT_EQ(rendered, (std::vector<int>{1, 2, 9})) << "one render of what changed meanwhile";
    model.setCount(10);
    EventLoop::drain();
    EXPECT_EQ(rendered, (std::vector<int>{1, 2, 9, 10}));
}

} // namespace
} // namespace corvane::ui
