#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::core::SupportFolderWords {

// Why what needs Corvane's folder on a computer cannot be done while that folder is gone: the
// connect makes it again, but no sooner than five minutes after it last did. A clause without a
// full stop; a sentence adds one. Without a name the computer is "there", for a reader that
// cannot know it; the one that shows the words names it.
std::string removed(std::optional<std::string_view> computer);

} // namespace corvane::core::SupportFolderWords
