/*
 * Checks that paths, which are bytes and need not be UTF-8, survive being kept in JSON text. One
 * test takes single paths through encoding and decoding; the other sends a whole workspace state
 * through the window state's text and back. Paths in valid UTF-8 are stored unchanged, so state
 * that holds plain paths still reads.
 */
#include "CorvaneUI/Files/Workspace/StoredPathText.h"
#include "CorvaneUI/Files/Workspace/WorkspaceSavedState.h"
#include "CorvaneUI/WindowModel/WindowState.h"

#include "model/Json.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

TEST(StoredPathText, EveryPathComesBackAsItWasAndUtf8OnesAreStoredAsTheyAre) {
    // The cases are plain ASCII, valid non-ASCII, two bytes that UTF-8 never uses, a lead byte
    // with nothing after it, an empty path, and a NUL followed by x. The last gives its length, 2,
    // because a string made from the literal alone would end at the NUL.
    for (const std::string &path : {std::string("/home/u/notes.md"), std::string("/h/caf\u00e9"),
                                    std::string("/h/bad\xff\xfe.txt"), std::string("\xc3"),
                                    std::string(""), std::string("\0x", 2)}) {
        const std::string stored = StoredPathText::encoded(path);
        EXPECT_EQ(StoredPathText::decoded(stored), path) << path;
        // Coming back intact is not enough: the stored form must also be fit for a JSON string.
        EXPECT_NO_THROW((void)json::dump(Json(stored))) << path;
    }
    EXPECT_EQ(StoredPathText::encoded("/h/caf\u00e9"), "/h/caf\u00e9");
}

// A window whose workspace has a file open under a name that is not UTF-8 saves its state,
// and the state reads back with every path as it was; state saved before still reads.
TEST(StoredPathText, AWindowStateWithAPathThatIsNotUtf8SavesAndReadsBack) {
    // The byte e9 starts a longer UTF-8 sequence that never follows, so the root is not UTF-8. It
    // serves as a map key below as well as part of the values, so keys need encoding too.
    const std::string root = "/h/proj\xe9";
    const std::string file = root + "/bad\xff\xfe.txt";
    WorkspaceSavedState files;
    files.openFiles = std::map<std::string, std::string>{{root, file}};
    files.openTabs = std::map<std::string, WorkspaceSavedState::Texts>{{root, {file, root + "/a"}}};
    files.expandedFolders =
        std::map<std::string, WorkspaceSavedState::Texts>{{root, {root + "/sub\x80"}}};
    WorkspaceRemoteRootState remote{
        MachineID::fromIdentity("a computer"), "/r/\xfe", {}, {}, {}, {}};
    remote.openTabs = WorkspaceSavedState::Texts{"/r/\xfe/x\xff"};
    remote.openFile = "/r/\xfe/x\xff";
    files.remoteRoots = std::vector<WorkspaceRemoteRootState>{remote};

    WindowState state = WindowState::defaultState();
    state.files = OpaqueJson(files.toJson());
    std::string text;
    ASSERT_NO_THROW(text = state.encoded());
    const std::optional<WindowState> back = WindowState::decoded(text);
    ASSERT_TRUE(back && back->files);
    // Comparing whole states catches a path lost or altered in any of the fields set above.
    EXPECT_EQ(WorkspaceSavedState::fromJson(back->files->json()), files);

    // Only two of the fields are present, so reading must also accept a state without the others.
    const Json old = json::parse(R"({"openFiles": {"/h/p": "/h/p/a.txt"},
                                     "openTabs": {"/h/p": ["/h/p/a.txt"]}})");
    const WorkspaceSavedState read = WorkspaceSavedState::fromJson(old);
    EXPECT_EQ(read.openFiles, (std::map<std::string, std::string>{{"/h/p", "/h/p/a.txt"}}));
    EXPECT_EQ(read.openTabs,
              (std::map<std::string, WorkspaceSavedState::Texts>{{"/h/p", {"/h/p/a.txt"}}}));
}

} // namespace
} // namespace corvane::ui
