#pragma once

#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "model/Bytes.h"
#include "model/Unicode.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

// Small text helpers the scripts run on another computer share.
namespace corvane::core::RemoteFileScripts::scripttext {

// A word as one shell argument.
inline std::string q(std::string_view word) {
    return RemoteQuoting::singleQuoted(word);
}

// A script's output as text, with broken UTF-8 repaired.
inline std::string text(const Bytes &data) {
    return unicode::repairUtf8(bytes::toText(data));
}

// Whether a script's output begins with the text.
inline bool startsWith(const Bytes &data, std::string_view prefix) {
    return data.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), data.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Base64 in lines of 76 characters, without a line break after the last.
inline std::string base64Lines(const Bytes &data) {
    const std::string encoded = bytes::base64Encode(data);
    std::string lines;
    for (std::size_t at = 0; at < encoded.size(); at += 76) {
        if (at > 0)
            lines += '\n';
        lines += encoded.substr(at, 76);
    }
    return lines;
}

// The folder a path lies in; "/" for a name in the root.
inline std::string parentOf(std::string_view path) {
    const std::string parent(path.substr(0, path.rfind('/')));
    return parent.empty() ? "/" : parent;
}

} // namespace corvane::core::RemoteFileScripts::scripttext
