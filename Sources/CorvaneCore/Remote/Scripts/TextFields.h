#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// The pieces of the text between separators, empty ones kept: "a::b" gives "a", "", "b" and an
// empty text gives one empty piece. The pieces view the text.
std::vector<std::string_view> splitFields(std::string_view text, char separator);

// The fields from `from` on joined with tabs, the way an answer record's free text is read.
std::string joinedFields(const std::vector<std::string> &fields, std::size_t from);

// A signed 32-bit decimal number, the whole text and nothing else; absent otherwise.
std::optional<std::int32_t> int32Field(std::string_view text);

} // namespace corvane::core
