/*
 * Pins down the text protocol between the remote file system and the shell scripts it runs on a
 * machine. One half checks what is sent: path guards, quoted patterns, the tools named in a
 * script, and the timeout and output limit of a request. The other half feeds recorded or handmade
 * answers to the parsers and checks the value, or the words of the failure, that comes out. A
 * dialect links the two halves, since it decides both how a script is written and how its answer
 * is read. Most answers carry a closing mark, so that one cut off on the way is not taken for a
 * full one.
 */
#include "CorvaneCore/Remote/Files/RemoteFileScripts.h"
#include "CorvaneCore/Remote/Files/RemoteProjectFileSystem.h"
#include "Support/DefaultLocale.h"
#include "TestText.h"
#include "model/Json.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using corvane::testing::bytesOf;

namespace scripts = RemoteFileScripts;

// Builds a dialect with a digest tool, a base64 decode option and a runtime folder, so that saves
// can be built from it. A test that needs a machine without one of these copies the dialect and
// takes it away.
RemoteFileDialect dialectOf(RemoteFileDialect::Flavour flavour, bool caseSensitive = true) {
    RemoteFileDialect dialect;
    dialect.system = {flavour == RemoteFileDialect::Flavour::bsd
                          ? RemoteConnectReport::System::Kind::darwin
                          : RemoteConnectReport::System::Kind::linux,
                      {}};
    dialect.flavour = flavour;
    dialect.digest = RemoteFileTools::Digest::shasum;
    dialect.base64Decode = "-D";
    dialect.isCaseSensitive = caseSensitive;
    dialect.runtimeFolder = "/tmp/corvane";
    dialect.corvaneFolder = "/tmp/corvane";
    dialect.home = "/Users/u";
    return dialect;
}

// The two dialects differ in case sensitivity as well as flavour: patterns built for bsd must
// match letters in either case, and those built for gnu must not.
const RemoteFileDialect gnu = dialectOf(RemoteFileDialect::Flavour::gnu);
const RemoteFileDialect bsd = dialectOf(RemoteFileDialect::Flavour::bsd, false);

// Gives the words of the failure, or nothing if the action did not throw. Only ProjectFileError is
// caught, so another exception escapes and fails the test instead of being taken for an expected
// refusal.
std::optional<std::string> failureText(const std::function<void()> &action) {
    try {
        action();
    } catch (const ProjectFileError &error) {
        // Failures without a text show their kind's word.
        return error.text().value_or(
            RemoteProjectFileSystem::kindOf(std::make_exception_ptr(error)));
    }
    return std::nullopt;
}

RemoteRunResult resultOf(std::string_view output, bool truncated = false) {
    RemoteRunResult result;
    result.output = bytesOf(output);
    result.isTruncated = truncated;
    return result;
}

TEST(RemoteFileScriptsTests, GuardsPathsBeforeAnyScriptIsBuilt) {
    // A plain path is absolute, names something below the root, and has no empty, dot or dot-dot
    // part, no trailing slash and no NUL. A name such as .b is fine, as only whole parts of one or
    // two dots are refused. The explicit length 4 keeps the NUL and the b after it in the last
    // string.
    const std::vector<std::pair<std::string, bool>> plain{
        {"/a/.b", true},    {"/a b/c", true}, {"/", false},
        {"/a/", false},     {"/a//b", false}, {"/a/./b", false},
        {"/a/../b", false}, {"a/b", false},   {std::string("/a\0b", 4), false}};
    for (const auto &[path, ok] : plain)
        EXPECT_EQ(failureText([&] { scripts::checkPlain(path); }).has_value(), !ok) << path;
    EXPECT_EQ(failureText([] { scripts::checkAbsolute("a/b"); }),
              "\"a/b\" is not an absolute path");
    // The path is quoted in the message and a quote inside it is escaped, so a reader can tell
    // where the path ends.
    EXPECT_EQ(failureText([] { scripts::checkPlain("/a\"/"); }),
              "\"/a\\\"/\" is not a plain path to a file");

    // Compares whole path parts after dropping trailing slashes: /home/us starts with the same
    // letters as /home/u but is another folder. The home itself counts, a folder below it does
    // not, and with an empty or unknown home even the root gives false.
    const std::vector<std::tuple<std::string, std::optional<std::string>, bool>> above{
        {"/", "/home/u", true},          {"/home/", "/home/u/", true},
        {"/home/u", "/home/u", true},    {"/home/us", "/home/u", false},
        {"/home/u/x", "/home/u", false}, {"/", "", false},
        {"/", std::nullopt, false}};
    for (const auto &[path, home, expected] : above)
        EXPECT_EQ(scripts::isHomeOrAbove(path, home), expected) << path;
}

