#include "CorvaneUI/Windows/WindowRegistry.h"

#include "WindowModel/WindowFixture.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

struct RegistryWorld {
    testing::WindowFixture fixture;
    int made = 0;
    WindowRegistry registry{[this](const WindowID &id) {
        ++made;
        return std::make_unique<AppModel>(id, fixture.context());
    }};
};

TEST(WindowRegistry, MakesOneModelPerWindowAndHandsItItself) {
    RegistryWorld world;
    AppModel &primary = world.registry.model(WindowID::primary());
    EXPECT_EQ(&world.registry.model(WindowID::primary()), &primary);
    EXPECT_EQ(world.made, 1);
    EXPECT_EQ(primary.windows(), &world.registry);

    const WindowID other = WindowID::openingFor(*SessionKey::fromRawValue("claude:abc"));
    AppModel &second = world.registry.model(other);
    EXPECT_NE(&second, &primary);
    const auto ordered = world.registry.modelsInOrder();
    ASSERT_EQ(ordered.size(), 2u);
    // Ordered by the identity's text, so the same windows always come in the same order.
    const bool primaryFirst = WindowID::primary().id.uppercaseText() < other.id.uppercaseText();
    EXPECT_EQ(ordered[0], primaryFirst ? &primary : &second);
    EXPECT_EQ(world.registry.modelShowing(*SessionKey::fromRawValue("claude:abc")), nullptr);
}

TEST(WindowRegistry, TheMainWindowIsKeptAsideOnlyWhileOthersStayOpen) {
    RegistryWorld world;
    const WindowID other = WindowID::openingFor(*SessionKey::fromRawValue("claude:abc"));
    AppModel *primary = &world.registry.model(WindowID::primary());
    world.registry.model(other);

    world.registry.windowClosed(WindowID::primary(), true);
    EXPECT_EQ(world.registry.existingModel(WindowID::primary()), primary);

    world.registry.windowClosed(other, true);
    EXPECT_EQ(world.registry.existingModel(other), nullptr);

    world.registry.windowClosed(WindowID::primary(), false);
    EXPECT_EQ(world.registry.existingModel(WindowID::primary()), nullptr);
    world.registry.model(WindowID::primary());
    EXPECT_EQ(world.made, 3);
}

} // namespace
} // namespace corvane::ui
