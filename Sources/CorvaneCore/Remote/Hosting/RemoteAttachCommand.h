#pragma once

#include "CorvaneCore/Remote/Connection/SSHTransport.h"
#include "CorvaneCore/Remote/Hosting/RemoteHeldTmux.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// The command lines that attach a terminal to a session held in the application's tmux on a
// machine: the application's own viewer, and the line a person pastes into a terminal.
namespace RemoteAttachCommand {

// Every scalar is a Unicode letter, mark or digit, or one of "@%+=:,./-_".
bool isPlain(std::string_view text);

// A word of the pasted line that the machine's shell reads: unchanged when plain (and not
// empty, not beginning with "="), else quoted twice, once for each shell that reads it.
std::string remoteWord(std::string_view word);

// "ssh -t <destination> <tmux> -u -S <socket> attach -t <session>"; a socket under the home
// folder is written from "~" there. Absent for a destination ssh would not take as one (such
// as one beginning with "-", which it would read as an option).
std::optional<std::string> make(std::string_view destination, std::string_view tmux,
                                std::string_view socket, std::string_view home,
                                std::string_view session);

// The ssh arguments of the application's viewer: a terminal channel over the master running
// tmux's attach to exactly that session. Throws RemoteQuoting::Refusal for a word a terminal
// command line cannot carry.
std::vector<std::string> viewerArguments(const SSHTransport &transport, const RemoteHeldTmux &tmux,
                                         std::string_view session);

} // namespace RemoteAttachCommand

} // namespace corvane::core
