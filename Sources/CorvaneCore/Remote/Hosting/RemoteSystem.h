#pragma once

#include "model/RawValueEnum.h"

#include <array>
#include <string_view>

namespace corvane::core {

// The systems a machine that hosts sessions can run; scripts choose their dialect by it
// (process start times, signal numbers).
enum class RemoteSystem { linux, darwin };

} // namespace corvane::core

template <> struct corvane::RawValues<corvane::core::RemoteSystem> {
    using E = corvane::core::RemoteSystem;
    static constexpr std::string_view typeName = "RemoteSystem";
    static constexpr std::array table{std::pair{E::linux, "linux"}, std::pair{E::darwin, "darwin"}};
};
