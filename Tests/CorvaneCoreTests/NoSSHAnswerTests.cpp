/*
 * Gives NoSSHAnswer::read samples of ssh's error text and compares the kind, host and port it
 * returns. The result is nullopt when the text points to another trouble, such as a refused
 * sign-in or an unknown name. Host and port are expected just as ssh printed them, so an address
 * such as ::1 has to stay whole.
 */
#include "CorvaneCore/Remote/Connection/NoSSHAnswer.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using NoSSH = NoSSHAnswer::Kind;

// ssh's error output as it writes it, at its default log level and at a quieter one, and
// failures that are not about what listens at the port.
TEST(NoSSHAnswer, ReadsWhatSshSaysWhenNothingThereSpeaksSsh) {
    struct Case {
        const char *name;
        const char *errorText;
        std::optional<NoSSHAnswer> expected;
    };
    const Case cases[] = {
        {"a closed port", "ssh: connect to host 127.0.0.1 port 2250: Connection refused\r\n",
         NoSSHAnswer{NoSSH::refused, "127.0.0.1", "2250"}},
        {"a web server",
         "kex_exchange_identification: Connection closed by remote host\r\n"
         "Connection closed by 127.0.0.1 port 2249\r\n",
         NoSSHAnswer{NoSSH::closedBeforeGreeting, "127.0.0.1", "2249"}},
        {"a web server, quieter", "kex_exchange_identification: Connection closed by remote host\n",
         NoSSHAnswer{NoSSH::closedBeforeGreeting, "", ""}},
        {"a reset",
         "kex_exchange_identification: read: Connection reset by peer\n"
         "Connection reset by ::1 port 22\n",
         NoSSHAnswer{NoSSH::closedBeforeGreeting, "::1", "22"}},
        {"no answer to connect", "ssh: connect to host box.example port 22: Connection timed out\n",
         NoSSHAnswer{NoSSH::noAnswer, "box.example", "22"}},
        {"no greeting in time",
         "Connection timed out during banner exchange\nConnection to 10.1.2.3 port 22 timed out\n",
         NoSSHAnswer{NoSSH::noAnswer, "10.1.2.3", "22"}},
        {"a server that closed after its greeting", "Connection closed by 127.0.0.1 port 22\n",
         std::nullopt},
        {"a refused sign-in", "user@box: Permission denied (publickey).\n", std::nullopt},
        {"no route", "ssh: connect to host box port 22: No route to host\n", std::nullopt},
        {"an unknown name", "ssh: Could not resolve hostname nowhere: Name or service not known\n",
         std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(NoSSHAnswer::read(testCase.errorText), testCase.expected) << testCase.name;
}

} // namespace
} // namespace corvane::core
