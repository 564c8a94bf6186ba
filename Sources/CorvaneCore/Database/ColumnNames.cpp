/*
 * Finds a column's place by name without regard to ASCII case, through a map built once from the
 * list of names.
 */
#include "CorvaneCore/Database/ColumnNames.h"

namespace corvane::core {

namespace {

char foldedASCII(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

ColumnNames::ColumnNames(std::vector<std::string> names) : names_(std::move(names)) {
    firstPlaces_.reserve(names_.size());
    for (std::size_t i = 0; i < names_.size(); ++i)
        firstPlaces_.try_emplace(names_[i], static_cast<int>(i));
}

std::optional<int> ColumnNames::index(std::string_view name) const {
    auto found = firstPlaces_.find(name);
    if (found == firstPlaces_.end())
        return std::nullopt;
    return found->second;
}

std::size_t ColumnNames::FoldedHash::operator()(std::string_view name) const {
    // FNV-1a over the folded bytes: column names are short, and this needs no copy.
    std::size_t hash = 14695981039346656037ull;
    for (char c : name) {
        // Folded just as in FoldedEqual, because names that compare equal must also hash alike.
        hash ^= static_cast<unsigned char>(foldedASCII(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

bool ColumnNames::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldedASCII(a[i]) != foldedASCII(b[i]))
            return false;
    }
    return true;
}

} // namespace corvane::core
