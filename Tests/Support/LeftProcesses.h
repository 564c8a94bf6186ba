#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::testing {

// What a test started and left running, found and ended whatever the test did to its sockets and
// folders, and whether it passed or failed. A process is the test's when it descends from the
// test program, or when its arguments, working folder or environment name one of the test's
// temporary folders: a tmux server whose socket the test removed (its arguments still name the
// socket), a pane's program that ignored the hang-up of its ended server, an ssh master, what an
// ssh session of the test's own server ran. Everything such a process started is the test's too.
// The folders' names are unique, so no one else's process names them.
namespace LeftProcesses {

// Notes a folder of the test's own; every TemporaryFolder notes its own.
void noteFolder(const std::filesystem::path &folder);

// How many folders have been noted so far: where a later removeLeftFolders() counts from.
std::size_t notedFolderCount();

struct Folder {
    std::filesystem::path path;
    // What it held, each as a path inside it, in order; the first few only.
    std::vector<std::string> holding;
};

// The folders noted since the first `since` that are still there, each removed with what it
// held: what a test left behind once it and its processes are over (a program of the test's
// that wrote into its home after the test removed it, say).
std::vector<Folder> removeLeftFolders(std::size_t since);

struct Process {
    pid_t pid = 0;
    // Its arguments joined by spaces, for the report.
    std::string arguments;
};

// The test's processes that still run, in the order of their pids; the test program itself,
// and what it descends from, are never among them.
std::vector<Process> find();

// Stops each of them, so that none can start another meanwhile, then kills each through a
// handle that can reach only that very process, and waits a while for all to end. Returns the
// processes ended.
std::vector<Process> endAll();

} // namespace LeftProcesses

} // namespace corvane::testing