TEST(RemoteFileScriptsTests, ProtectedPatternsQuoteEveryRoot) {
    EXPECT_EQ(scripts::protectedPatterns({"/", "/a/b/", "rel"}, false), "/*|'/a/b'|'/a/b'/*");
    // With no roots there is still a pattern, so the script has something to match against. It
    // does not begin with a slash, so no absolute path can match it.
    EXPECT_EQ(scripts::protectedPatterns({}, false), "'\\nnothing protected'");
    // A single quote can't stand inside single quotes, so the literal is closed, an escaped quote
    // is added and the literal is opened again.
    EXPECT_EQ(scripts::patternLiteral("it's", false), "'it'\\''s'");
    // Ignoring case turns each ASCII letter into an unquoted bracket pair, while other characters
    // stay quoted. That is why é gets no pair and the star in the next check matches only a star.
    EXPECT_EQ(scripts::patternLiteral("/Users/Ab", true), "'/'[uU][sS][eE][rR][sS]'/'[aA][bB]");
    EXPECT_EQ(scripts::patternLiteral("/é*", true), "'/é*'");
}

TEST(RemoteFileScriptsTests, ReadsFileTimes) {
    // The fraction is read as nanoseconds: 5 is filled up to 500,000,000 and a tenth digit is cut,
    // not rounded. Nanoseconds count forward from the whole second below, so -1.25 becomes -2
    // seconds plus 750,000,000. A time needs a digit before the point, and one too large for the
    // seconds field gives nothing.
    const std::vector<std::pair<std::string, std::optional<FileTime>>> cases{
        {"12", FileTime{12, 0}},
        {"12.", FileTime{12, 0}},
        {"12.5", FileTime{12, 500'000'000}},
        {"1.1234567891", FileTime{1, 123'456'789}},
        {"-1.25", FileTime{-2, 750'000'000}},
        {"-3", FileTime{-3, 0}},
        {".5", std::nullopt},
        {"1e3", std::nullopt},
        {"1.2x", std::nullopt},
        {"99999999999999999999", std::nullopt}};
    for (const auto &[text, time] : cases)
        EXPECT_EQ(scripts::fileTime(text), time) << text;
}

TEST(RemoteFileScriptsTests, ReadsStatRecordsOfBothFlavours) {
    // Link targets travel as base64, so spaces, quotes and newlines in them can't break the
    // space-separated record. The newline at the end is dropped after decoding.
    const std::string target = bytes::base64Encode(std::string_view("../it's here\n"));
    // The fields are the writable mark, two kind letters, inode, size, time, octal mode, link
    // count, owner, group and link target, where a dash means no link. The type bits of 100644 are
    // dropped, which leaves 0644.
    const auto file = scripts::statRecord("w f f 42 7 1700000000.25 100644 2 501 20 -", gnu);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, FileStat(FileStat::Kind::regular, 42, 7, FileTime{1700000000, 250'000'000},
                              0644, 2, 501, 20, true));
    // A link that leads nowhere counts as missing, yet its target is kept so that it can still be
    // shown.
    const auto dangling = scripts::statRecord("- l L 43 5 1700000000 777 1 501 20 " + target, gnu);
    ASSERT_TRUE(dangling);
    EXPECT_EQ(dangling->kind, FileStat::Kind::missing);
    EXPECT_EQ(dangling->symlinkTarget, "../it's here");

    // Recorded from a BSD stat: the type rides in front of the permission bits.
    const auto folder = scripts::statRecord("- o40755 9 96 1700000001.000000001 755 3 0 0 -", bsd);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, FileStat(FileStat::Kind::folder, 9, 96, FileTime{1700000001, 1}, 0755, 3, 0,
                                0, false));
    // The type bits describe the file the link leads to, so the kind is regular. That the path
    // itself is a link is told by the target field alone.
    const auto link = scripts::statRecord("w o100600 10 3 5 600 1 501 20 " + target, bsd);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->kind, FileStat::Kind::regular);
    EXPECT_EQ(link->mode, 0600);
    EXPECT_EQ(link->symlinkTarget, "../it's here");
    EXPECT_TRUE(link->isWritable);

    // A record is refused whole rather than read in part. In turn: a field too few, a field too
    // many, a target that is not base64, a time that is not a number, a field too many for BSD,
    // and a BSD type without its leading o.
    for (const auto &[record, dialect] : std::vector<std::pair<std::string, RemoteFileDialect>>{
             {"w f f 42 7 1700000000 644 2 501 20", gnu},
             {"w f f 42 7 1700000000 644 2 501 20 x y", gnu},
             {"w f f 42 7 1700000000 644 2 501 20 !!!", gnu},
             {"w f f 42 7 soon 644 2 501 20 -", gnu},
             {"w o100600 10 3 5 600 1 501 20 x -", bsd},
             {"w 100600 10 3 5 600 1 501 20 -", bsd}})
        EXPECT_EQ(scripts::statRecord(record, dialect), std::nullopt) << record;

    // Without the writable mark a BSD record's permission bits decide.
    const std::vector<std::string> fields{"o100640", "1", "0", "0", "640", "1", "501", "20"};
    EXPECT_FALSE(scripts::bsdStat(fields, std::nullopt, {})->isWritable);
    EXPECT_TRUE(scripts::bsdStat(fields, 0, {})->isWritable);
    EXPECT_TRUE(scripts::bsdStat(fields, 501, {})->isWritable);
    EXPECT_FALSE(scripts::bsdStat(fields, 502, {20})->isWritable);
}

