/*
 * Checks how an ssh command line that attaches to a remote tmux session is put together, in two
 * forms. make gives one line for a person to paste, which is read by the local shell and then by
 * the remote one, so its words are quoted for both. viewerArguments gives an argument list whose
 * last element is the command for the remote shell. The quoting is checked against fixed texts and
 * also by letting /bin/sh read the result back.
 */
#include "CorvaneCore/Remote/Hosting/RemoteAttachCommand.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace corvane::core {
namespace {

// What /bin/sh makes of a line: its words, one per line.
std::string wordsOf(const std::string &line) {
    // The line goes in unquoted so that the shell splits and unquotes it as it would a typed one;
    // the loop then prints each resulting word.
    std::string command = "set -- " + line + "; for w; do printf '%s\\n' \"$w\"; done";
    // popen runs a shell of its own. This quoting is used up there, so the inner shell gets the
    // command unchanged.
    std::string quoted = RemoteQuoting::singleQuoted(command);
    std::string output;
    if (FILE *pipe = popen(("/bin/sh -c " + quoted).c_str(), "r")) {
        char buffer[256];
        while (auto count = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, count);
        pclose(pipe);
    }
    return output;
}

TEST(RemoteAttachCommand, WritesPlainWordsAsTheyAreAndQuotesTheRestForBothShells) {
    struct Case {
        std::string word;
        std::string expected;
    };
    // Each shell removes one layer: for "=cv" the first one leaves '=cv' in quotes and the second
    // leaves the bare word. The empty word must survive as a pair of quotes, or it would vanish
    // from the line.
    const std::vector<Case> cases{
        {"cv-0e8f", "cv-0e8f"},     {"caf\xC3\xA9/s\xC3\xB6ket", "caf\xC3\xA9/s\xC3\xB6ket"},
        {"=cv", "''\\''=cv'\\'''"}, {"", "''\\'''\\'''"},
        {"a b", "''\\''a b'\\'''"},
    };
    for (const auto &example : cases)
        EXPECT_EQ(RemoteAttachCommand::remoteWord(example.word), example.expected) << example.word;
    // A word with a single quote reaches the machine's shell as one quoted word that it reads
    // back as the same word.
    const std::string word = "it's $(id)";
    // The first reading stands for the local shell and the second for the remote one. The newline
    // that wordsOf adds is cut off in between.
    const auto once = wordsOf(RemoteAttachCommand::remoteWord(word));
    EXPECT_EQ(wordsOf(once.substr(0, once.size() - 1)), word + "\n");
}

TEST(RemoteAttachCommand, MakesTheLineAPersonPastes) {
    // The backslash keeps the local shell from expanding "~", so it reaches the remote shell,
    // which puts in its own home folder.
    EXPECT_EQ(RemoteAttachCommand::make("me@box", "/usr/bin/tmux",
                                        "/home/me/.cache/corvane/0123456789ab/tmux.sock",
                                        "/home/me", "cv-1"),
              "ssh -t me@box /usr/bin/tmux -u -S \\~/.cache/corvane/0123456789ab/tmux.sock "
              "attach -t cv-1");
    // Outside the home folder, with an empty home, or with a rest that is not plain, no "~".
    EXPECT_EQ(RemoteAttachCommand::make("box", "tmux", "/run/t.sock", "/home/me", "s"),
              "ssh -t box tmux -u -S /run/t.sock attach -t s");
    EXPECT_EQ(RemoteAttachCommand::make("box", "tmux", "/home/me/t.sock", "", "s"),
              "ssh -t box tmux -u -S /home/me/t.sock attach -t s");
    EXPECT_EQ(RemoteAttachCommand::make("box", "tmux", "/home/me/a b", "/home/me", "s"),
              "ssh -t box tmux -u -S ''\\''/home/me/a b'\\''' attach -t s");
    // A destination ssh would read as an option gives no line at all.
    for (const std::string destination : {"-oProxyCommand=sh", "", "a b"})
        EXPECT_EQ(RemoteAttachCommand::make(destination, "tmux", "/t", "/h", "s"), std::nullopt)
            << destination;
}

TEST(RemoteAttachCommand, TheViewerAttachesToExactlyItsSessionOrRefuses) {
    SSHTransport transport;
    transport.executable = "/usr/bin/ssh";
    transport.destination = "box";
    transport.controlDirectory = "/run/c";
    const RemoteHeldTmux tmux{"/usr/bin/tmux", "/rt/tmux.sock", "/rt/tmux.conf", "3.3a", false};
    const auto arguments = RemoteAttachCommand::viewerArguments(transport, tmux, "cv-1");
    ASSERT_FALSE(arguments.empty());
    // The "=" makes tmux match the whole session name; without it tmux would also accept a name
    // that merely begins with "cv-1".
    EXPECT_EQ(arguments.back(),
              "exec '/usr/bin/tmux' '-u' '-S' '/rt/tmux.sock' 'attach' '-t' '=cv-1'");
    // Looks for ssh's own "-t", which asks for a remote terminal. The one for tmux lies inside the
    // last element and does not match.
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), "-t"), arguments.end());
    try {
        RemoteAttachCommand::viewerArguments(transport, tmux, "cv!");
        ADD_FAILURE() << "an exclamation mark went into a terminal command line";
    } catch (const RemoteQuoting::Refusal &refusal) {
        EXPECT_STREQ(refusal.what(), "an exclamation mark");
    }
}

} // namespace
} // namespace corvane::core
