#pragma once

#include <string>
#include <string_view>

namespace corvane::ui {

// A path's bytes as a text the saved state's JSON can hold, losslessly. A path in UTF-8 is kept
// as it is, so state saved before reads the same; any other is a NUL (which no path holds)
// followed by its bytes in Base64.
namespace StoredPathText {

std::string encoded(std::string_view path);
// The path a stored text names; a text not made by `encoded` is taken as it is.
std::string decoded(std::string_view text);

} // namespace StoredPathText
} // namespace corvane::ui
