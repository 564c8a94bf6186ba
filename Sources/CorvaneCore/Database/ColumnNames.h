#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane::core {

// The column names of one statement, with the place of each name resolved once, when the
// statement's first row is read: every row of the statement shares them, so finding a column
// by name costs one lookup, whoever asks and however the name is held.
class ColumnNames {
public:
    explicit ColumnNames(std::vector<std::string> names);

    std::size_t size() const { return names_.size(); }
    const std::string &operator[](std::size_t column) const { return names_[column]; }

    // The first column of that name, compared without regard to ASCII case as SQLite does.
    std::optional<int> index(std::string_view name) const;

    bool operator==(const ColumnNames &other) const { return names_ == other.names_; }

private:
    struct FoldedHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };

    std::vector<std::string> names_;
    std::unordered_map<std::string, int, FoldedHash, FoldedEqual> firstPlaces_;
};

} // namespace corvane::core