TEST(RemoteFileScriptsTests, BSDScriptsSpeakBSDTools) {
    // The path reaches the script as one quoted word, so its space doesn't split it in two.
    const auto request = scripts::stat("/Users/u/a b", bsd);
    EXPECT_NE(request.script.body.find("stat -L -f 'o%p %i %z %Fm %Lp %l %u %g' \"$1\""),
              std::string::npos);
    EXPECT_EQ(request.script.body.find("find -L"), std::string::npos);
    EXPECT_NE(request.script.body.find("cv_stat '/Users/u/a b'"), std::string::npos);
    // The locale is fixed before anything else runs, because the parsers look for words and number
    // forms that must not change with the remote user's language.
    EXPECT_TRUE(request.script.body.starts_with("LC_ALL=C; export LC_ALL\n"));

    const auto save = scripts::save(bytesOf("x"), "/Users/u/f", {}, {"/Users/u/.agent"}, bsd);
    EXPECT_NE(save.script.body.find("ls -ld@eq"), std::string::npos);
    EXPECT_NE(save.script.body.find("shasum -a 256"), std::string::npos);
    EXPECT_NE(save.script.body.find("exec base64 '-D'"), std::string::npos);
    // The protected folder is matched in either case, since on this dialect /users/U/.AGENT would
    // be the same folder.
    EXPECT_NE(save.script.body.find("'/'[uU][sS][eE][rR][sS]'/'[uU]'/.'[aA][gG][eE][nN][tT]"),
              std::string::npos);
    EXPECT_NE(save.script.body.find("mv -f --"), std::string::npos);
    // The staging file lies in the target's own folder, which lets the final mv be a rename within
    // one file system. The request carries its path along with the target, so the caller knows
    // which file a broken save may leave behind.
    ASSERT_TRUE(save.stagingFile);
    EXPECT_TRUE(save.stagingFile->path.starts_with("/Users/u/.corvane-save-"));
    EXPECT_EQ(save.stagingFile->target, "/Users/u/f");

    // For a target directly under the root the staging path must begin with one slash, not two.
    const auto gnuSave = scripts::save(bytesOf("x"), "/f", {}, {}, gnu);
    EXPECT_NE(gnuSave.script.body.find("ls -ldq"), std::string::npos);
    EXPECT_EQ(gnuSave.stagingFile->path.rfind("/.corvane-save-", 0), 0u);

    // A machine that cannot check what it was sent is not written to.
    RemoteFileDialect readOnly = gnu;
    // The refusal comes while the request is being built, so no script exists that could write
    // without checking.
    readOnly.base64Decode.reset();
    EXPECT_EQ(failureText([&] { scripts::save(bytesOf("x"), "/f", {}, {}, readOnly); }),
              "base64 cannot decode there");
}

