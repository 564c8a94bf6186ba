#pragma once

#include "CorvaneUI/Presentation/MachineWording.h"

#include <optional>
#include <string>

namespace corvane::ui::RemoteSessionWording {

// What covers the terminal of a remote session whose computer is away or unread.
struct Overlay {
    enum class Action { tryNow, connect };

    std::string title;
    std::optional<std::string> detail;
    std::optional<Action> action;
    // The computer is being waited for: show progress rather than an end state.
    bool isWaiting = false;

    bool operator==(const Overlay &) const = default;
};

Overlay overlay(const std::string &computer, const MachineWording::State &state, bool keptTab);
Overlay unreadServer(const std::string &computer, const std::optional<std::string> &shortfall);
Overlay notAnswered(const std::string &computer);
Overlay waitingForAnswer(const std::string &computer);
Overlay unreadThisComputer(const std::optional<std::string> &shortfall);

std::string stopTitle(const std::string &session, const std::optional<std::string> &computer);
std::string stopHelp(const std::optional<std::string> &computer);
std::string keptTabStays(const std::string &computer, bool unread);
std::string cannotCloseTerminals(const std::string &clause, int count);
std::string notFound(ProviderID agent, const std::string &computer);

} // namespace corvane::ui::RemoteSessionWording
