#include "CorvaneUI/Platform/DefaultApplication.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::ui {
namespace {

using corvane::testing::TemporaryFolder;

// A desktop of its own: a home's config and data folders over one system data folder.
struct Desktop {
    TemporaryFolder folder;
    std::filesystem::path home = folder / "home";
    std::filesystem::path system = folder / "system";

    DefaultApplication lookup(std::map<std::string, std::string> environment = {}) const {
        environment.emplace("XDG_DATA_DIRS", system.string());
        environment.emplace("XDG_CONFIG_DIRS", (folder / "etc").string());
        return DefaultApplication(DefaultApplication::Places::of(environment, home));
    }
    void entry(const std::filesystem::path &dataDir, const std::string &relative,
               const std::string &body = "") const {
        folder.write(
            (dataDir / "applications" / relative).lexically_relative(folder.path()).string(),
            "[Desktop Entry]\nType=Application\nExec=true\n" + body);
    }
    void list(const std::filesystem::path &file, const std::string &text) const {
        folder.write(file.lexically_relative(folder.path()).string(), text);
    }
    std::filesystem::path userList() const { return home / ".config" / "mimeapps.list"; }
    std::filesystem::path userData() const { return home / ".local" / "share"; }
};

TEST(DefaultApplication, TheDefaultOfTheMostImportantListThatIsInstalledWins) {
    Desktop d;
    d.entry(d.system, "org.gnome.TextEditor.desktop", "MimeType=text/plain;\n");
    d.entry(d.system, "kitty-open.desktop");
    d.entry(d.system, "org.kde.kate.desktop");
    d.list(d.system / "applications" / "mimeapps.list",
           "[Default Applications]\ntext/plain=org.kde.kate.desktop\n");
    EXPECT_EQ(d.lookup().forTypes({"text/plain"}), "org.kde.kate.desktop");
    // The user's list comes first; an entry that is not installed is passed over.
    d.list(d.userList(), "# mine\n[Default Applications]\n"
                         "text/plain = gone.desktop; kitty-open.desktop;\n");
    EXPECT_EQ(d.lookup().forTypes({"text/plain"}), "kitty-open.desktop");
    // The desktop's own list before the common one.
    d.list(d.home / ".config" / "gnome-mimeapps.list",
           "[Default Applications]\ntext/plain=org.gnome.TextEditor.desktop\n");
    EXPECT_EQ(d.lookup({{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}).forTypes({"text/plain"}),
              "org.gnome.TextEditor.desktop");
    EXPECT_EQ(d.lookup().forTypes({"text/plain"}), "kitty-open.desktop");
    // A type is matched whatever its letter case; an unknown type has no application.
    EXPECT_EQ(d.lookup().forTypes({"Text/Plain"}), "kitty-open.desktop");
    EXPECT_EQ(d.lookup().forTypes({"application/x-nothing"}), std::nullopt);
}

// Without a default, the lists' added associations come before the entries' own MimeType=,
// and removed ones count for neither.
TEST(DefaultApplication, WithoutADefaultTheAssociationsLessTheRemovedOnesDecide) {
    Desktop d;
    d.entry(d.system, "a-viewer.desktop", "MimeType=image/png;image/x-foo;\n");
    d.entry(d.system, "b-viewer.desktop", "MimeType=image/png;\n");
    d.entry(d.system, "added.desktop");
    EXPECT_EQ(d.lookup().forTypes({"image/png"}), "a-viewer.desktop");
    d.list(d.userList(), "[Removed Associations]\nimage/png=a-viewer.desktop;\n");
    EXPECT_EQ(d.lookup().forTypes({"image/png"}), "b-viewer.desktop");
    d.list(d.system / "applications" / "mimeapps.list",
           "[Added Associations]\nimage/png=added.desktop;\n");
    EXPECT_EQ(d.lookup().forTypes({"image/png"}), "added.desktop");
    // A default of any of the types, a parent type's included, comes before any association.
    d.list(d.userList(), "[Default Applications]\nimage/x-parent=b-viewer.desktop\n");
    EXPECT_EQ(d.lookup().forTypes({"image/png", "image/x-parent"}), "b-viewer.desktop");
}

// Desktop ids name entries in subfolders ("kde-x.desktop" may be "kde/x.desktop"); an entry in
// the user's data folder hides the system's, and a hidden one is no application at all.
TEST(DefaultApplication, EntriesAreFoundByTheirIdsAndHiddenOnesAreNone) {
    Desktop d;
    d.entry(d.system, "kde/konsole-run.desktop", "MimeType=application/x-shellscript;\n");
    d.entry(d.system, "shown.desktop", "MimeType=text/x-log;\n");
    d.list(d.userList(), "[Default Applications]\ntext/x-csrc=kde-konsole-run.desktop\n"
                         "text/x-python=../escape.desktop;shown.desktop\n");
    EXPECT_EQ(d.lookup().forTypes({"text/x-csrc"}), "kde-konsole-run.desktop");
    EXPECT_EQ(d.lookup().forTypes({"application/x-shellscript"}), "kde-konsole-run.desktop");
    EXPECT_EQ(d.lookup().forTypes({"text/x-python"}), "shown.desktop") << "no path is an id";
    d.entry(d.userData(), "shown.desktop", "Hidden=true\n");
    EXPECT_EQ(d.lookup().forTypes({"text/x-python"}), std::nullopt);
    EXPECT_EQ(d.lookup().forTypes({"text/x-log"}), std::nullopt);
}

// The file's type comes from the MIME database by its name and its first bytes; its parent
// types are asked after it.
TEST(DefaultApplication, AFilesTypeAndItsParentsAreAsked) {
    Desktop d;
    d.entry(d.system, "shells.desktop");
    d.entry(d.system, "texts.desktop");
    d.list(d.userList(), "[Default Applications]\napplication/x-shellscript=shells.desktop\n"
                         "text/plain=texts.desktop\n");
    const auto script = d.folder.write("work/build", "#!/bin/sh\necho hi\n");
    const auto notes = d.folder.write("work/notes.txt", "hello\n");
    const auto source = d.folder.write("work/main.c", "int main(void) { return 0; }\n");
    EXPECT_EQ(d.lookup().forFile(script), "shells.desktop");
    EXPECT_EQ(d.lookup().forFile(notes), "texts.desktop");
    EXPECT_EQ(d.lookup().forFile(source), "texts.desktop") << "C source is a kind of text";
    EXPECT_EQ(d.lookup().forFile(d.folder / "work" / "image.png"), std::nullopt);
}

TEST(DefaultApplication, ReadsTheXdgFoldersWithTheirDefaults) {
    const auto places = DefaultApplication::Places::of({}, "/home/u");
    EXPECT_EQ(places.configDirs,
              (std::vector<std::filesystem::path>{"/home/u/.config", "/etc/xdg"}));
    EXPECT_EQ(places.dataDirs, (std::vector<std::filesystem::path>{
                                   "/home/u/.local/share", "/usr/local/share", "/usr/share"}));
    EXPECT_TRUE(places.desktops.empty());
    const auto set = DefaultApplication::Places::of({{"XDG_CONFIG_HOME", "/c"},
                                                     {"XDG_CONFIG_DIRS", "/x:relative:/y"},
                                                     {"XDG_DATA_HOME", "not/absolute"},
                                                     {"XDG_DATA_DIRS", "/d"},
                                                     {"XDG_CURRENT_DESKTOP", "KDE"}},
                                                    "/home/u");
    EXPECT_EQ(set.configDirs, (std::vector<std::filesystem::path>{"/c", "/x", "/y"}));
    EXPECT_EQ(set.dataDirs, (std::vector<std::filesystem::path>{"/home/u/.local/share", "/d"}));
    EXPECT_EQ(set.desktops, (std::vector<std::string>{"kde"}));
}

} // namespace
} // namespace corvane::ui
