/*
 * Checks the scripts sent to a remote shell, the ssh argument lists that carry them and the folder
 * that holds ssh control sockets. Where it matters what a shell makes of the text, the script is
 * fed to a local /bin/sh and its answer is read from behind the mark line, so a real shell is the
 * judge. The ssh tests compare argument lists and strings and start no connection. The folder
 * tests use real files, modes and sockets under a short temporary path.
 */
#include "CorvaneCore/Remote/Connection/ControlDirectory.h"
#include "CorvaneCore/Remote/Connection/SSHTransport.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Scripts/RemoteScript.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/UniqueFd.h"
#include "Support/TemporaryFolder.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace corvane::core {
namespace {

using corvane::testing::bytesOf;

using namespace std::chrono_literals;

// Runs a script the way a machine does: sent to /bin/sh -s on standard input.
CommandResult runLocally(const RemoteScript &script) {
    Command command;
    command.executable = "/bin/sh";
    command.arguments = {"-s"};
    // The script itself is standard input, so a command in it that reads input would eat the lines
    // that follow unless it is redirected.
    command.standardInput = script.data();
    command.inheritsEnvironment = true;
    command.timeout = 20s;
    return SystemCommandRunner(200ms).run(command);
}

TEST(RemoteQuotingTests, SingleQuotedWordsReachTheShellUnchanged) {
    // printf '%s' adds no line feed, so the output must equal the word byte for byte. The empty
    // word is included because unquoted it would vanish as an argument.
    for (const std::string &word :
         {std::string("plain"), std::string("it's"), std::string("''"),
          std::string("$HOME `id` \\ \"x\" !"), std::string("line\nbreak\ttab"), std::string("")}) {
        const RemoteScript script("printf '%s' " + RemoteQuoting::singleQuoted(word), "MARK");
        const auto result = runLocally(script);
        EXPECT_EQ(RemoteScript::output(result.standardOutput, "MARK"), bytesOf(word)) << word;
    }
    // A quote cannot be escaped inside single quotes, so the text closes them, adds an escaped
    // quote and opens them again.
    EXPECT_EQ(RemoteQuoting::singleQuoted("a'b"), "'a'\\''b'");
}

TEST(RemoteQuotingTests, TerminalWordsRefuseWhatPlainQuotesCannotCarry) {
    using Kind = RemoteQuoting::Refusal::Kind;
    // Terminal words go into plain quotes without escaping, so a character that would need it
    // makes the word refused; a tab is fine. The explicit length 4 keeps the zero byte, at which a
    // literal would otherwise end.
    const struct {
        std::string word;
        std::optional<Kind> refusal;
    } cases[] = {
        {"/usr/bin/tmux", std::nullopt},
        {"tab\there", std::nullopt},
        {"it's", Kind::singleQuote},
        {"a\\b", Kind::backslash},
        {"wow!", Kind::exclamationMark},
        {"cr\r", Kind::lineBreak},
        {"lf\n", Kind::lineBreak},
        {std::string("nul\0", 4), Kind::nul},
        // Only the first offending character counts.
        {"!'", Kind::exclamationMark},
    };
    for (const auto &c : cases) {
        const auto refusal = RemoteQuoting::terminalRefusal(c.word);
        EXPECT_EQ(refusal.has_value(), c.refusal.has_value()) << c.word;
        // A mismatch in presence is already reported above; this guard keeps the comparison from
        // reading an empty optional.
        if (refusal && c.refusal) {
            EXPECT_EQ(refusal->kind(), *c.refusal) << c.word;
        }
    }
    EXPECT_EQ(RemoteQuoting::terminalCommandLine({"a", "b c"}), "exec 'a' 'b c'");
    try {
        // The first refused word decides, and in it the first refused character: "x!'" fails on
        // the exclamation mark, before its quote and before "y'" are considered.
        RemoteQuoting::terminalCommandLine({"ok", "x!'", "y'"});
        FAIL() << "a refused word was quoted";
    } catch (const RemoteQuoting::Refusal &refusal) {
        EXPECT_STREQ(refusal.what(), "an exclamation mark");
    }
}

TEST(RemoteQuotingTests, PortableNames) {
    for (const char *name : {"PATH", "_X1", "a"})
        EXPECT_TRUE(RemoteQuoting::isPortableName(name)) << name;
    // A leading digit, a hyphen, a letter outside ASCII, an empty name and a space are each
    // refused.
    for (const char *name : {"1X", "A-B", "\xC3\x89", "", "A B"})
        EXPECT_FALSE(RemoteQuoting::isPortableName(name)) << name;
}

TEST(RemoteTokenTests, MarksAreThePrefixAndThirtyTwoLowerHexDigitsNewEachTime) {
    // regex_match demands that the whole text fits, so extra characters before or after the 32
    // digits would fail.
    const std::regex form("x[0-9a-f]{32}");
    const auto first = RemoteToken::make("x");
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_NE(first, RemoteToken::make("x"));
    EXPECT_TRUE(RemoteToken::isWellFormed(first));
    EXPECT_FALSE(RemoteToken::isWellFormed("a-b"));
    EXPECT_FALSE(RemoteToken::isWellFormed(""));
}

TEST(RemoteScriptTests, TheScriptIsOneBraceGroupThatPrintsItsMarkFirst) {
    // A shell reads a brace group up to its closing brace before it runs any of it, so a script
    // cut off on the way does not start. The redirection behind the brace covers the whole body.
    EXPECT_EQ(RemoteScript("echo hi\n", "M").text(),
              "{\nprintf '%s\\n' 'M'\necho hi\n} </dev/null\n");
    // A missing last line feed is added and an existing one is not doubled, so both bodies give
    // the same text. Without it the closing brace would be read as an argument of echo.
    EXPECT_EQ(RemoteScript("echo hi", "M").text(),
              "{\nprintf '%s\\n' 'M'\necho hi\n} </dev/null\n");
    EXPECT_EQ(RemoteScript("", "M").text(), "{\nprintf '%s\\n' 'M'\n\n} </dev/null\n");

    // The body reads /dev/null, not the rest of the script stream.
    const auto result = runLocally(RemoteScript("cat; echo done", "it's a mark"));
    // cat meets the end of /dev/null at once, so done is the whole answer. The mark holds a quote
    // to show that it is quoted as well.
    EXPECT_EQ(RemoteScript::output(result.standardOutput, "it's a mark"), bytesOf("done\n"));
}

TEST(RemoteScriptTests, TheAnswerIsWhatFollowsTheFirstMarkLine) {
    // The mark counts only as a complete line, so "MARKnot" and a final "MARK" without line feed
    // are no match. Text before the mark is dropped, and a second mark line belongs to the answer.
    // An empty answer differs from none.
    const struct {
        std::string data;
        std::optional<std::string> answer;
    } cases[] = {
        {"banner\nMARK\nanswer\n", "answer\n"}, {"MARK\n", ""},
        {"MARK\nMARK\nmore", "MARK\nmore"},     {"MARKnot\nMARK", std::nullopt},
        {"nothing here\n", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto answer = RemoteScript::output(bytesOf(c.data), "MARK");
        EXPECT_EQ(answer.has_value(), c.answer.has_value()) << c.data;
        if (answer && c.answer) {
            EXPECT_EQ(bytes::toText(*answer), *c.answer) << c.data;
        }
    }
}

TEST(RemoteScriptTests, CommandLinesEnterTheFolderAndSetExactlyTheEnvironment) {
    Command command;
    command.executable = "/bin/echo";
    command.arguments = {"hello"};
    command.workingDirectory = "/tmp";
    command.environment = {{"B", "2"}, {"A", "1"}};
    command.inheritsEnvironment = true;
    // The variables come out sorted by name, A before B. exec lets the program take the shell's
    // place, so its exit status becomes the script's.
    EXPECT_EQ(RemoteScript::commandLine(command),
              "cd '/tmp' || exit 125\nexport A='1'\nexport B='2'\nexec '/bin/echo' 'hello'");
    // Without inheritance env -i starts from an empty environment, and the variables become its
    // arguments instead of export lines.
    command.inheritsEnvironment = false;
    EXPECT_EQ(RemoteScript::commandLine(command),
              "cd '/tmp' || exit 125\nexec /usr/bin/env -i 'A=1' 'B=2' '/bin/echo' 'hello'");
    // With no folder set there is no cd line, and the command starts wherever the shell is.
    command.workingDirectory.reset();
    command.environment.clear();
    EXPECT_EQ(RemoteScript::commandLine(command), "exec /usr/bin/env -i '/bin/echo' 'hello'");

    // PATH is valid; of the two bad names 1X is reported, because it sorts before Z-Z.
    command.environment = {{"PATH", "x"}, {"Z-Z", "1"}, {"1X", "2"}};
    try {
        RemoteScript::commandLine(command);
        FAIL() << "an unportable name was exported";
    } catch (const RemoteScript::CommandLineRefusal &refusal) {
        EXPECT_EQ(refusal.name(), "1X");
        EXPECT_STREQ(refusal.what(), "1X is not a name a POSIX shell can export");
    }

    // A folder that cannot be entered ends the script with 125.
    Command missing;
    // /bin/true would exit with 0, so the 125 below can only come from the failed cd.
    missing.executable = "/bin/true";
    missing.workingDirectory = "/nonexistent/corvane";
    EXPECT_EQ(runLocally(RemoteScript::running(missing, "M")).exitCode, 125);
}

TEST(RemoteScriptTests, HereDocumentsEndOnlyAtTheirOwnDelimiter) {
    // The text tries to end the document early with lines that look like delimiters, and holds
    // quotes and $x, which must come out unexpanded.
    const std::string text = "CORVANE_EOF_00000000000000000000000000000000\nline 'two' $x\nEOF";
    const auto document = RemoteScript::hereDocument(text);
    // The document begins with the text and one added line feed, since a delimiter has to stand on
    // a line of its own.
    EXPECT_EQ(document.lines.substr(0, text.size() + 1), text + "\n");
    // The redirection belongs on the command's own line and the document right below it. It is
    // closer to cat than the group's /dev/null, so cat reads the document.
    const auto result =
        runLocally(RemoteScript("cat " + document.redirection + "\n" + document.lines, "M"));
    EXPECT_EQ(RemoteScript::output(result.standardOutput, "M"), bytesOf(text + "\n"));
}

TEST(RemoteScriptTests, WrittenFilesHoldExactlyTheBytes) {
    // A fresh token in the name keeps test runs going on at the same time out of each other's
    // folder.
    const auto folder = std::filesystem::temp_directory_path() / RemoteToken::make("cvwrite");
    std::filesystem::create_directories(folder);
    // Covers what a here-document would alter or lose: no last line feed, no content, a zero byte
    // and bytes that are not valid UTF-8.
    const struct {
        std::string name;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"text without a last line feed", bytesOf("one\ntwo 'x' $y")},
        {"text ending a line", bytesOf("one\n")},
        {"nul", Bytes{'a', 0, 'b'}},
        {"not utf-8", Bytes{0xff, 0xfe, '\n'}},
    };
    for (const auto &c : cases) {
        // The quote and the space in the file name test the quoting of the path along with the
        // content.
        const auto path = folder / ("it's " + c.name);
        const auto result =
            runLocally(RemoteScript(RemoteScript::writeFile(c.data, path.string(), true), "M"));
        ASSERT_EQ(result.exitCode, 0) << c.name << result.errorText();
        std::ifstream file(path, std::ios::binary);
        const Bytes written((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
        EXPECT_EQ(written, c.data) << c.name;
        struct stat status {};
        ::stat(path.c_str(), &status);
        // Called with true, writeFile must leave a file that its owner alone can read and write.
        EXPECT_EQ(status.st_mode & 0777, 0600u) << c.name;
    }
    // A zero byte cannot stand in shell text, so such content travels as base64 and is decoded on
    // the other side.
    EXPECT_NE(RemoteScript::writeFile(Bytes{0}, "/x", false).find("base64 --decode"),
              std::string::npos);
    std::filesystem::remove_all(folder);
}

TEST(SSHTransportTests, ArgumentListsPutTheDestinationLastAfterTheirOptions) {
    // The destination looks like an ssh option and the folder ends in a slash, to see that the
    // lists and the path cope with both.
    const SSHTransport transport{"/usr/bin/ssh", "-oProxyCommand=evil", "/tmp/c/", {}};
    // ssh itself replaces %C with a hash of the connection's details, so one pattern gives each
    // destination its own socket.
    EXPECT_EQ(transport.controlPath(), "/tmp/c/%C");
    EXPECT_EQ((SSHTransport{"/usr/bin/ssh", "h", "/tmp/c", {}}).controlPath(), "/tmp/c/%C");
    EXPECT_EQ((SSHTransport{"/usr/bin/ssh", "h", "/", {}}).controlPath(), "//%C");

    // ssh reads no options after "--", so the destination is taken as a host name even with a
    // leading hyphen.
    for (const auto &list :
         {transport.masterArguments(), transport.signInArguments(), transport.checkArguments(),
          transport.exitArguments(), transport.configArguments()}) {
        ASSERT_GE(list.size(), 2u);
        EXPECT_EQ(list[list.size() - 2], "--");
        EXPECT_EQ(list.back(), "-oProxyCommand=evil");
    }
    auto master = transport.masterArguments();
    const auto signIn = transport.signInArguments();
    EXPECT_EQ(master.size(), signIn.size() + 2);
    // Words 16 and 17 are what the master has beyond the sign-in: "-o" and "BatchMode=yes", as the
    // forwarding test confirms. An option added before them shifts these positions.
    master.erase(master.begin() + 16, master.begin() + 18);
    EXPECT_EQ(master, signIn);

    const auto plain = transport.channelArguments("exec /bin/sh -s", false);
    const auto terminal = transport.channelArguments("exec /bin/sh -s", true);
    // From word 12 the two kinds of channel part: -T asks for no terminal, while -t asks for one
    // and -e none turns off the escape character, so typed text passes through unchanged.
    EXPECT_EQ(plain[12], "-T");
    EXPECT_EQ(std::vector<std::string>(terminal.begin() + 12, terminal.begin() + 15),
              (std::vector<std::string>{"-t", "-e", "none"}));
    // A channel has the remote command after the destination, so "--" is third from the end here
    // and not second.
    EXPECT_EQ(std::vector<std::string>(plain.end() - 3, plain.end()),
              (std::vector<std::string>{"--", "-oProxyCommand=evil", "exec /bin/sh -s"}));
    EXPECT_EQ(transport.probeArguments().back(), "true");
    // ControlPath=none turns off connection sharing, so this connection does not go through the
    // master.
    EXPECT_EQ(transport.ownConnectionArguments("x")[3], "ControlPath=none");
}

// The user's own config for a host may forward the agent or the X display; no connection made
// for the application does, while the sign-in otherwise keeps what the config says.
TEST(SSHTransportTests, ConnectionsForwardNeitherTheAgentNorTheDisplay) {
    const SSHTransport transport{"/usr/bin/ssh", "h", "/tmp/c", {}};
    // Collects the value behind each "-o" and stops at "--", after which come the destination and
    // command. {"-o", "A=1", "-T", "-o", "B=2", "--", "h"} gives A=1 and B=2. The bound i + 1
    // leaves room for the value, and ++i steps over it.
    auto options = [](const std::vector<std::string> &list) {
        std::vector<std::string> values;
        for (std::size_t i = 0; i + 1 < list.size() && list[i] != "--"; ++i)
            if (list[i] == "-o")
                values.push_back(list[++i]);
        return values;
    };
    auto has = [](const std::vector<std::string> &values, const std::string &value) {
        return std::find(values.begin(), values.end(), value) != values.end();
    };
    // A new argument list that opens a connection has to be added here by hand, or its forwarding
    // goes unchecked.
    const std::vector<std::pair<const char *, std::vector<std::string>>> connecting{
        {"master", transport.masterArguments()},
        {"sign-in", transport.signInArguments()},
        {"channel", transport.channelArguments("true", false)},
        {"terminal channel", transport.channelArguments("true", true)},
        {"probe", transport.probeArguments()},
        {"own connection", transport.ownConnectionArguments("true")},
        {"direct session", transport.directSessionArguments("/tmp/run")},
    };
    for (const auto &[name, list] : connecting) {
        const auto values = options(list);
        EXPECT_TRUE(has(values, "ForwardAgent=no")) << name;
        EXPECT_TRUE(has(values, "ForwardX11=no")) << name;
    }
    // Reading the config shows the user's own settings.
    EXPECT_FALSE(has(options(transport.configArguments()), "ForwardAgent=no"));
    // The sign-in may ask for a password or a key's passphrase.
    EXPECT_FALSE(has(options(transport.signInArguments()), "BatchMode=yes"));
    // The master runs with nobody to answer, and BatchMode makes ssh fail instead of asking.
    EXPECT_TRUE(has(options(transport.masterArguments()), "BatchMode=yes"));
}

TEST(SSHTransportTests, UsableDestinations) {
    for (const char *destination : {"host", "user@host", "ssh://user@host:22", "[fe80::1]:22"})
        EXPECT_TRUE(SSHTransport::isUsableDestination(destination)) << destination;
    // Refused are an empty text, a leading hyphen, white space and a zero byte, and also the
    // no-break space and the line separator in UTF-8. Those two literals are split because the b
    // would otherwise be read as a further hex digit of the escape.
    for (const std::string &destination :
         {std::string(""), std::string("-oProxyCommand=x"), std::string("a b"), std::string("a\tb"),
          std::string("a\nb"), std::string("a\0b", 3),
          std::string("a\xC2\xA0"
                      "b"),
          std::string("a\xE2\x80\xA8"
                      "b")})
        EXPECT_FALSE(SSHTransport::isUsableDestination(destination)) << destination;
}

TEST(SSHTransportTests, SuggestedNamesAndControlPathsFromTheConfiguration) {
    const std::pair<const char *, const char *> names[] = {
        {"ssh://user@host:2222/", "host:2222"},
        {"user@host:2222", "host"},
        {"[fe80::1]:22", "fe80::1"},
        {"user@", ""},
        {"a@b@host", "host"},
        {"host:", "host"},
        {"host/", "host"},
    };
    for (const auto &[destination, name] : names)
        EXPECT_EQ(SSHTransport::suggestedName(destination), name) << destination;

    // The keyword matches in either case and the first line wins, so /x/y is taken and /z is not.
    EXPECT_EQ(SSHTransport::controlPath("user root\ncontrolpath /x/y\nControlPath /z\n"), "/x/y");
    // Spaces inside the value are kept and the carriage return is dropped.
    EXPECT_EQ(SSHTransport::controlPath("ControlPath /a b\r\n"), "/a b");
    // A keyword without a value counts as no path, and the next line is not taken for it.
    EXPECT_EQ(SSHTransport::controlPath("controlpath\nport 22\n"), std::nullopt);
    EXPECT_TRUE(
        SSHTransport::isRefusedSession("mux_client_request_session: session request failed"));
    // This match respects case, unlike the one for the configuration keyword.
    EXPECT_FALSE(SSHTransport::isRefusedSession("Session Request Failed"));
}

class ControlDirectoryTests : public ::testing::Test {
protected:
    void SetUp() override { root_ = temporary_.path(); }
    // A Unix socket address has room for little more than a hundred bytes of path, so the tests
    // start from a short base.
    corvane::testing::TemporaryFolder temporary_{corvane::testing::TemporaryFolder::shortBase()};
    std::filesystem::path root_;
};

TEST_F(ControlDirectoryTests, MakesRepairsOrRefusesTheFolder) {
    using Kind = ControlDirectory::Refusal::Kind;
    // The trailing slash must not matter; the check below looks at the same folder without it.
    const auto made = root_ / "made/";
    ControlDirectory::prepare(made);
    struct stat status {};
    ::lstat((root_ / "made").c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    const auto open = root_ / "open";
    // An existing folder that others can read is tightened to 0700 and not refused.
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0755);
    ControlDirectory::prepare(open);
    ::lstat(open.c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // The link leads to a folder that was just accepted, so the refusal is about the link itself
    // and not its target.
    std::filesystem::create_directory_symlink(made, root_ / "link");
    std::ofstream(root_ / "file") << "x";
    // missing/deeper fails because its parent does not exist and prepare does not create it. The
    // name of 80 characters leaves too little room for a socket path.
    const std::pair<std::filesystem::path, Kind> refused[] = {
        {root_ / "link", Kind::isALink},
        {root_ / "file", Kind::notAFolder},
        {root_ / "missing" / "deeper", Kind::notCreated},
        {root_ / std::string(80, 'x'), Kind::tooLong},
    };
    for (const auto &[path, kind] : refused) {
        try {
            ControlDirectory::prepare(path);
            // Reached only if prepare did not throw, as every path in the list must be refused.
            FAIL() << path << " was accepted";
        } catch (const ControlDirectory::Refusal &refusal) {
            EXPECT_EQ(refusal.kind(), kind) << path;
        }
    }
    EXPECT_EQ(ControlDirectory::Refusal(Kind::isALink).description(), "is a link");
    EXPECT_EQ(ControlDirectory::Refusal(Kind::notPrivate).description(),
              "can be read by other accounts");
}

TEST_F(ControlDirectoryTests, RemovesOnlyItsOwnSocketsNobodyListensOn) {
    // Binds a socket file and returns its descriptor. The file stays on disk after the descriptor
    // closes, which is how a stale socket is made here.
    const auto bindSocket = [](const std::filesystem::path &path, bool listening) {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds, so the zeroed address keeps its
        // terminator.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ::bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address);
        if (listening)
            ::listen(fd.get(), 1);
        return fd;
    };
    const auto folder = root_ / "c";
    ControlDirectory::prepare(folder);
    {
        // Bound but closed: nobody listens any more, as after a master died.
        bindSocket(folder / "dead", false);
    }
    // Kept in a variable to the end of the test: were the descriptor closed, this socket would be
    // stale too.
    auto alive = bindSocket(folder / "alive", true);
    std::ofstream(folder / "plain") << "x";
    std::filesystem::create_directory(root_ / "elsewhere");
    { bindSocket(root_ / "elsewhere" / "dead", false); }

    EXPECT_TRUE(ControlDirectory::removeStaleSocket(folder / "dead", folder));
    EXPECT_FALSE(std::filesystem::exists(folder / "dead"));
    // The three refusals have different reasons: someone listens on alive, plain is not a socket,
    // and the last one is stale but lies outside the given folder.
    EXPECT_FALSE(ControlDirectory::removeStaleSocket(folder / "alive", folder));
    EXPECT_FALSE(ControlDirectory::removeStaleSocket(folder / "plain", folder));
    EXPECT_FALSE(ControlDirectory::removeStaleSocket(root_ / "elsewhere" / "dead", folder));
    EXPECT_TRUE(std::filesystem::exists(folder / "alive"));
    EXPECT_TRUE(std::filesystem::exists(folder / "plain"));
    EXPECT_TRUE(std::filesystem::exists(root_ / "elsewhere" / "dead"));

    // A stop before the second probe leaves a socket that refused only once where it is.
    { bindSocket(folder / "dead", false); }
    std::stop_source stop;
    // Requested before the call, so the outcome does not depend on timing.
    stop.request_stop();
    EXPECT_FALSE(ControlDirectory::removeStaleSocket(folder / "dead", folder, stop.get_token()));
    EXPECT_TRUE(std::filesystem::exists(folder / "dead"));
}

} // namespace
} // namespace corvane::core
