#pragma once

#include "CorvaneCore/Remote/Scripts/RemoteScript.h"

#include "model/Bytes.h"
#include "model/Date.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace corvane::core {

// The script that hangs up an agent process on another computer only when the process that has
// the pid there is still the one its register reported, judged by its start.
namespace ExternalStopScript {

// The start the script compares: clock ticks since boot (field 22 of /proc/<pid>/stat), or
// the start time as `startText` writes it.
struct StartTicks {
    std::uint64_t ticks = 0;
    bool operator==(const StartTicks &) const = default;
};
struct StartText {
    std::string text;
    bool operator==(const StartText &) const = default;
};
using Proof = std::variant<StartTicks, StartText>;

enum class Answer { sent, still, gone, another, refused, unreadable };

std::string_view name(Answer answer);

// The start as `ps -o lstart=` prints it under TZ=UTC LC_ALL=C, runs of blanks reduced to one:
// "Thu Dec 3 09:05:07 2026". Fixed English names and UTC, whatever the process locale is.
std::string startText(Date date);

RemoteScript script(std::int32_t pid, const Proof &proof, std::string_view procRoot, bool signal);

// The one word the script printed; anything else is `unreadable`.
Answer answer(const Bytes &output);

} // namespace ExternalStopScript

} // namespace corvane::core
