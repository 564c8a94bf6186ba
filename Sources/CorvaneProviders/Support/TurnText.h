#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::providers {

// A turn's text as a preview shows it: trimmed of white space and line breaks, and cut to
// `limit` user-perceived characters with "…" after a cut. Absent when nothing is left.
std::optional<std::string> asTurnText(std::string_view text, std::size_t limit);

} // namespace corvane::providers
