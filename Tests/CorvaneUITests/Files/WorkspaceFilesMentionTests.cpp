/*
 * Checks how files are typed into the agent session in front as mentions, and when that is
 * refused. Each test sets the session's provider, computer and folder, calls `mention` with paths,
 * and compares the recorded text with what the agent should get. A path inside the session's
 * folder becomes relative to it, with links resolved for the comparison, and is quoted where
 * needed; several files go out as one text. The paths carry no computer of their own, so the
 * workspace's root says which computer they are on.
 */
#include "Files/FileServicesFixture.h"
#include "Files/WorkspaceRecorder.h"

#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

// A workspace whose session in front runs where the test says and records what is typed.
struct MentionWorkspace : FileServicesFixture, WorkspaceRecorder {
    // The base classes are built before this member and destroyed after it, so the recorder behind
    // `hooks()` exists for as long as the workspace can call it.
    WorkspaceFiles files{nullptr, &background, nullptr, &services, hooks()};

    MentionWorkspace() {
        frontSession = FrontSession{};
        hear(files);
    }
};

TEST(WorkspaceFilesMentionTest,
     AMentionIsRelativeQuotedAndMarkedForTheAgentThenTheTerminalTakesOver) {
    // Spaces bring the quotes, and only inside quotes are a quote or backslash escaped: "ends in
    // \" gets its backslash doubled, while `a"b.txt` has no space and stays as it is. The
    // session's folder "/w" has no relative name and is written in full. Each mention ends in a
    // space, so that what is typed next does not run into it.
    struct Case {
        ProviderID provider;
        std::filesystem::path file;
        const char *typed;
    } cases[] = {
        {ProviderID::claudeCode, "/w/src/a b.txt", "@\"src/a b.txt\" "},
        {ProviderID::codex, "/w/src/a b.txt", "\"src/a b.txt\" "},
        // A quote or backslash in a quoted name cannot end the quote early.
        {ProviderID::claudeCode, "/w/say \"hi\" now.txt", "@\"say \\\"hi\\\" now.txt\" "},
        {ProviderID::codex, "/w/ends in \\", "\"ends in \\\\\" "},
        {ProviderID::codex, "/w/a\"b.txt", "a\"b.txt "},
        {ProviderID::codex, "/w", "/w "},
        {ProviderID::claudeCode, "/elsewhere/x.c", "@/elsewhere/x.c "},
    };
    for (const Case &c : cases) {
        MentionWorkspace w;
        w.frontSession->provider = c.provider;
        EXPECT_TRUE(w.run(w.files.mention({c.file}))) << c.typed;
        ASSERT_EQ(w.typed.size(), 1u);
        EXPECT_EQ(w.typed.front(), c.typed);
        EXPECT_EQ(w.terminalFocused, 1) << "the user goes on typing in the session";
    }
}

// A name that is not UTF-8 text would reach the agent with replacement characters, naming another
// file; a line break in one would submit the prompt early. Nothing is typed, and the panel says
// why.
TEST(WorkspaceFilesMentionTest, ANameTheAgentWouldMisreadIsRefusedWithItsReason) {
    const struct {
        std::filesystem::path refused;
        const char *reason;
    } cases[] = {
        {"/w/m\xff.txt", "Its name is not UTF-8 text, and the agent would read another name."},
        {"/w/two\nlines.txt", "Its name has a line break or another control character in it, "
                              "which the agent would take as a key."},
        {"/w/tab\there.txt", "Its name has a line break or another control character in it, "
                             "which the agent would take as a key."},
    };
    for (const auto &c : cases)
        for (const ProviderID provider : {ProviderID::claudeCode, ProviderID::codex}) {
            SCOPED_TRACE(c.refused.string());
            MentionWorkspace w;
            w.frontSession->provider = provider;
            // The good file comes first, so this also shows that the whole list is checked before
            // anything is typed.
            EXPECT_FALSE(w.run(w.files.mention({"/w/fine.txt", c.refused})));
            EXPECT_TRUE(w.typed.empty()) << "not even the file whose name is fine";
            EXPECT_EQ(w.terminalFocused, 0);
            ASSERT_TRUE(w.files.alert().has_value());
            const auto *failed = std::get_if<WorkspaceAlert::Failed>(&w.files.alert()->value);
            ASSERT_NE(failed, nullptr);
            EXPECT_EQ(failed->error, CorvaneError::fileNotMentioned(c.refused, c.reason));
        }
}

// A path through a link into the session's folder, or a session started in a folder through a
// link, is still written relative to the folder: both sides are compared with their links
// resolved, as far as the path exists.
TEST(WorkspaceFilesMentionTest, AFileReachedThroughALinkIsWrittenRelativeToTheRealFolder) {
    MentionWorkspace w;
    // "new/b.c" is never written. Its path through the link is resolved up to the folder that
    // exists and the rest is appended, which still gives "new/b.c". The link itself resolves to
    // the session's folder, so it has no relative name and is written as it was given, not as its
    // target.
    const std::filesystem::path real = w.root / "real", link = w.root / "link";
    w.write("real/src/a.c", "");
    w.write("other/x.c", "");
    std::filesystem::create_directory_symlink(real, link);
    struct Case {
        std::filesystem::path folder, file;
        std::string typed;
    } cases[] = {
        {real, link / "src/a.c", "@src/a.c "},
        {link, real / "src/a.c", "@src/a.c "},
        {real, link / "new/b.c", "@new/b.c "},
        {real, w.root / "other/x.c", "@" + (w.root / "other/x.c").string() + " "},
        {real, link, "@" + link.string() + " "},
    };
    for (const Case &c : cases) {
        w.frontSession->workingDirectory = c.folder;
        // One workspace serves all the cases, so what the case before typed has to go first.
        w.typed.clear();
        EXPECT_TRUE(w.run(w.files.mention({c.file}))) << c.file;
        ASSERT_EQ(w.typed.size(), 1u) << c.file;
        EXPECT_EQ(w.typed.front(), c.typed) << c.folder << " " << c.file;
    }
}

