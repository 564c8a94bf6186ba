#pragma once

#include <cstdint>
#include <functional>

namespace corvane {

// What an installed agent program can do, as a bit set.
struct ProviderCapabilities {
    std::uint32_t rawValue = 0;

    static constexpr std::uint32_t resumeBit = 1;
    static constexpr std::uint32_t presetSessionIDBit = 2;
    static constexpr std::uint32_t perLaunchHooksBit = 4;
    static constexpr std::uint32_t providerTitlesBit = 8;
    static constexpr std::uint32_t descriptorIdentityBit = 16;
    static constexpr std::uint32_t remoteControlBit = 32;
    static constexpr std::uint32_t embeddedSessionBit = 64;
    static constexpr std::uint32_t chromeSwitchBit = 128;
    static constexpr std::uint32_t denyUnapprovedBit = 256;

    static constexpr ProviderCapabilities resume() { return {resumeBit}; }
    static constexpr ProviderCapabilities presetSessionID() { return {presetSessionIDBit}; }
    static constexpr ProviderCapabilities perLaunchHooks() { return {perLaunchHooksBit}; }
    static constexpr ProviderCapabilities providerTitles() { return {providerTitlesBit}; }
    static constexpr ProviderCapabilities descriptorIdentity() { return {descriptorIdentityBit}; }
    static constexpr ProviderCapabilities remoteControl() { return {remoteControlBit}; }
    static constexpr ProviderCapabilities embeddedSession() { return {embeddedSessionBit}; }
    static constexpr ProviderCapabilities chromeSwitch() { return {chromeSwitchBit}; }
    static constexpr ProviderCapabilities denyUnapproved() { return {denyUnapprovedBit}; }

    constexpr bool contains(ProviderCapabilities other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr ProviderCapabilities operator|(ProviderCapabilities other) const {
        return {rawValue | other.rawValue};
    }
    constexpr ProviderCapabilities& operator|=(ProviderCapabilities other) {
        rawValue |= other.rawValue;
        return *this;
    }
    constexpr bool isEmpty() const { return rawValue == 0; }

    bool operator==(const ProviderCapabilities&) const = default;
};

} // namespace corvane

template <> struct std::hash<corvane::ProviderCapabilities> {
    std::size_t operator()(const corvane::ProviderCapabilities& value) const noexcept {
        return std::hash<std::uint32_t>{}(value.rawValue);
    }
};