// Each request waits as long as its act may take on a live link and keeps as much of the answer
// as the act can bring back; reads and saves grow with the bytes that may cross.
TEST(RemoteFileScriptsTests, EachRequestWaitsAndKeepsWhatItsActNeeds) {
    using std::chrono::seconds;
    constexpr std::int64_t MiB = 1024 * 1024;
    struct Case {
        std::string request;
        std::chrono::nanoseconds timeout;
        std::int64_t outputLimit;
    };
    std::vector<Case> cases;
    // The scripts return different request types. Taking them as auto lets one list hold the two
    // numbers they have in common.
    const auto add = [&](std::string name, const auto &request) {
        cases.push_back({std::move(name), request.timeout, request.outputLimit});
    };
    // The sizes 786431 and 786432 lie on both sides of a step: the expected save time grows by two
    // seconds for each full 786432 bytes, the amount that base64 turns into 1 MiB.
    for (const std::int64_t size :
         {std::int64_t{0}, std::int64_t{786431}, std::int64_t{786432}, 3 * MiB, 10 * MiB})
        add("save of " + std::to_string(size) + " bytes",
            scripts::save(Bytes(static_cast<std::size_t>(size), 'x'), "/f", {}, {}, gnu));
    scripts::SaveRequestOptions small;
    small.currentLimit = 8000;
    add("save with a limit of 8000", scripts::save(bytesOf("x"), "/f", small, {}, gnu));
    for (const std::int64_t limit : {std::int64_t{0}, std::int64_t{512 * 1024}, 8 * MiB, 64 * MiB})
        add("read of " + std::to_string(limit), scripts::read("/f", limit, gnu));
    add("listing", scripts::list("/d", false, gnu));
    add("stat", scripts::stat("/f", gnu));
    add("peek", scripts::peek("/f", gnu));
    add("resolve", scripts::resolve("/f", gnu));
    add("create a file", scripts::create("/d/f", false, {}, gnu));
    add("create a folder", scripts::create("/d/f", true, {}, gnu));
    add("move", scripts::move("/d/f", "/d/g", {}, gnu));
    add("remove", scripts::remove("/d/f", {}, gnu));
    add("landed move", scripts::moveLanded("/d/f", "/d/g", gnu));
    add("landed removal", scripts::removeLanded("/d/f", gnu));

    // A read waits 20 seconds plus one for each full 256 KiB of its limit, so 8 MiB gives 20 + 32
    // = 52. It keeps twice the limit plus 1 MiB, with the limit taken as at least 8000: 2 × 8000 +
    // 1048576 = 1064576. A save adds its upload time to this, so 10 MiB sent with the default
    // limit of 8 MiB gives 52 + 13 × 2 = 78.
    const std::vector<Case> expected{
        {"save of 0 bytes", seconds(52), 17825792},
        {"save of 786431 bytes", seconds(52), 17825792},
        {"save of 786432 bytes", seconds(54), 17825792},
        {"save of 3145728 bytes", seconds(60), 17825792},
        {"save of 10485760 bytes", seconds(78), 17825792},
        {"save with a limit of 8000", seconds(20), 1064576},
        {"read of 0", seconds(20), 1064576},
        {"read of 524288", seconds(22), 2097152},
        {"read of 8388608", seconds(52), 17825792},
        {"read of 67108864", seconds(276), 135266304},
        {"listing", seconds(20), 4194304},
        {"stat", seconds(15), 65536},
        {"peek", seconds(15), 131072},
        {"resolve", seconds(15), 65536},
        {"create a file", seconds(15), 65536},
        {"create a folder", seconds(15), 65536},
        {"move", seconds(300), 65536},
        {"remove", seconds(300), 65536},
        {"landed move", seconds(15), 65536},
        {"landed removal", seconds(15), 65536},
    };
    // The lists are compared by position, so a new case must go at the same place in both.
    // Stopping here on unequal lengths keeps the loop from reading past the shorter one.
    ASSERT_EQ(cases.size(), expected.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].request, expected[i].request);
        EXPECT_EQ(cases[i].timeout, expected[i].timeout) << cases[i].request;
        EXPECT_EQ(cases[i].outputLimit, expected[i].outputLimit) << cases[i].request;
    }
}

