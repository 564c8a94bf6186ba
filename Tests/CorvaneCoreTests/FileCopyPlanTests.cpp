/*
 * Builds small trees in the fixture's folder and checks the plan that FileCopyPlan makes of them.
 * The plan lists folders, files and links under an arrival name, with a byte total and a count of
 * skipped entries. Later tests take one plan, give it another name and read its folders back in
 * the order for restoring their modes. The last test reads a file through CopySource in pieces.
 */
#include "CorvaneCore/Files/CopySource.h"
#include "CorvaneCore/Files/FileCopyPlan.h"
#include "FilesFixture.h"
#include "model/ProjectFileError.h"

#include <sys/socket.h>
#include <sys/un.h>

using namespace corvane;
using namespace corvane::core;

namespace {

using Plan = FileCopyPlan;

class FileCopyPlanTest : public corvane::core::testing::FilesTest {
protected:
    // A listening socket at the path, for an entry that is neither file, folder nor link.
    void socketAt(const std::string &path) {
        // Binding creates the socket's entry in the file system, and the entry outlives the
        // descriptor, which can therefore be closed at once.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path has to be shorter than the buffer: the zeroed struct then leaves a NUL after
        // the copied bytes.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::copy(path.begin(), path.end(), address.sun_path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }

    // Turns a refusal into its text for comparison. Another kind of exception passes through and
    // fails the test.
    template <typename Operation> static std::string refusal(Operation operation) {
        try {
            operation();
        } catch (const ProjectFileError &error) {
            return error.text().value_or("?");
        }
        // Reached when nothing was thrown, so a missing refusal shows up as a readable mismatch.
        return "no error";
    }
};

TEST_F(FileCopyPlanTest, WalksFoldersBeforeTheirContentsInNameOrder) {
    write("src/b", "bb");
    write("src/a", "a");
    write("src/sub/c", "ccc");
    write("src/.hidden", "h");
    write("src/Z", "");
    link("src/link", "../elsewhere");
    socketAt(at("src/socket"));
    ::chmod(at("src").c_str(), 0750);
    ::chmod(at("src/a").c_str(), 04644);

    Plan plan = Plan::of(at("src"), "t");
    std::vector<std::string> paths;
    for (const auto &item : plan.items)
        paths.push_back(planPath(item));
    // Names sort by byte value: "." before "Z" before "a". The folder t/sub stands before t/sub/c,
    // so a walk through the items meets a folder before its contents.
    EXPECT_EQ(paths, (std::vector<std::string>{"t", "t/.hidden", "t/Z", "t/a", "t/b", "t/link",
                                               "t/sub", "t/sub/c"}));
    // The link and the socket add no bytes, so the total is 7.
    EXPECT_EQ(plan.bytes, 1 + 0 + 1 + 2 + 3);
    // Inside a folder a socket is left out and counted; as the source itself it is refused, as the
    // next test shows.
    EXPECT_EQ(plan.skipped, 1);
    EXPECT_EQ(std::get<Plan::Folder>(plan.items[0]).mode, 0750);
    // The file was set to 04644, but the plan holds 0644: the set-user-ID bit is dropped.
    EXPECT_EQ(std::get<Plan::File>(plan.items[3]), (Plan::File{"t/a", at("src/a"), 1, 0644}));
    // The target is kept as written, though nothing exists there.
    EXPECT_EQ(std::get<Plan::Link>(plan.items[5]), (Plan::Link{"t/link", "../elsewhere"}));

    Plan single = Plan::of(at("src/sub/c"), "c");
    EXPECT_EQ(single.items, (std::vector<Plan::Item>{Plan::File{"c", at("src/sub/c"), 3, 0644}}));
    Plan topLink = Plan::of(at("src/link"), "l");
    EXPECT_EQ(topLink.items, (std::vector<Plan::Item>{Plan::Link{"l", "../elsewhere"}}));
}

TEST_F(FileCopyPlanTest, RefusesBadNamesAndSources) {
    write("f");
    socketAt(at("sock"));
    EXPECT_EQ(refusal([&] { Plan::of(at("f"), ".."); }), "\"..\" can't be used as a name");
    EXPECT_EQ(refusal([&] { Plan::of(at("f"), "a/b"); }), "\"a/b\" can't be used as a name");
    EXPECT_EQ(refusal([&] { Plan::of(at("f"), ""); }), "\"\" can't be used as a name");
    EXPECT_EQ(refusal([&] { Plan::of(at("gone"), "g"); }), "it is no longer there");
    EXPECT_EQ(refusal([&] { Plan::of(at("sock"), "s"); }), "it is not a file, a folder or a link");
}

TEST_F(FileCopyPlanTest, ArrivesUnderAnotherNameAndRestoresFoldersDeepestFirst) {
    write("t/a/x/file");
    folder("t/b");
    Plan plan = Plan::of(at("t"), "t");
    // The plan's own name changes nothing, so the result compares equal.
    EXPECT_EQ(plan.arriving("t"), plan);
    Plan renamed = plan.arriving("t 2");
    EXPECT_EQ(planPath(renamed.items.back()), "t 2/b");
    // The items are t, t/a, t/a/x, t/a/x/file and t/b, which puts the file at index 3.
    EXPECT_EQ(planPath(renamed.items[3]), "t 2/a/x/file");
    EXPECT_EQ(renamed.bytes, plan.bytes);
    EXPECT_THROW(plan.arriving(".."), ProjectFileError);

    std::vector<std::string> order;
    for (const auto &[path, mode] : plan.foldersDeepestFirst())
        order.push_back(path);
    // A folder comes after the folders inside it. Taking search permission from t first could make
    // t/a unreachable.
    EXPECT_EQ(order, (std::vector<std::string>{"t/a/x", "t/a", "t/b", "t"}));
    EXPECT_NE(plan, renamed);
    EXPECT_NE(std::hash<Plan>{}(plan), std::hash<Plan>{}(renamed));
}

TEST_F(FileCopyPlanTest, StreamsAFileInChunksAndNeverFollowsALink) {
    std::string file = write("ten", "0123456789");
    CopySource source(file);
    // Asking for zero bytes consumes nothing: the next read still starts at "0".
    EXPECT_TRUE(source.read(0).empty());
    EXPECT_EQ(source.read(4), bytes::fromText("0123"));
    EXPECT_EQ(source.read(1048576), bytes::fromText("456789"));
    // An empty answer to a non-zero request marks the end of the file.
    EXPECT_TRUE(source.read(1048576).empty());
    // The link's target exists, so the throw comes from the link itself and not from a missing
    // file.
    link("link", file);
    EXPECT_THROW(CopySource(at("link")), ProjectFileError);
}

} // namespace
