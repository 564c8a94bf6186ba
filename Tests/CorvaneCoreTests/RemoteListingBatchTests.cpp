/*
 * Tests how several folder listings share one shell run: batch joins the requests into one script,
 * parts cuts the joined output back into one result for each request, and the request's own answer
 * function reads its piece. One test runs a joined script in a local shell and compares it with
 * separate runs; the others pin the joined script with its budgets, and the cutting rules on
 * hand-written output. Pieces are matched by index, so marks and limits must be passed in the
 * order of the requests.
 */
#include "CorvaneCore/Remote/Files/RemoteFileScripts.h"
#include "CorvaneCore/Remote/Files/RemoteProjectFileSystem.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "HostingTestSupport.h"
#include "Support/IndexingTestSupport.h"
#include "model/ProjectFileError.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace corvane;
using namespace corvane::core;
using corvane::core::testing::LocalShellRunner;
using corvane::testing::TemporaryFolder;
using namespace std::chrono_literals;

namespace {

// The listed paths are absolute, so the home given here need not exist.
RemoteFileDialect localDialect() {
    RemoteFileDialect dialect;
    dialect.system = {RemoteConnectReport::System::Kind::linux, {}};
    dialect.flavour = RemoteFileDialect::Flavour::gnu;
    dialect.headTakesNUL = true;
    dialect.home = "/nonexistent-home";
    return dialect;
}

Bytes listingBytes(std::string_view value) {
    return Bytes(value.begin(), value.end());
}

// The listing, or the kind and text of the error the reader threw.
std::string readOf(const RemoteFileRequest<FolderListing> &request, const RemoteRunResult &result) {
    // Success and failure both become text, so two runs compare equal only if the entries and
    // their order match, or the error's kind and text do.
    try {
        const FolderListing listing = request.answer(result);
        std::string names;
        for (const auto &entry : listing.entries)
            names += entry.name + ";";
        return names + (listing.isComplete ? "" : " (cut)");
    } catch (const ProjectFileError &error) {
        return "error " + std::to_string(static_cast<int>(error.kind())) + " " +
               error.text().value_or("");
    }
}

// Fixes all fields but the output and the truncated flag. The same "noise" and 3s stand in the
// expected parts, so the comparison also shows that cutting carries them over.
RemoteRunResult ran(std::string_view output, bool truncated = false) {
    return RemoteRunResult{0, listingBytes(output), "noise", truncated, 3s, std::nullopt};
}

} // namespace

TEST(RemoteListingBatch, AJoinedScriptAnswersEachFolderAsItsOwnScriptWould) {
    TemporaryFolder folder;
    const auto root = folder.path();
    std::filesystem::create_directories(root / "a/sub");
    std::ofstream(root / "a/one.txt") << "1";
    std::filesystem::create_directories(root / "it's");
    std::ofstream(root / "it's/two\ttab") << "2";
    // The missing folder stands in the middle: its failure must not keep the third listing from
    // running. The quote in the last folder's name and the tab in its file's name must get through
    // quoting and reading unharmed.
    const std::vector<std::string> folders{(root / "a").string(), (root / "missing").string(),
                                           (root / "it's").string()};
    std::vector<RemoteFileRequest<FolderListing>> requests;
    for (const auto &path : folders)
        requests.push_back(RemoteFileScripts::list(path, false, localDialect()));

    auto runner = std::make_shared<LocalShellRunner>();
    const auto joined = RemoteProjectFileSystem::batch(requests);
    ASSERT_EQ(joined.marks.size(), 3U);
    const RemoteRunResult together = runner->run(joined.script, joined.timeout, joined.outputLimit);
    std::vector<std::int64_t> limits;
    for (const auto &request : requests)
        limits.push_back(request.outputLimit);
    const auto pieces = RemoteProjectFileSystem::parts(together, joined.marks, limits);
    ASSERT_EQ(pieces.size(), 3U);

    for (std::size_t index = 0; index < requests.size(); ++index) {
        // A piece is empty when its mark never came, so this is asserted before the piece is
        // dereferenced.
        ASSERT_TRUE(pieces[index]) << index;
        const RemoteRunResult alone = runner->run(requests[index].script, requests[index].timeout,
                                                  requests[index].outputLimit);
        EXPECT_EQ(readOf(requests[index], *pieces[index]), readOf(requests[index], alone))
            << folders[index];
    }
    // The loop would also pass if both runs failed alike, so one listing is pinned in full. The
    // folder sub comes before one.txt, although it sorts after it by name.
    EXPECT_EQ(readOf(requests[0], *pieces[0]), "sub;one.txt;");
}

