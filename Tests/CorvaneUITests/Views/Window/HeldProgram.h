#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace corvane::ui::testing {

// A program that holds every call until the test releases it, then goes on as `rest` says (a
// shell script's lines, with the call's arguments as $1, $2...). Released at the latest when it
// goes, so that no call of it outlives the test.
class HeldProgram {
public:
    // Writes the program at `program`; what it was asked and whether it is released are marked
    // in `marks`, a folder of its own.
    HeldProgram(std::filesystem::path program, std::filesystem::path marks, const std::string &rest)
        : marks_(std::move(marks)) {
        std::filesystem::create_directories(marks_);
        std::filesystem::create_directories(program.parent_path());
        std::ofstream(program) << "#!/bin/sh\n"
                                  ": > '"
                               << asked().string()
                               << "'\n"
                                  "while [ ! -e '"
                               << released().string() << "' ]; do sleep 0.02; done\n"
                               << rest;
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    ~HeldProgram() { release(); }
    HeldProgram(const HeldProgram &) = delete;
    HeldProgram &operator=(const HeldProgram &) = delete;

    bool wasAsked() const { return std::filesystem::exists(asked()); }
    void release() const { std::ofstream{released()}; }

private:
    std::filesystem::path asked() const { return marks_ / "asked"; }
    std::filesystem::path released() const { return marks_ / "released"; }

    std::filesystem::path marks_;
};

} // namespace corvane::ui::testing