TEST(RemoteFileScriptsTests, ReadsRecordedAnswers) {
    // A refusal carries the tool's own message in base64. Only the words after the last colon are
    // shown, without the newline, and an empty message falls back to Permission denied.
    const auto deniedText =
        "denied\t" +
        bytes::base64Encode(std::string_view("rm: cannot remove 'x': Read-only file system\n"));
    EXPECT_EQ(scripts::deniedWords(deniedText), "Read-only file system");
    EXPECT_EQ(scripts::deniedWords("denied\t"), "Permission denied");

    // A file that is not there is an answer, not a failure, but only once the end mark has come.
    // Without it the same word means that the script stopped early.
    EXPECT_EQ(scripts::parseStat(bytesOf("none\nend\n"), gnu), std::nullopt);
    EXPECT_EQ(failureText([] { scripts::parseStat(bytesOf("none\n"), gnu); }),
              "the stat stopped part way");
    EXPECT_EQ(failureText([] { scripts::parseStat(bytesOf("end\n"), gnu); }),
              "the stat did not read");
    EXPECT_EQ(failureText([&] { scripts::parseStat(bytesOf(deniedText + "\nend\n"), gnu); }),
              "Read-only file system");

    // The base64 may be wrapped anywhere, so the lines YW and Jj are joined before decoding and
    // give abc. The # line closes the block: without it the bytes count as cut off even if they
    // decode.
    const std::string stat = "stat\tw f f 1 3 0 644 1 0 0 -\n";
    EXPECT_EQ(scripts::parsePeek(bytesOf(stat + "head\nYW\nJj\n#\nend\n"), gnu)->head,
              bytesOf("abc"));
    EXPECT_EQ(failureText([&] { scripts::parsePeek(bytesOf(stat + "head\nYWJj\nend\n"), gnu); }),
              "the file's first bytes were cut off");
    EXPECT_EQ(failureText([&] { scripts::parsePeek(bytesOf(stat + "head\n%%\n#\nend\n"), gnu); }),
              "the file's first bytes did not read");

    // The path ends at a NUL and not at a newline, because a file name may hold a newline. A
    // missing NUL means that the path may be only half there.
    Bytes resolved = bytesOf("resolved\n/a\nb");
    resolved.push_back(0);
    EXPECT_EQ(scripts::parseResolve(resolved), "/a\nb");
    EXPECT_EQ(failureText([] { scripts::parseResolve(bytesOf("resolved\n/a")); }),
              "the resolved path was cut off");
    EXPECT_EQ(failureText([] { scripts::parseResolve(bytesOf("unresolved\n")); }),
              "the path could not be resolved");

    // A NUL ends a part rather than separating two, so the b without one is dropped as unfinished,
    // while two NULs in a row give an empty part. split works the other way and keeps what follows
    // the last separator, even when it is empty.
    EXPECT_EQ(scripts::nulParts(Bytes{'a', 0, 'b'}), std::vector<Bytes>{bytesOf("a")});
    EXPECT_EQ(scripts::nulParts(Bytes{'a', 0, 0}), (std::vector<Bytes>{bytesOf("a"), {}}));
    EXPECT_TRUE(scripts::completeLines(bytesOf("x")).empty());
    EXPECT_EQ(scripts::split(bytesOf("a--b--"), "--"),
              (std::vector<Bytes>{bytesOf("a"), bytesOf("b"), {}}));
}

TEST(RemoteFileScriptsTests, ReadsSaveAnswers) {
    const auto denied = "denied\t" + bytes::base64Encode(std::string_view("mv: x: Is busy"));
    // An answer that can't be understood becomes unknown rather than a failure, since the file may
    // already have been replaced. So does saved without its newline, which may be a cut-off line.
    // Once that line is whole the save counts as done, even if no stat follows, and the order of
    // the losses does not matter.
    const std::vector<std::pair<std::string, SaveOutcome>> outcomes{
        {"saved\t attributes group\nstat\tw f f 1 3 0 644 1 0 0 -\nend\n",
         SaveOutcome::saved({SaveLoss::group, SaveLoss::attributes})},
        {"saved\t\n", SaveOutcome::saved({})},
        {"gone\n", SaveOutcome::changedOnDisk(std::nullopt)},
        {"hardlink\t3\n", SaveOutcome::splitsHardLink(3)},
        {"hardlink\tmany\n", SaveOutcome::unknown()},
        {"acl\n", SaveOutcome::asksAboutACL()},
        {"", SaveOutcome::unknown()},
        {"saved", SaveOutcome::unknown()},
        {"what\n", SaveOutcome::unknown()}};
    for (const auto &[answer, outcome] : outcomes)
        EXPECT_EQ(scripts::parseSave(resultOf(answer), 8000, gnu), outcome) << answer;

    // These answers throw instead of giving an outcome, and the text after denied is again cut to
    // its last words.
    const std::vector<std::pair<std::string, std::string>> failures{
        {"notregular\n", "not a regular file"},
        {"protected\n", "protected"},
        {"corrupt\n", "corrupt"},
        {denied + "\n", "Is busy"}};
    for (const auto &[answer, text] : failures) {
        const auto failure = failureText([&] { scripts::parseSave(resultOf(answer), 8000, gnu); });
        ASSERT_TRUE(failure) << answer;
        EXPECT_NE(failure->find(text), std::string::npos) << *failure;
    }
    // The remote contents would have to be handed on with a changed outcome. With the output cut
    // they are not whole, so this throws rather than passing off a part as the file.
    EXPECT_EQ(failureText([] { scripts::parseSave(resultOf("changed\n", true), 8000, gnu); }),
              "changed there, and its contents passed what may be read");
}

