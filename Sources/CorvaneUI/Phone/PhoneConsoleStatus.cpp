#include "CorvaneUI/Phone/PhoneConsoleStatus.h"

#include "CorvaneCore/Console/ConsoleReplies.h"

#include <algorithm>

namespace corvane::ui {

std::string PhoneConsoleStatus::words() const {
    switch (kind) {
    case Kind::off:
        return "Off. Its entry in the Claude app stays offline until this is on again.";
    case Kind::starting:
        return "Starting\u2026";
    case Kind::restarting:
        return text + " Starting it again\u2026";
    case Kind::notUp:
        return "Claude Code started, but Remote Control hasn\u2019t come up.";
    case Kind::running:
        return "In your Code list as " + text + ".";
    case Kind::unavailable:
    case Kind::gaveUp:
        return text;
    }
    return text;
}

std::optional<std::string> PhoneConsoleStatus::nameInCodeList() const {
    if (kind == Kind::running)
        return text;
    return std::nullopt;
}

std::string describeConsoleEnd(const std::optional<ExitStatus> &exit) {
    if (!exit)
        return "Claude Code ended";
    if (auto code = exit->code())
        return *code == 0 ? "Claude Code quit"
                          : "Claude Code exited with status " + std::to_string(*code);
    if (auto signal = exit->signal())
        return "Claude Code was stopped by signal " + std::to_string(*signal);
    return "Claude Code ended";
}

PhoneConsoleRetries::Decision PhoneConsoleRetries::failed(const std::string &reason, Date now) {
    std::erase_if(failures_, [&](Date at) { return now - at >= window; });
    failures_.push_back(now);
    lastFailure_ = reason;
    const auto sentence = core::ConsoleReplies::sentence(reason);
    if (failures_.size() > 3)
        return {PhoneConsoleStatus::gaveUp("Stopped after three failed starts: " + sentence),
                std::nullopt};
    static constexpr std::chrono::seconds delays[] = {
        std::chrono::seconds(5), std::chrono::seconds(30), std::chrono::seconds(300)};
    return {PhoneConsoleStatus::restarting(sentence), delays[failures_.size() - 1]};
}

void PhoneConsoleRetries::reset() {
    failures_.clear();
    lastFailure_.reset();
}

} // namespace corvane::ui
