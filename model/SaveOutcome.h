#pragma once

#include "model/Bytes.h"
#include "model/JsonFwd.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>

namespace corvane {

// What of the old file a save failed to carry over to the new one; empty when nothing.
class SaveLoss {
public:
    // The saved file did not keep the old file's owning group.
    static const SaveLoss group;
    // It did not keep all of the old file's extended attributes.
    static const SaveLoss attributes;

    constexpr SaveLoss() = default;
    constexpr explicit SaveLoss(std::uint8_t rawValue) : rawValue_(rawValue) {}
    // The union of the listed members.
    constexpr SaveLoss(std::initializer_list<SaveLoss> members) {
        for (SaveLoss member : members)
            rawValue_ |= member.rawValue_;
    }

    constexpr std::uint8_t rawValue() const { return rawValue_; }
    constexpr bool isEmpty() const { return rawValue_ == 0; }
    // True when every bit of `other` is set here.
    constexpr bool contains(SaveLoss other) const {
        return (rawValue_ & other.rawValue_) == other.rawValue_;
    }
    constexpr bool isSubset(SaveLoss of) const { return of.contains(*this); }
    constexpr bool isDisjoint(SaveLoss with) const { return (rawValue_ & with.rawValue_) == 0; }

    constexpr SaveLoss operator|(SaveLoss other) const {
        return SaveLoss(static_cast<std::uint8_t>(rawValue_ | other.rawValue_));
    }
    constexpr SaveLoss operator&(SaveLoss other) const {
        return SaveLoss(static_cast<std::uint8_t>(rawValue_ & other.rawValue_));
    }
    // The bits set here and not in `other`.
    constexpr SaveLoss subtracting(SaveLoss other) const {
        return SaveLoss(static_cast<std::uint8_t>(rawValue_ & ~other.rawValue_));
    }
    constexpr SaveLoss &operator|=(SaveLoss other) { return *this = *this | other; }
    constexpr SaveLoss &operator&=(SaveLoss other) { return *this = *this & other; }
    constexpr void insert(SaveLoss members) { *this |= members; }
    constexpr void remove(SaveLoss members) { *this = subtracting(members); }

    bool operator==(const SaveLoss &) const = default;

    // The raw value as a number.
    Json toJson() const;
    static SaveLoss fromJson(const Json &value);

private:
    std::uint8_t rawValue_ = 0;
};

inline constexpr SaveLoss SaveLoss::group = SaveLoss(std::uint8_t{1});
inline constexpr SaveLoss SaveLoss::attributes = SaveLoss(std::uint8_t{2});

// What a save expects the file to hold at the moment of writing: the bytes the caller last read,
// or no file at all. No file and an empty file are different expectations.
class SaveExpectation {
public:
    static SaveExpectation contents(std::optional<Bytes> bytes) {
        return SaveExpectation(std::move(bytes));
    }

    // The expected bytes; absent when no file is expected.
    const std::optional<Bytes> &bytes() const { return bytes_; }

    bool operator==(const SaveExpectation &) const = default;

private:
    explicit SaveExpectation(std::optional<Bytes> bytes) : bytes_(std::move(bytes)) {}

    std::optional<Bytes> bytes_;
};

// The answer of a save.
class SaveOutcome {
public:
    enum class Kind { saved, changedOnDisk, splitsHardLink, asksAboutACL, unknown };

    // The file holds the new bytes; `lost` says what of the old file did not carry over.
    static SaveOutcome saved(SaveLoss lost) {
        SaveOutcome outcome(Kind::saved);
        outcome.lost_ = lost;
        return outcome;
    }
    // Nothing written: the file did not hold what was expected. `current` is what it holds now,
    // absent when there is no file.
    static SaveOutcome changedOnDisk(std::optional<Bytes> current) {
        SaveOutcome outcome(Kind::changedOnDisk);
        outcome.current_ = std::move(current);
        return outcome;
    }
    // Nothing written: the file has `linkCount` names, and replacing it would split this one off.
    static SaveOutcome splitsHardLink(std::int64_t linkCount) {
        SaveOutcome outcome(Kind::splitsHardLink);
        outcome.linkCount_ = linkCount;
        return outcome;
    }
    // Nothing written: saving would drop the file's access-control list.
    static SaveOutcome asksAboutACL() { return SaveOutcome(Kind::asksAboutACL); }
    // The answer never came back, so whether the save landed cannot be told.
    static SaveOutcome unknown() { return SaveOutcome(Kind::unknown); }

    Kind kind() const { return kind_; }
    // The loss of a `saved` outcome.
    std::optional<SaveLoss> lost() const {
        return kind_ == Kind::saved ? std::optional(lost_) : std::nullopt;
    }
    // The bytes the file holds now, for `changedOnDisk`; absent there when there is no file.
    const std::optional<Bytes> &current() const { return current_; }
    // The number of names of a `splitsHardLink` outcome.
    std::optional<std::int64_t> linkCount() const {
        return kind_ == Kind::splitsHardLink ? std::optional(linkCount_) : std::nullopt;
    }

    bool operator==(const SaveOutcome &) const = default;

private:
    explicit SaveOutcome(Kind kind) : kind_(kind) {}

    Kind kind_;
    // Left at their defaults for the other cases, so that equality can compare them blindly.
    SaveLoss lost_;
    std::optional<Bytes> current_;
    std::int64_t linkCount_ = 0;
};

} // namespace corvane

template <> struct std::hash<corvane::SaveLoss> {
    std::size_t operator()(corvane::SaveLoss loss) const noexcept {
        return std::hash<std::uint8_t>{}(loss.rawValue());
    }
};
template <> struct std::hash<corvane::SaveExpectation> {
    std::size_t operator()(const corvane::SaveExpectation &expectation) const noexcept;
};
template <> struct std::hash<corvane::SaveOutcome> {
    std::size_t operator()(const corvane::SaveOutcome &outcome) const noexcept;
};