// The log's word for each outcome; what a saved file lost is told by the loss's number.
TEST(RemoteFileScriptsTests, NamesEachSaveOutcomeInOneShortWord) {
    // The losses add up as bits: group is 1 and attributes is 2, so both together give 3. A change
    // on disk without contents is called gone.
    const std::vector<std::pair<SaveOutcome, std::string>> words{
        {SaveOutcome::saved({}), "saved"},
        {SaveOutcome::saved({SaveLoss::group}), "saved, losing 1"},
        {SaveOutcome::saved({SaveLoss::attributes}), "saved, losing 2"},
        {SaveOutcome::saved({SaveLoss::group, SaveLoss::attributes}), "saved, losing 3"},
        {SaveOutcome::changedOnDisk(bytesOf("theirs")), "changed"},
        {SaveOutcome::changedOnDisk(std::nullopt), "gone"},
        {SaveOutcome::splitsHardLink(2), "hard link"},
        {SaveOutcome::asksAboutACL(), "access list"},
        {SaveOutcome::unknown(), "unknown"}};
    for (const auto &[outcome, word] : words)
        EXPECT_EQ(RemoteProjectFileSystem::word(outcome), word);
}

TEST(RemoteFileScriptsTests, ReadsTheFramesOfAReadAnswer) {
    // The stat gives inode 7 and size 3. The post line after the data must name the same two for
    // the read to count as undisturbed.
    const std::string stat = "#stat\tw f f 7 3 0 644 1 0 0 -\n";
    const auto read = [&](const std::string &answer, std::int64_t limit) {
        return scripts::reading(bytesOf(answer), limit, gnu);
    };
    // The last number of the fetch line tells how many bytes follow, here the three of a, newline
    // and b. Counting them, rather than looking for a line end, lets the file hold newlines or
    // text that looks like a frame, and #post follows the data directly.
    const auto whole = read(stat + "#fetch\t-\t0\t3\na\nb#post\t-\t7\t3\n#same\n#end\n", 8000);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->data, bytesOf("a\nb"));
    EXPECT_TRUE(whole->isWhole);
    // The last try wins.
    EXPECT_TRUE(read(stat + "#fetch\t-\t0\t1\nx#post\t-\t7\t9\n#changed\n" + stat +
                         "#fetch\t-\t0\t3\nabc#post\t-\t7\t3\n#same\n#end\n",
                     8000));
    EXPECT_EQ(read("#none\n#end\n", 8000), std::nullopt);

    // In turn: two bytes where three were promised, no end mark, no fetch at all, another inode
    // after the read although the script said same, two bytes of a three-byte file, a stat that
    // lacks a field, and something that is not a regular file.
    const std::vector<std::pair<std::string, std::string>> failures{
        {stat + "#fetch\t-\t0\t3\nab", "the read was cut off"},
        {stat + "#fetch\t-\t0\t3\nabc#post\t-\t7\t3\n#same\n", "the read was cut off"},
        {stat + "#end\n", "the read did not say how it ended"},
        {stat + "#fetch\t-\t0\t3\nabc#post\t-\t8\t3\n#same\n#end\n",
         "changed while being read twice"},
        {stat + "#fetch\t-\t0\t2\nab#post\t-\t7\t3\n#same\n#end\n",
         "the file could not be read whole"},
        {"#stat\tw f f 7 3 0 644 1 0 0\n#same\n#end\n", "the read's stat did not read"},
        {"#notregular\n#end\n", "not a regular file"}};
    for (const auto &[answer, text] : failures) {
        const auto failure = failureText([&] { read(answer, 8000); });
        ASSERT_TRUE(failure) << answer;
        EXPECT_NE(failure->find(text), std::string::npos) << *failure;
    }
}

TEST(RemoteFileScriptsTests, ReadsChangeAnswers) {
    // The paths are closed by NULs, which are pushed one by one because a string literal would end
    // at the first of them.
    Bytes renamed = bytesOf("renamed\n/a");
    renamed.push_back(0);
    for (const char c : std::string("/b"))
        renamed.push_back(static_cast<std::uint8_t>(c));
    renamed.push_back(0);
    EXPECT_EQ(scripts::changedPaths(renamed, "renamed", 2, "move"),
              (std::vector<std::string>{"/a", "/b"}));
    // Without the last NUL only one of the two paths is whole. The first word did arrive, so the
    // failure has to say that the move was done, or a user might try it again.
    renamed.pop_back();
    EXPECT_EQ(failureText([&] { scripts::changedPaths(renamed, "renamed", 2, "move"); }),
              "the move was done, but its answer was cut off");
    // The last argument names the act in the messages for an empty or unknown answer, while the
    // known words have fixed texts.
    const std::vector<std::pair<std::string, std::string>> lines{
        {"none\n", "it is no longer there"},
        {"nofolder\n", "the folder it would go into is not there"},
        {"inside\n", "a folder can't be moved into itself"},
        {"denied\t\n", "Permission denied"},
        {"", "the removal did not answer"},
        {"huh\n", "the removal answered something else"}};
    for (const auto &[answer, text] : lines)
        EXPECT_EQ(
            failureText([&] { scripts::changedPaths(bytesOf(answer), "removed", 1, "removal"); }),
            text);
    // The stat is missing but the file exists, and the message must say so rather than read like a
    // failed creation.
    EXPECT_EQ(failureText([] { scripts::parseCreate(bytesOf("created\nnone\nend\n"), gnu); }),
              "the file was made, but its stat did not come back");
}

