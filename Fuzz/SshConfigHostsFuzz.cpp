// The Host lines of ~/.ssh/config that the add-computer sheet offers: any bytes give a list of
// single aliases, never a crash. Each is a whole word of a Host line (not empty, no pattern, no
// separator, no line break, no comment), none twice, and a Host line made of them gives them
// back in the same order.
#include "CorvaneCore/Remote/Connection/SSHConfigHosts.h"
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace corvane;
namespace SSHConfigHosts = core::SSHConfigHosts;

namespace {

void fail(const char *what) {
    std::fprintf(stderr, "ssh config hosts: %s\n", what);
    std::abort();
}

void checkAlias(const std::string &alias, std::string_view text) {
    if (alias.empty())
        fail("an empty alias");
    if (alias.find_first_of("*?! \t=,#\n\r\v\f") != std::string::npos)
        fail("an alias holds a pattern, a separator, a line break or a comment");
    if (alias.find("\xC2\x85") != std::string::npos ||
        alias.find("\xE2\x80\xA8") != std::string::npos ||
        alias.find("\xE2\x80\xA9") != std::string::npos)
        fail("an alias holds a line separator");
    if (alias.front() == '"' || alias.back() == '"')
        fail("an alias keeps its quotes");
    if (text.find(alias) == std::string_view::npos)
        fail("an alias that is not in the file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    const std::vector<std::string> aliases = SSHConfigHosts::hosts(input.text());
    std::string line = "Host";
    for (const std::string &alias : aliases) {
        checkAlias(alias, input.text());
        line += " " + alias;
    }
    if (!aliases.empty() && SSHConfigHosts::hosts(line) != aliases)
        fail("a Host line of the aliases found gives others");
    return 0;
}
