#pragma once

#include <string>
#include <string_view>

namespace corvane::core {

// The one way every script run on a computer asks whether a process there has ended, so that
// all of them answer alike. A process that has ended but still waits for its parent to collect
// it (a zombie) has ended: a parent may be slow to collect one, and tmux never collects a pane's
// process whose end comes while it runs its login-record helper, until another child ends.
namespace RemoteProcessLiveness {

// The sh functions:
// - `cv_runs PID` succeeds while the process runs;
// - `cv_group_runs PGID` succeeds while a process of the group runs.
// On Linux a process's state is read in its folder under `procRoot`, a sh word ("/proc", or a
// variable the script sets); where there is no such folder ps tells it. A group whose members
// cannot be listed (no ps) runs while it can be signalled.
std::string functions(std::string_view procRoot);

} // namespace RemoteProcessLiveness

} // namespace corvane::core
