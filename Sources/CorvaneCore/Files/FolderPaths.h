#pragma once

#include "CorvaneCore/Files/FolderSearch.h"
#include "CorvaneCore/Files/SubfolderReading.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::core {

// One row of typed-path folder completion.
class FolderChoice {
public:
    enum class Kind { sessions, noSessions, create };

    // A known project; `path` is the folder as the typed path reached it, absent for a row that
    // came from fuzzy matching of known folders.
    static FolderChoice sessions(FolderHit hit, std::optional<std::filesystem::path> path);
    // An existing folder that is no known project.
    static FolderChoice noSessions(std::filesystem::path url);
    // A folder that does not exist yet and can be made on request.
    static FolderChoice create(std::filesystem::path url);

    Kind kind() const { return kind_; }
    // Stable across refreshes: two rows of one project share it whatever path they carry.
    std::string id() const;
    const std::optional<FolderHit> &hit() const { return hit_; }
    // The path of a sessions row (when it has one) or the URL of the other rows.
    const std::optional<std::filesystem::path> &path() const { return path_; }
    // The folder the row stands for.
    std::filesystem::path folder() const;

    bool operator==(const FolderChoice &) const = default;

private:
    FolderChoice(Kind kind, std::optional<FolderHit> hit, std::optional<std::filesystem::path> path)
        : kind_(kind), hit_(std::move(hit)), path_(std::move(path)) {}

    Kind kind_;
    std::optional<FolderHit> hit_;
    std::optional<std::filesystem::path> path_;
};

// Typed folder paths of the session switcher and their completion.
struct FolderPaths {
    FolderPaths() = delete;

    // The rows the switcher asks for.
    static constexpr std::size_t limit = 8;

    struct Typed {
        struct Named {
            std::string name;
            bool operator==(const Named &) const = default;
        };
        struct Home {
            bool operator==(const Home &) const = default;
        };
        struct Root {
            bool operator==(const Root &) const = default;
        };
        using Start = std::variant<Named, Home, Root>;

        Start start;
        // Complete components after the start: never empty or "."; ".." kept.
        std::vector<std::string> middle;
        // The component being typed; empty after a trailing "/".
        std::string last;

        bool isFromTheTop() const { return !std::holds_alternative<Named>(start); }
        bool operator==(const Typed &) const = default;
    };

    // Absent when the text does not read as a folder path (a plain word, "~user/x", "./x").
    static std::optional<Typed> parse(std::string_view text);
    // The typed path as words for fuzzy folder matching.
    static std::string typedText(const Typed &typed);

    // Completes a typed path over the real folders, read through `folders` (at most 16 reads,
    // none started after its keystroke budget or a stop), marks known projects and ranks them
    // ahead, offers to create a missing folder, and falls back to fuzzy matching of the known
    // folders when the disk gives nothing.
    static std::vector<FolderChoice> choices(const Typed &typed,
                                             const std::vector<FolderSearch::Candidate> &known,
                                             const std::filesystem::path &home,
                                             SubfolderReading &folders, std::size_t limit,
                                             std::stop_token stop = {});
};

} // namespace corvane::core

template <> struct std::hash<corvane::core::FolderChoice> {
    std::size_t operator()(const corvane::core::FolderChoice &choice) const noexcept;
};
