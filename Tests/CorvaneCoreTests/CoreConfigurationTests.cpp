#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/System/SystemError.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace corvane::core;

TEST(PathKeyTest, DropsTrailingSlashesButKeepsTheRoot) {
    const std::pair<const char *, const char *> cases[] = {
        {"/a/b///", "/a/b"}, {"/", "/"}, {"//", "/"}, {"/a", "/a"}};
    for (const auto &[path, key] : cases)
        EXPECT_EQ(pathKey(path), key) << path;
}

TEST(CoreConfigurationTest, PlacesEveryFileInsideTheSupportFolder) {
    auto configuration = CoreConfiguration::standard("/home/u/.local/share");
    EXPECT_EQ(configuration.supportDirectory, "/home/u/.local/share/Corvane");
    EXPECT_EQ(configuration.databaseURL, "/home/u/.local/share/Corvane/corvane.sqlite");
    EXPECT_EQ(configuration.hookSocketURL, "/home/u/.local/share/Corvane/hook.sock");
    EXPECT_EQ(configuration.launchSupportDirectory, "/home/u/.local/share/Corvane/launches");
    EXPECT_EQ(configuration.tmuxSocketURL(), "/home/u/.local/share/Corvane/tmux.sock");
    auto own = configuration.ownFolders();
    EXPECT_EQ(own[0], configuration.consoleDirectory());
    EXPECT_EQ(own[1], configuration.planUsageCheckDirectory());

    auto other = CoreConfiguration::standard("/home/u/.local/share");
    EXPECT_EQ(configuration, other);
    other.bundledTmuxURL = "/opt/corvane/libexec/corvane/tmux";
    EXPECT_NE(configuration, other);
}

TEST(SystemErrorTest, DescribesItselfOnOneLine) {
    EXPECT_EQ(SystemError("proc_listpids", std::nullopt, 0).description(), "proc_listpids: failed");
    EXPECT_EQ(SystemError("open", "/x/y", ENOENT).description(),
              std::string("open /x/y: ") + std::strerror(ENOENT));
    EXPECT_EQ(SystemError("read", std::nullopt, EIO, "").description(), "read: ");
    EXPECT_NE(SystemError("read", std::nullopt, EIO, "a"), SystemError("read", std::nullopt, EIO));
    EXPECT_TRUE(SystemError("stat", std::nullopt, ENOENT).isNotFound());
    EXPECT_TRUE(SystemError("stat", std::nullopt, ENOTDIR).isNotFound());
    EXPECT_FALSE(SystemError("stat", std::nullopt, EACCES).isNotFound());
}
