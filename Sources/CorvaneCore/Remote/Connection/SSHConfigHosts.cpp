#include "CorvaneCore/Remote/Connection/SSHConfigHosts.h"

#include "model/Unicode.h"

#include <algorithm>

namespace corvane::core::SSHConfigHosts {

namespace {

// Splits at line feed, vertical tab, form feed, carriage return, U+0085, U+2028 and U+2029.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> result;
    std::string current;
    const auto flush = [&] {
        if (!current.empty())
            result.push_back(std::move(current));
        current.clear();
    };
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            flush();
        } else if (text.compare(index, 2, "\xC2\x85") == 0) {
            flush();
            index += 1;
        } else if (text.compare(index, 3, "\xE2\x80\xA8") == 0 ||
                   text.compare(index, 3, "\xE2\x80\xA9") == 0) {
            flush();
            index += 2;
        } else {
            current += c;
        }
    }
    flush();
    return result;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

std::vector<std::string> hosts(std::string_view configuration) {
    std::vector<std::string> aliases;
    for (const auto &whole : lines(configuration)) {
        std::string_view line = trimmed(whole);
        if (const auto hash = line.find('#'); hash != std::string_view::npos)
            line = trimmed(line.substr(0, hash));
        if (line.size() <= 4 || unicode::lowercased(line.substr(0, 4)) != "host")
            continue;
        if (line[4] != ' ' && line[4] != '\t' && line[4] != '=')
            continue;
        std::string word;
        const auto take = [&] {
            std::string_view name = word;
            while (!name.empty() && name.front() == '"')
                name.remove_prefix(1);
            while (!name.empty() && name.back() == '"')
                name.remove_suffix(1);
            const bool pattern = name.find_first_of("*?!") != std::string_view::npos;
            if (!name.empty() && !pattern &&
                std::none_of(aliases.begin(), aliases.end(), [&](const std::string &known) {
                    return unicode::canonicallyEqual(known, name);
                }))
                aliases.emplace_back(name);
            word.clear();
        };
        for (char c : line.substr(4)) {
            if (c == ' ' || c == '\t' || c == '=' || c == ',')
                take();
            else
                word += c;
        }
        take();
    }
    return aliases;
}

} // namespace corvane::core::SSHConfigHosts
