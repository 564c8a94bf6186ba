// Terminal links: one line of terminal text, which need not be UTF-8, scanned the ways a
// pointer over the terminal and a click on it scan it. Nothing may throw.
#include "CorvaneCore/Files/FileLink.h"
#include "FuzzInput.h"

#include <algorithm>

using namespace corvane;
using namespace corvane::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    const std::string_view text = input.text();
    FileLink::stripped(text);
    FileLink::isURL(text);
    FileLink::looksLikeFileName(text);
    FileLink::machinePath(text, std::string("/work"), "/home/dev");
    if (const auto link = FileLink::parse(text)) {
        link->url(std::filesystem::path("/work"), "/home/dev");
        link->projectSuffix();
    }
    FileLink::LocalFacts facts;
    facts.kind = [](const std::filesystem::path &) { return FileLink::Kind::regularFile; };
    facts.canonical = [](const std::filesystem::path &url) { return url; };
    facts.isText = [](const std::filesystem::path &) { return true; };
    FileLink::destination(text, std::filesystem::path("/work"), std::filesystem::path("/work"),
                          "/home/dev", facts);

    // The line as a terminal holds it: a cell per character, a tab standing for the empty
    // second half of a wide character.
    std::vector<std::string> cells;
    for (char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        if (byte == '\t')
            cells.emplace_back();
        else if ((value & 0xC0) == 0x80 && !cells.empty() && !cells.back().empty())
            cells.back() += byte;
        else
            cells.emplace_back(1, byte);
    }
    const long columns = static_cast<long>(cells.size());
    for (long column = -1; column <= std::min(columns, 64L); ++column)
        if (const auto word = FileLink::word(cells, column))
            FileLink::looksLikeFileName(*word);
    return 0;
}
