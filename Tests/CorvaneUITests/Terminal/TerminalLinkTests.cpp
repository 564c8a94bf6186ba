/*
 * Checks TerminalLink's two steps with tables: target() takes the address out of a link sequence's
 * payload, and opened() turns an address into what may be opened, or nothing.
 */
#include "CorvaneUI/Terminal/TerminalLink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane::ui {
namespace {

TEST(TerminalLink, ReadsTheTargetAfterTheParametersAndRefusesUnsafeOnes) {
    const struct {
        std::string payload;
        std::optional<std::string> target;
    } cases[] = {
        {";https://example.com", "https://example.com"},
        {"id=7:x=y;https://example.com/a;b", "https://example.com/a;b"},
        {";", ""},                        // ends the link
        {"", std::nullopt},               // no ";": ignored
        {"id=7", std::nullopt},           // no ";": ignored
        {";https://exa mple.com", ""},    // a space
        {";https://example.com\x01", ""}, // a control character
        {";" + std::string(TerminalLink::maxTargetBytes, 'a'), std::string(2048, 'a')},
        {";" + std::string(TerminalLink::maxTargetBytes + 1, 'a'), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TerminalLink::target(c.payload), c.target) << c.payload.substr(0, 40);
}

// Schemes match in any case. A file address loses its host, query and fragment and has its escapes
// decoded; a lone "%" stays, but an encoded zero byte refuses the whole address.
TEST(TerminalLink, OpensWebAddressesAsTheyAreAndFileAddressesAsTheirPaths) {
    const struct {
        std::string target;
        std::optional<std::string> opened;
    } cases[] = {
        {"https://example.com/x?y#z", "https://example.com/x?y#z"},
        {"HTTP://example.com", "HTTP://example.com"},
        {"http://", std::nullopt},
        {"file:///tmp/a%20b.txt", "/tmp/a b.txt"},
        {"file://build-host/home/me/notes.md", "/home/me/notes.md"},
        {"FILE:/etc/hosts", "/etc/hosts"},
        {"file:///tmp/x?line=3#top", "/tmp/x"},
        {"file:///tmp/100%", "/tmp/100%"},
        {"file://host", std::nullopt},
        {"file:relative", std::nullopt},
        {"file:///tmp/%00x", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"ssh://host", std::nullopt},
        {"mailto:me@example.com", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TerminalLink::opened(c.target), c.opened) << c.target;
}

} // namespace
} // namespace corvane::ui
