#include "CorvaneCore/Remote/Hosting/HostedPane.h"

#include "CorvaneCore/Remote/Scripts/TextFields.h"

#include <charconv>
#include <vector>

namespace corvane::core {

namespace {

std::vector<std::string_view> fieldsAtSpaces(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const auto space = text.find(' ', start);
        fields.push_back(text.substr(start, space - start));
        if (space == std::string_view::npos)
            return fields;
        start = space + 1;
    }
}

} // namespace

std::optional<HostedPane> HostedPane::from(std::string session, std::string_view rest) {
    const auto fields = fieldsAtSpaces(rest);
    if (fields.size() != 4)
        return std::nullopt;
    const auto pid = int32Field(fields[0]);
    if (!pid)
        return std::nullopt;
    HostedPane pane;
    pane.session = std::move(session);
    pane.pid = *pid;
    pane.isDead = fields[1] == "1";
    pane.deadStatus = int32Field(fields[2]);
    if (!fields[3].empty())
        pane.deadSignal = std::string(fields[3]);
    return pane;
}

} // namespace corvane::core
