#include "CorvaneCore/System/FolderGuards.h"
#include "Support/Eventually.h"
#include "Support/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/inotify.h>

using namespace corvane;
using namespace corvane::core;

namespace {

// Notes the names its guards are woken for.
class HeardNames final : public FolderGuards::Listener {
public:
    void guardFired(const FolderGuards::Handle &, std::string_view name, bool) override {
        std::lock_guard hold(lock_);
        names_.emplace_back(name);
    }
    void guardsOverflowed() override {}

    std::vector<std::string> names() const {
        std::lock_guard hold(lock_);
        return names_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> names_;
};

} // namespace

// A folder guarded for what arrives on the way to a root sees files come and go beside that way
// (a home, a temporary folder): only the entry of the way's next step wakes the guard's listener.
TEST(FolderGuardsTest, OnlyTheEntryOnTheWayWakesTheListener) {
    struct Case {
        const char *what;
        FolderGuards::Kind kind;
        // Made and removed beside the way, before the step on it.
        std::function<void(const std::filesystem::path &)> beside;
        std::function<void(const std::filesystem::path &)> step;
    };
    const std::vector<Case> cases = {
        {"a missing root's next folder arrives", FolderGuards::Kind::arrivals,
         [](const std::filesystem::path &folder) {
             std::ofstream(folder / "churn") << "x";
             std::filesystem::remove(folder / "churn");
             std::filesystem::create_directory(folder / "other");
             std::filesystem::rename(folder / "other", folder / "moved");
         },
         [](const std::filesystem::path &folder) {
             std::filesystem::create_directory(folder / "next");
         }},
        {"a link on the way is replaced", FolderGuards::Kind::entries,
         [](const std::filesystem::path &folder) {
             std::ofstream(folder / "churn") << "x";
             std::filesystem::rename(folder / "churn", folder / "moved");
             std::filesystem::remove(folder / "moved");
         },
         [](const std::filesystem::path &folder) {
             std::filesystem::create_directory_symlink(folder / "moved", folder / "next");
         }},
    };
    auto addWatch = [](int fd, const char *path, std::uint32_t mask) {
        return ::inotify_add_watch(fd, path, mask);
    };
    auto guards = FolderGuards::shared();
    ASSERT_TRUE(guards);
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        corvane::testing::TemporaryFolder temporary;
        HeardNames listener;
        FolderGuards::Handle handle;
        ASSERT_TRUE(guards->guard(test.kind, temporary.path(), "next", listener, addWatch, handle));
        test.beside(temporary.path());
        test.step(temporary.path());
        // The events of one watch come in order: once the step is heard, anything beside it
        // would have been heard before.
        EXPECT_TRUE(corvane::testing::eventually([&] { return !listener.names().empty(); }));
        EXPECT_EQ(listener.names(), std::vector<std::string>{"next"});
        guards->releaseAll(listener);
    }
}