TEST(RemoteListingBatch, JoinsRequestsWithMarksAndSumsTheirBudgets) {
    std::vector<RemoteFileRequest<FolderListing>> requests;
    // Only the second body ends in a newline, yet the script expected below has exactly one
    // newline before each closing parenthesis.
    for (const auto &[body, timeout, limit] :
         std::vector<std::tuple<std::string, std::chrono::nanoseconds, std::int64_t>>{
             {"echo one", 10s, 100}, {"echo two\n", 25s, 200}, {"echo three", 5s, 300}})
        requests.push_back({RemoteScript(body, "CORVANE_own"), timeout, limit, std::nullopt, {}});

    // A lone request needs no cutting: its script and budgets pass through unchanged and there are
    // no marks.
    const auto single = RemoteProjectFileSystem::batch({requests[1]});
    EXPECT_EQ(single.script, requests[1].script);
    EXPECT_TRUE(single.marks.empty());
    EXPECT_EQ(single.timeout, 25s);
    EXPECT_EQ(single.outputLimit, 200);

    const auto joined = RemoteProjectFileSystem::batch(requests);
    ASSERT_EQ(joined.marks.size(), 3U);
    // Takes off the two characters "_0"; the rest of the mark is shared by the whole batch.
    const std::string prefix = joined.marks[0].substr(0, joined.marks[0].size() - 2);
    EXPECT_TRUE(prefix.starts_with("CORVANE_FOLDER_"));
    EXPECT_EQ(joined.marks[1], prefix + "_1");
    EXPECT_EQ(joined.marks[2], prefix + "_2");
    EXPECT_TRUE(joined.script.startMark.starts_with("CORVANE_"));
    EXPECT_NE(joined.script.startMark, "CORVANE_own");
    // The longest timeout, 25s, plus 2s for each of the two further requests makes 29s; the
    // timeouts are not added up.
    EXPECT_EQ(joined.timeout, 25s + 2 * 2s);
    const auto markBytes = static_cast<std::int64_t>(joined.marks[0].size());
    // The limits do add up, 100 + 200 + 300, with room for each mark's line on top.
    EXPECT_EQ(joined.outputLimit, 600 + 3 * (markBytes + 8));
    // Each body runs in a subshell, so an exit or a changed folder in one does not touch the next,
    // and /dev/null as input keeps a body from reading what is meant for the shell.
    EXPECT_EQ(joined.script.body,
              "printf '%s\\n' '" + joined.marks[0] + "'\n(\necho one\n) </dev/null\n" +
                  "printf '%s\\n' '" + joined.marks[1] + "'\n(\necho two\n) </dev/null\n" +
                  "printf '%s\\n' '" + joined.marks[2] + "'\n(\necho three\n) </dev/null\n");
}

TEST(RemoteListingBatch, CutsAnAnswerByItsMarksAndSaysWhatWasLostOrCut) {
    using Parts = std::vector<std::optional<RemoteRunResult>>;
    const std::vector<std::string> marks{"M_0", "M_1", "M_2"};
    const std::vector<std::int64_t> limits{100, 4, 100};
    const auto part = [](std::string_view bytes, bool truncated) {
        return std::optional(
            RemoteRunResult{0, listingBytes(bytes), "noise", truncated, 3s, std::nullopt});
    };
    struct Case {
        const char *name;
        RemoteRunResult result;
        Parts expected;
    };
    // A part runs from its mark's line to the next expected mark. With M_1 absent, the M_2 line is
    // plain content of the first part and both later parts are empty optionals. Seven bytes
    // against a limit of 4 leave "bbbb", marked as truncated. A mark with nothing after it gives
    // an empty part, not a missing one.
    const std::vector<Case> cases{
        {"all three",
         ran("M_0\na\nM_1\nb\nM_2\nc\n"),
         {part("a\n", false), part("b\n", false), part("c\n", false)}},
        {"a part over its limit is cut",
         ran("M_0\na\nM_1\nbbbbbb\nM_2\n"),
         {part("a\n", false), part("bbbb", true), part("", false)}},
        {"a mark that never came ends the search",
         ran("M_0\na\nM_2\nc\n"),
         {part("a\nM_2\nc\n", false), std::nullopt, std::nullopt}},
        {"a cut run cuts the last part only",
         ran("M_0\na\nM_1\nb\n", true),
         {part("a\n", false), part("b\n", true), std::nullopt}},
        {"nothing came", ran(""), {std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto &test : cases)
        EXPECT_EQ(RemoteProjectFileSystem::parts(test.result, marks, limits), test.expected)
            << test.name;
    EXPECT_TRUE(RemoteProjectFileSystem::parts(ran("M_0\n"), {}, {}).empty());
}
