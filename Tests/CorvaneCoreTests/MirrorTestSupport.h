#pragma once

#include "model/Bytes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <zlib.h>

namespace corvane::core::testing {

// The start marks the fetch tests and the watch tests give their scripts and parsers.
inline const std::string fetchMark = "CORVANE_FETCH_0123456789abcdef0123456789abcdef";
inline const std::string watchMark = "CORVANE_WATCH_0123456789abcdef0123456789abcdef";

// The text as one gzip member, as "gzip" writes it.
inline Bytes gzipped(std::string_view text) {
    z_stream stream{};
    deflateInit2(&stream, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&stream, text.size()) + 64);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline Bytes joined(Bytes first, const Bytes &second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Runs the script text with the local /bin/sh, in the folder, and gives its standard output.
inline Bytes runLocally(const std::string &scriptText, const std::string &folder) {
    const std::string script = folder + "/script.sh";
    const std::string output = folder + "/script.out";
    {
        std::ofstream file(script, std::ios::binary);
        file << scriptText;
    }
    const std::string command = "/bin/sh '" + script + "' > '" + output + "' 2>/dev/null";
    static_cast<void>(std::system(command.c_str()));
    std::ifstream file(output, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(script);
    std::filesystem::remove(output);
    return data;
}

} // namespace corvane::core::testing
