#include "CorvaneCore/Remote/Hosting/RemoteExit.h"

#include "CorvaneCore/System/TmuxServer.h"
#include "model/WholeNumber.h"

#include <charconv>
#include <map>

namespace corvane::core::RemoteExit {

std::optional<std::string> darwinSignalName(std::int32_t signal) {
    static const std::map<std::int32_t, std::string> names{
        {1, "HUP"},     {2, "INT"},   {3, "QUIT"},   {4, "ILL"},   {5, "TRAP"},  {6, "ABRT"},
        {8, "FPE"},     {9, "KILL"},  {10, "BUS"},   {11, "SEGV"}, {12, "SYS"},  {13, "PIPE"},
        {14, "ALRM"},   {15, "TERM"}, {16, "URG"},   {17, "STOP"}, {18, "TSTP"}, {19, "CONT"},
        {20, "CHLD"},   {21, "TTIN"}, {22, "TTOU"},  {23, "IO"},   {24, "XCPU"}, {25, "XFSZ"},
        {26, "VTALRM"}, {27, "PROF"}, {28, "WINCH"}, {30, "USR1"}, {31, "USR2"}};
    const auto found = names.find(signal);
    if (found == names.end())
        return std::nullopt;
    return found->second;
}

ExitStatus status(std::optional<std::int32_t> deadStatus,
                  const std::optional<std::string> &deadSignal, RemoteSystem system) {
    std::optional<std::int32_t> signal;
    if (deadSignal) {
        std::string_view text = *deadSignal;
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        const auto number = wholeInteger<std::int32_t>(text, PlusSign::allowed);
        if (text.empty()) {
        } else if (number) {
            if (*number != 0 && system == RemoteSystem::linux) {
                signal = *number;
            } else if (*number != 0) {
                const auto name = darwinSignalName(*number);
                signal = name ? TmuxServer::signal(*name).value_or(0) : 0;
            }
        } else {
            signal = TmuxServer::signal(text);
        }
    }
    if (signal)
        return ExitStatus::signalled(*signal);
    if (deadStatus)
        return ExitStatus::exited(*deadStatus);
    return ExitStatus::unknown();
}

} // namespace corvane::core::RemoteExit
