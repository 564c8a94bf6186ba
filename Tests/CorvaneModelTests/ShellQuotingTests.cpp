/*
 * Compares the quoted form of each sample word with the expected text, then passes it through a
 * real shell, which must give the word back.
 */
#include "model/ShellQuoting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace corvane;

namespace {

// What /bin/sh makes of the quoted word: printf writes the one argument back unchanged.
std::string throughTheShell(const std::string &word) {
    // The format ends without a newline, so the output is the word alone and can be compared
    // exactly.
    const std::string command = "printf '%s' " + shellQuoted(word);
    FILE *shell = ::popen(command.c_str(), "r");
    if (!shell)
        return "<no shell>";
    std::string output;
    char buffer[256];
    std::size_t count;
    // Reads until nothing more comes, so output longer than the buffer is kept whole.
    while ((count = std::fread(buffer, 1, sizeof buffer, shell)) > 0)
        output.append(buffer, count);
    ::pclose(shell);
    return output;
}

} // namespace

TEST(ShellQuotingTest, EveryWordComesBackFromTheShellAsItWas) {
    struct Case {
        std::string word;
        std::string quoted;
    };
    // Between single quotes only the quote itself needs care. In it's the quoting closes, an
    // escaped quote follows and the quoting opens again.
    const Case cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"two words", "'two words'"},
        {"it's", "'it'\\''s'"},
        {"''", "''\\'''\\'''"},
        {"$HOME `id` $(id) \\n \"x\"", "'$HOME `id` $(id) \\n \"x\"'"},
        {"line\nbreak\ttab", "'line\nbreak\ttab'"},
        {"-n", "'-n'"},
        {"*.txt ~ ; | & > <", "'*.txt ~ ; | & > <'"},
        {"caf\xC3\xA9", "'caf\xC3\xA9'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(shellQuoted(c.word), c.quoted) << c.word;
        EXPECT_EQ(throughTheShell(c.word), c.word) << c.word;
    }
    EXPECT_EQ(shellCommand({"/opt/my tools/hook", "it's", ""}),
              "'/opt/my tools/hook' 'it'\\''s' ''");
    // No arguments give an empty command, whereas one empty argument gives a pair of quotes.
    EXPECT_EQ(shellCommand({}), "");
}
