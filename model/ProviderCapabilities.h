/*
 * Holds a set of flags in one 64-bit integer and does set algebra on it with bitwise operators.
 * The named factories each give a set of one bit, the list constructor and the union join such
 * sets, and the queries compare whole masks, so an argument may hold several flags at once.
 * Equality and the hash both rest on the raw integer alone.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace corvane {

// What an installed agent program can do, as a bit set.
struct ProviderCapabilities {
    std::int64_t rawValue = 0;

    constexpr ProviderCapabilities() = default;
    // Takes the bits as they are, without masking out those that no flag uses; explicit, so a
    // plain integer does not silently become a set.
    constexpr explicit ProviderCapabilities(std::int64_t raw) : rawValue(raw) {}
    // The union of the listed flags; the empty list is the empty set.
    constexpr ProviderCapabilities(std::initializer_list<ProviderCapabilities> flags) {
        for (auto flag : flags)
            rawValue |= flag.rawValue;
    }

    // Each flag is a distinct power of two, so a union loses nothing. The factories below repeat
    // these values as literals, so a change to one list has to be made in the other too.
    static constexpr std::int64_t resumeBit = 1;
    static constexpr std::int64_t presetSessionIDBit = 2;
    static constexpr std::int64_t perLaunchHooksBit = 4;
    static constexpr std::int64_t providerTitlesBit = 8;
    static constexpr std::int64_t descriptorIdentityBit = 16;
    static constexpr std::int64_t remoteControlBit = 32;
    static constexpr std::int64_t embeddedSessionBit = 64;
    static constexpr std::int64_t chromeSwitchBit = 128;
    static constexpr std::int64_t denyUnapprovedBit = 256;

    static constexpr ProviderCapabilities resume() { return ProviderCapabilities(1); }
    static constexpr ProviderCapabilities presetSessionID() { return ProviderCapabilities(2); }
    static constexpr ProviderCapabilities perLaunchHooks() { return ProviderCapabilities(4); }
    static constexpr ProviderCapabilities providerTitles() { return ProviderCapabilities(8); }
    static constexpr ProviderCapabilities descriptorIdentity() { return ProviderCapabilities(16); }
    static constexpr ProviderCapabilities remoteControl() { return ProviderCapabilities(32); }
    static constexpr ProviderCapabilities embeddedSession() { return ProviderCapabilities(64); }
    static constexpr ProviderCapabilities chromeSwitch() { return ProviderCapabilities(128); }
    static constexpr ProviderCapabilities denyUnapproved() { return ProviderCapabilities(256); }

    // True only when every bit of the argument is set here: 5 contains 4 but not 6, because 5 & 6
    // is 4. The empty set is contained in every set.
    constexpr bool contains(ProviderCapabilities other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr bool isSubset(ProviderCapabilities of) const { return of.contains(*this); }
    constexpr bool isSuperset(ProviderCapabilities of) const { return contains(of); }
    // An empty set is disjoint from every set, itself included.
    constexpr bool isDisjoint(ProviderCapabilities with) const {
        return (rawValue & with.rawValue) == 0;
    }
    constexpr bool isEmpty() const { return rawValue == 0; }

    constexpr ProviderCapabilities unionWith(ProviderCapabilities other) const {
        return ProviderCapabilities(rawValue | other.rawValue);
    }
    constexpr ProviderCapabilities intersection(ProviderCapabilities other) const {
        return ProviderCapabilities(rawValue & other.rawValue);
    }
    // Keeps the flags that exactly one side has: 3 and 6 give 5.
    constexpr ProviderCapabilities symmetricDifference(ProviderCapabilities other) const {
        return ProviderCapabilities(rawValue ^ other.rawValue);
    }
    // Flags of the argument that are not set here have no effect: 7 without 10 is 5.
    constexpr ProviderCapabilities subtracting(ProviderCapabilities other) const {
        return ProviderCapabilities(rawValue & ~other.rawValue);
    }
    constexpr void insert(ProviderCapabilities other) { rawValue |= other.rawValue; }
    constexpr void remove(ProviderCapabilities other) { rawValue &= ~other.rawValue; }

    constexpr ProviderCapabilities operator|(ProviderCapabilities other) const {
        return unionWith(other);
    }
    constexpr ProviderCapabilities &operator|=(ProviderCapabilities other) {
        insert(other);
        return *this;
    }

    bool operator==(const ProviderCapabilities &) const = default;
};

} // namespace corvane

// Uses the same integer that equality compares, so equal sets hash alike.
template <> struct std::hash<corvane::ProviderCapabilities> {
    std::size_t operator()(const corvane::ProviderCapabilities &value) const noexcept {
        return std::hash<std::int64_t>{}(value.rawValue);
    }
};
