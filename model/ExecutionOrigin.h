/*
 * Defines who started a process and what it is for, with a table for each enum that pairs its
 * enumerators with text.
 */
#pragma once

#include "model/RawValueEnum.h"

namespace corvane {

// Who started an execution's process.
enum class ExecutionOrigin { corvane, external };

// What an execution is for.
enum class ExecutionRole { agent, shell, console };

template <> struct RawValues<ExecutionOrigin> {
    static constexpr std::string_view typeName = "ExecutionOrigin";
    // std::pair turns the literals into plain character pointers, so entries of different lengths
    // share one type and the array can deduce its size.
    static constexpr std::array table{
        std::pair{ExecutionOrigin::corvane, "corvane"},
        std::pair{ExecutionOrigin::external, "external"},
    };
};

template <> struct RawValues<ExecutionRole> {
    static constexpr std::string_view typeName = "ExecutionRole";
    static constexpr std::array table{
        std::pair{ExecutionRole::agent, "agent"},
        std::pair{ExecutionRole::shell, "shell"},
        std::pair{ExecutionRole::console, "console"},
    };
};

} // namespace corvane