TEST(WorkspaceFilesMentionTest, ASessionOnAnotherComputerTakesOnlyThatComputersFiles) {
    const MachineID lab = MachineID::fromRawValue("0123456789ab").value();
    const MachineID other = MachineID::fromRawValue("ba9876543210").value();
    MentionWorkspace w;
    w.frontSession->machine = lab;
    // The trailing "/" must not spoil the comparison. The root below is "/srv", yet
    // "/srv/app/main.c" comes out as "main.c" and not "app/main.c": paths are relative to the
    // session's folder, not to the root.
    w.frontSession->workingDirectory = "/srv/app/";
    w.files.root().follow(std::filesystem::path(w.root), std::nullopt);
    EXPECT_FALSE(w.run(w.files.mention({"/srv/app/main.c"}))) << "the root is on this computer";
    w.files.root().follow(FileLocation{other, "/srv"});
    EXPECT_FALSE(w.run(w.files.mention({"/srv/app/main.c"}))) << "the root is on another computer";
    EXPECT_TRUE(w.typed.empty());

    w.files.root().follow(FileLocation{lab, "/srv"});
    EXPECT_TRUE(w.run(w.files.mention({"/srv/app/main.c", "/srv/app/", "/opt/x y"})));
    ASSERT_EQ(w.typed.size(), 1u);
    EXPECT_EQ(w.typed.front(), "@main.c @/srv/app @\"/opt/x y\" ");
}

// On a computer the panel's listing knows where a link leads: a link outside the session's folder
// that leads into it is written as its target's relative path; one that leads outside as itself.
TEST(WorkspaceFilesMentionTest, ALinkListedOnAnotherComputerIsWrittenByItsTarget) {
    const MachineID lab = MachineID::fromRawValue("0123456789ab").value();
    MentionWorkspace w;
    auto remote = std::make_shared<FakeProjectFileSystem>(lab);
    auto link = [](const std::string &name, const std::string &target) {
        FolderListing::Entry entry;
        entry.name = name;
        entry.path = "/srv/" + name;
        entry.resolvedPath = target;
        entry.stat.kind = FileStat::Kind::regular;
        entry.stat.symlinkTarget = target;
        return entry;
    };
    remote->folders["/srv"] =
        FolderListing({link("inside", "/srv/app/main.c"), link("outside", "/opt/x.c")}, 0, true,
                      true, std::nullopt);
    w.frontSession->machine = lab;
    w.frontSession->workingDirectory = "/srv/app";
    w.files.root().follow(FileLocation{lab, "/srv"});
    w.files.root().machineAnswered(lab, remote);
    w.files.setPanelVisible(true);
    // The links' targets are known only from the listing, so the mention has to wait until the
    // visible panel's tree has loaded it. The fake computer's links cannot be resolved on this
    // computer's disk.
    ASSERT_TRUE(
        w.until([&] { return w.files.tree() && w.files.tree()->loadedNode("/srv/outside"); }));
    EXPECT_TRUE(w.run(w.files.mention({"/srv/inside", "/srv/outside"})));
    ASSERT_EQ(w.typed.size(), 1u);
    EXPECT_EQ(w.typed.front(), "@main.c @/srv/outside ");
}

TEST(WorkspaceFilesMentionTest, TheMenuMentionsThePanelsSelectionOrTheFrontFile) {
    MentionWorkspace w;
    w.files.root().follow(std::filesystem::path(w.root), std::nullopt);
    // The selection is set while the panel is hidden and must survive until it is shown, but it
    // counts only while the user can see it.
    w.files.setPanelSelectedFiles({w.root / "a.txt"});
    EXPECT_TRUE(w.files.filesToMention(true).empty()) << "the panel is hidden";
    w.files.setPanelVisible(true);
    EXPECT_EQ(w.files.filesToMention(true), std::vector<std::filesystem::path>{w.root / "a.txt"});
    EXPECT_TRUE(w.files.filesToMention(false).empty()) << "no front tab";

    w.files.editorTabs().open(FileLocation{std::nullopt, (w.root / "missing.txt").string()},
                              std::nullopt, true);
    w.until([&] {
        return w.files.editorTabs().frontEditor() &&
               !w.files.editorTabs().frontEditor()->isLoading();
    });
    EXPECT_TRUE(w.files.filesToMention(false).empty()) << "a tab that failed to load";
    EXPECT_TRUE(w.files.canMention());
    // Without a session in front there is nowhere to type, so the menu's mention fails even though
    // the panel still has a file selected.
    w.frontSession.reset();
    EXPECT_FALSE(w.files.canMention());
    EXPECT_FALSE(w.run(w.files.mentionFromMenu()));
}

} // namespace
} // namespace corvane::ui::testing
