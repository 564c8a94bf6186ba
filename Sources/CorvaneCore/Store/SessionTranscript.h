#pragma once

#include "model/Hashing.h"
#include "model/SessionKey.h"

#include <filesystem>

namespace corvane::core {

// One segment of a conversation with its transcript file, as the store records it.
struct SessionTranscript {
    SessionKey key;
    std::filesystem::path url;

    bool operator==(const SessionTranscript &) const = default;
};

} // namespace corvane::core

template <> struct std::hash<corvane::core::SessionTranscript> {
    std::size_t operator()(const corvane::core::SessionTranscript &transcript) const noexcept {
        return corvane::hashValues(transcript.key, transcript.url.native());
    }
};