TEST(RemoteFileScriptsTests, ReadsABSDListing) {
    // Recorded from a BSD find and stat, with the sentinel S: a file hidden by its flag, a
    // link to a folder, a dangling link and a cut-off last record.
    const std::string M = "S_F";
    const auto record = [&](std::vector<std::string> fields) {
        std::string text;
        for (const auto &field : fields)
            text += M + field;
        return text + M + "\n";
    };
    // The header says that the folder is not writable and gives user 501 with groups 20 and 12;
    // the x among the groups is no number and does no harm. The links section then describes what
    // a link leads to, with its full path. The dangling link has no record there, and that is how
    // it is known to lead nowhere.
    const std::string answer =
        "folder\t-\nids\t501\t20 12 x\n" +
        record({"o100644", "5", "3", "1700000000.5", "644", "1", "501", "20", "32768", "./flagged",
                ""}) +
        record({"o120755", "6", "6", "1700000000", "755", "1", "501", "20", "0", "./to dir",
                "folder"}) +
        record({"o120755", "7", "7", "1700000000", "755", "1", "501", "20", "0", "./dangling",
                "nowhere"}) +
        record({"o40775", "8", "64", "1700000000", "775", "2", "0", "12", "0", "./folder", ""}) +
        "S_Slinks\n" +
        record({"o40775", "8", "64", "1700000000", "775", "2", "0", "12", "0", "./to dir",
                "/Users/u/folder"}) +
        "S_Send\n";
    const auto listing = scripts::parseList(resultOf(answer), "/Users/u", true, "S", bsd);
    EXPECT_TRUE(listing.isComplete);
    EXPECT_FALSE(listing.isWritable);
    // The order differs from the answer's: folders come first, with the link to a folder among
    // them, and names are sorted within each group.
    ASSERT_EQ(listing.entries.size(), 4u);
    EXPECT_EQ(listing.entries[0].name, "folder");
    EXPECT_TRUE(listing.entries[0].stat.isWritable); // group 12 may write
    EXPECT_EQ(listing.entries[1].name, "to dir");
    EXPECT_EQ(listing.entries[1].resolvedPath, "/Users/u/folder");
    EXPECT_EQ(listing.entries[1].stat.symlinkTarget, "folder");
    EXPECT_EQ(listing.entries[2].name, "dangling");
    EXPECT_EQ(listing.entries[2].stat.kind, FileStat::Kind::missing);
    EXPECT_EQ(listing.entries[3].name, "flagged");
    EXPECT_TRUE(listing.entries[3].isHidden);
    EXPECT_EQ(scripts::parseList(resultOf(answer), "/Users/u", false, "S", bsd).entries.size(), 3u);

    // Ten characters before the links section is inside the name ./folder, so the last record is
    // broken and no end mark follows. The entries before it are still usable, so the listing is
    // marked incomplete and nothing is thrown.
    const auto cut = answer.substr(0, answer.find("S_Slinks") - 10);
    EXPECT_FALSE(scripts::parseList(resultOf(cut), "/Users/u", true, "S", bsd).isComplete);
    EXPECT_EQ(
        failureText([] { scripts::parseList(resultOf("notfolder\nend\n"), "/u", true, "S", bsd); }),
        "Not a directory");
    // Text before the first sentinel and a record without its closing one both count as partial. A
    // record is whole only when it has the asked number of fields and its closing sentinel and
    // newline.
    EXPECT_EQ(scripts::tokenRecords(bytesOf("xS_Fa"), "S_F", 1).partial, true);
    EXPECT_EQ(scripts::tokenRecords(bytesOf("S_Fa"), "S_F", 1).partial, true);
    EXPECT_EQ(scripts::tokenRecords(bytesOf("S_FaS_F\n"), "S_F", 1).records.size(), 1u);
}

