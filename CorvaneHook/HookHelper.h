#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The hook helper: the small program that the agents' hooks and status line run, one event a
// run. It never fails outwardly: every run exits with status 0, writes nothing to standard
// error and prints at most one JSON line.
namespace corvane::hook {

// The whole program; returns the exit status (always 0) unless a mode ends the process itself.
int hookHelperMain(int argc, char **argv);

// Standard input of every mode is capped; more counts as no input at all.
inline constexpr std::size_t standardInputLimit = 1048576;

// Descriptor 0 to its end, or nothing when a read fails or more than `limit` bytes arrive.
std::optional<std::string> readStandardInput(std::size_t limit);
// Writes every byte, retrying interrupted writes; false when a write fails or writes nothing.
bool writeData(std::string_view bytes, int fd);

// Console mode; never returns.
[[noreturn]] void runConsoleMode(const std::vector<std::string> &arguments);
// Status-line, title and hook modes; each ends the process or returns to exit with status 0.
void runStatusLineMode(const std::vector<std::string> &arguments);
void runTitleMode(const std::vector<std::string> &arguments);
void runHookMode(const std::vector<std::string> &arguments);

// The computer's name as the texts show it: the pretty host name, else the host name, else
// "this computer".
std::string computerName();

} // namespace corvane::hook
