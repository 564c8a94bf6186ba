// What ssh's error output says when nothing at an address speaks ssh: any bytes give an answer
// or none, never a crash. A host and port found are taken from the text as ssh wrote them: the
// port all digits, both on one line, and neither holds a line break.
#include "CorvaneCore/Remote/Connection/NoSSHAnswer.h"
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace corvane;
using core::NoSSHAnswer;

namespace {

void fail(const char *what) {
    std::fprintf(stderr, "no ssh answer: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    const std::string_view text = input.text();
    const std::optional<NoSSHAnswer> answer = NoSSHAnswer::read(text);
    if (!answer)
        return 0;
    if (answer->host.empty() != answer->port.empty())
        fail("a host without its port, or a port without its host");
    if (answer->host.empty())
        return 0;
    if (answer->port.find_first_not_of("0123456789") != std::string::npos)
        fail("a port that is not all digits");
    const std::string named = answer->host + " port " + answer->port;
    if (named.find_first_of("\r\n") != std::string::npos)
        fail("a host or port across lines");
    if (text.find(named) == std::string_view::npos)
        fail("a host and port that the text does not name together");
    if (NoSSHAnswer::read(text) != answer)
        fail("a second reading of the same text differs");
    return 0;
}
