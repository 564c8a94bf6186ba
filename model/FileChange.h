#pragma once

#include "model/Date.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

// What a watcher knows about a change beyond its path; a change with none of these bits is an
// ordinary change of the path.
class FileChangeFlags {
public:
    // The details below the path were lost: scan that folder again.
    static const FileChangeFlags mustRescan;
    // A watched root itself was created, removed or moved.
    static const FileChangeFlags rootChanged;
    // The replay of earlier events is complete.
    static const FileChangeFlags historyDone;

    constexpr FileChangeFlags() = default;
    constexpr explicit FileChangeFlags(std::uint8_t rawValue) : rawValue_(rawValue) {}
    // The union of the listed flags.
    constexpr FileChangeFlags(std::initializer_list<FileChangeFlags> flags) {
        for (FileChangeFlags flag : flags)
            rawValue_ |= flag.rawValue_;
    }

    constexpr std::uint8_t rawValue() const { return rawValue_; }
    constexpr bool isEmpty() const { return rawValue_ == 0; }
    // True when every bit of `other` is set here.
    constexpr bool contains(FileChangeFlags other) const {
        return (rawValue_ & other.rawValue_) == other.rawValue_;
    }
    constexpr bool isSubset(FileChangeFlags of) const { return of.contains(*this); }
    constexpr bool isDisjoint(FileChangeFlags with) const {
        return (rawValue_ & with.rawValue_) == 0;
    }

    constexpr FileChangeFlags operator|(FileChangeFlags other) const {
        return FileChangeFlags(static_cast<std::uint8_t>(rawValue_ | other.rawValue_));
    }
    constexpr FileChangeFlags operator&(FileChangeFlags other) const {
        return FileChangeFlags(static_cast<std::uint8_t>(rawValue_ & other.rawValue_));
    }
    constexpr FileChangeFlags operator^(FileChangeFlags other) const {
        return FileChangeFlags(static_cast<std::uint8_t>(rawValue_ ^ other.rawValue_));
    }
    // The bits set here and not in `other`.
    constexpr FileChangeFlags subtracting(FileChangeFlags other) const {
        return FileChangeFlags(static_cast<std::uint8_t>(rawValue_ & ~other.rawValue_));
    }
    constexpr FileChangeFlags &operator|=(FileChangeFlags other) { return *this = *this | other; }
    constexpr FileChangeFlags &operator&=(FileChangeFlags other) { return *this = *this & other; }
    constexpr FileChangeFlags &operator^=(FileChangeFlags other) { return *this = *this ^ other; }
    constexpr void insert(FileChangeFlags flags) { *this |= flags; }
    constexpr void remove(FileChangeFlags flags) { *this = subtracting(flags); }

    bool operator==(const FileChangeFlags &) const = default;

private:
    std::uint8_t rawValue_ = 0;
};

inline constexpr FileChangeFlags FileChangeFlags::mustRescan = FileChangeFlags(std::uint8_t{1});
inline constexpr FileChangeFlags FileChangeFlags::rootChanged = FileChangeFlags(std::uint8_t{2});
inline constexpr FileChangeFlags FileChangeFlags::historyDone = FileChangeFlags(std::uint8_t{4});

// One change a watcher reported.
struct FileChange {
    std::filesystem::path path;
    // When the watcher received it; the same instant for every change of one delivery.
    Date observedAt;
    FileChangeFlags flags;

    bool operator==(const FileChange &) const = default;
};

// What a watch delivers: a batch of changes in the order received, or the news that it could
// not start (after which nothing follows).
struct FileWatchEvent {
    struct Changes {
        std::vector<FileChange> changes;
        bool operator==(const Changes &) const = default;
    };
    struct StartFailed {
        // A sentence for the log.
        std::string reason;
        bool operator==(const StartFailed &) const = default;
    };

    std::variant<Changes, StartFailed> value;

    static FileWatchEvent changes(std::vector<FileChange> changes) {
        return {Changes{std::move(changes)}};
    }
    static FileWatchEvent startFailed(std::string reason) {
        return {StartFailed{std::move(reason)}};
    }

    bool operator==(const FileWatchEvent &) const = default;
};

} // namespace corvane

template <> struct std::hash<corvane::FileChangeFlags> {
    std::size_t operator()(corvane::FileChangeFlags flags) const noexcept {
        return std::hash<std::uint8_t>{}(flags.rawValue());
    }
};

template <> struct std::hash<corvane::FileChange> {
    std::size_t operator()(const corvane::FileChange &change) const noexcept;
};

template <> struct std::hash<corvane::FileWatchEvent> {
    std::size_t operator()(const corvane::FileWatchEvent &event) const noexcept;
};
