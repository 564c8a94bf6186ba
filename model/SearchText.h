#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The one folding and word-splitting rule of every search. Stored search text is folded when
// it is indexed and queries are folded when typed, both with `fold`, so that the two sides
// meet on equal forms; changing the rule means re-indexing.
struct SearchText {
    SearchText() = delete;

    // The shortest query word, in characters, that goes to the trigram index.
    static constexpr std::size_t minimumTrigramLength = 3;

    // Canonical composition, then folding of letter case, diacritic marks and character width,
    // with no locale.
    static std::string fold(std::string_view text);

    // The folded text's maximal runs of letters and numbers, in order, duplicates kept.
    static std::vector<std::string> words(std::string_view text);
};

// The same as SearchText::fold.
inline std::string foldedForSearch(std::string_view text) {
    return SearchText::fold(text);
}

} // namespace corvane
