#pragma once

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::fuzz {

// How the terminal harnesses read their input, so that a seed means the same to each: the first
// three bytes choose the slice size (`smallestSlice` + byte % `sliceSizes`), the screen's rows,
// 1 + (byte % 30), and its columns, 1 + (byte % 100); the rest is the output.
struct TerminalFeed {
    std::size_t slice;
    int rows;
    int columns;
    std::string_view output;

    // Nothing when there are fewer than three bytes. Sets the locale the screens decode under,
    // once for the process.
    static std::optional<TerminalFeed> read(const std::uint8_t *data, std::size_t size,
                                            std::size_t smallestSlice, std::size_t sliceSizes) {
        static const bool localeSet = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
        (void)localeSet;
        if (size < 3)
            return std::nullopt;
        return TerminalFeed{smallestSlice + data[0] % sliceSizes, 1 + data[1] % 30,
                            1 + data[2] % 100,
                            std::string_view(reinterpret_cast<const char *>(data + 3), size - 3)};
    }
};

} // namespace corvane::fuzz