// A folder of more entries than are listed says so with the count written as the user's locale
// writes numbers.
TEST(RemoteFileScriptsTests, ACutListingCountsInTheUsersLocale) {
    std::string answer = "folder\tw\nids\t501\t20\n";
    // The loop runs up to and including the limit, which gives 20,001 entries, one more than are
    // listed. The answer itself is whole, so the listing is incomplete because of the count alone.
    for (int i = 0; i <= FolderListing::limit; ++i)
        answer += "S_Fo100644S_F" + std::to_string(i + 10) +
                  "S_F1S_F1700000000S_F644S_F1S_F501S_F20S_F0S_F./f" + std::to_string(i) +
                  "S_FS_F\n";
    answer += "S_Slinks\nS_Send\n";
    const struct {
        const char *locale;
        const char *notice;
    } cases[] = {
        {"en_US", "Only the first 20,000 entries of this folder are listed."},
        {"de_DE", "Only the first 20.000 entries of this folder are listed."},
    };
    for (const auto &[locale, notice] : cases) {
        // The locale has to be in place before the answer is parsed, because the notice comes out
        // as finished text with the number already written.
        corvane::testing::DefaultLocale user(locale);
        const auto listing = scripts::parseList(resultOf(answer), "/Users/u", false, "S", bsd);
        EXPECT_EQ(listing.entries.size(), static_cast<std::size_t>(FolderListing::limit));
        EXPECT_FALSE(listing.isComplete);
        EXPECT_EQ(listing.notice, notice) << locale;
    }
}

TEST(RemoteFileScriptsTests, TheDialectFollowsTheReport) {
    RemoteConnectReport report;
    report.system = {RemoteConnectReport::System::Kind::darwin, {}};
    report.userland = RemoteConnectReport::Userland::bsd;
    report.stat = RemoteConnectReport::StatDialect::bsd;
    report.fileTools = RemoteFileTools{};
    report.fileTools->resolver = RemoteFileTools::Resolver::realpath;
    report.runtimeFolder = "/tmp/rt";
    // This state means that the runtime folder was only looked for, not made. Its path still
    // becomes corvaneFolder, but runtimeFolder stays empty and the dialect is read-only.
    report.runtimeState.kind = RemoteConnectReport::RuntimeState::Kind::lookedOnly;
    report.toolPaths["git"] = "/usr/bin/git";

    auto dialect = RemoteFileDialect::fromReport(report);
    ASSERT_TRUE(dialect);
    EXPECT_EQ(dialect->flavour, RemoteFileDialect::Flavour::bsd);
    EXPECT_FALSE(dialect->isCaseSensitive);
    EXPECT_EQ(dialect->runtimeFolder, std::nullopt);
    EXPECT_EQ(dialect->corvaneFolder, "/tmp/rt");
    EXPECT_EQ(dialect->git, "/usr/bin/git");
    // The report named neither a digest tool nor a decode option. Both are filled in so that the
    // missing runtime folder is the one reason left to be told.
    dialect->digest = RemoteFileTools::Digest::shasum;
    dialect->base64Decode = "-D";
    EXPECT_EQ(dialect->readOnlyReason(), "Corvane's runtime folder there could not be made");

    // Each variant starts from the accepted report. On Darwin a GNU stat, a BusyBox userland or a
    // missing resolver is enough to give no dialect at all, rather than one that guesses at the
    // tools.
    auto gnuStat = report;
    gnuStat.stat = RemoteConnectReport::StatDialect::gnu;
    EXPECT_FALSE(RemoteFileDialect::fromReport(gnuStat));
    auto busybox = report;
    busybox.userland = RemoteConnectReport::Userland::busybox;
    EXPECT_FALSE(RemoteFileDialect::fromReport(busybox));
    auto noResolver = report;
    noResolver.fileTools->resolver.reset();
    EXPECT_FALSE(RemoteFileDialect::fromReport(noResolver));
    auto linux = report;
    linux.system = {RemoteConnectReport::System::Kind::linux, {}};
    linux.userland = RemoteConnectReport::Userland::gnu;
    // On Linux with a GNU userland the BSD stat doesn't stand in the way: the dialect is still
    // gnu, and case-sensitive.
    linux.stat = RemoteConnectReport::StatDialect::bsd;
    EXPECT_EQ(RemoteFileDialect::fromReport(linux)->flavour, RemoteFileDialect::Flavour::gnu);
    EXPECT_TRUE(RemoteFileDialect::fromReport(linux)->isCaseSensitive);
}

} // namespace
} // namespace corvane::core
