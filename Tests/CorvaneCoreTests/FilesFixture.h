/*
 * Gives each test its own temporary folder, plus helpers that take names relative to it and return
 * full paths.
 */
#pragma once

#include "Support/TemporaryFolder.h"
#include "model/Bytes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace corvane::core::testing {

// A fresh folder under the system's temporary folder, named by its real path (no links on the
// way), removed with everything in it.
class FilesTest : public ::testing::Test {
protected:
    // A subclass with its own SetUp must call this one first, since the path helpers build on
    // root.
    void SetUp() override { root = temporary.path().string(); }

    std::string at(const std::string &relative) const { return root + "/" + relative; }

    std::string write(const std::string &relative, const std::string &text = "x") const {
        std::string path = at(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The unnamed stream closes at the end of the statement, so the text is written out before
        // the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string folder(const std::string &relative) const {
        std::string path = at(relative);
        std::filesystem::create_directories(path);
        return path;
    }

    std::string link(const std::string &relative, const std::string &target) const {
        std::string path = at(relative);
        // The target is stored as given: a relative one resolves from the link's folder. Unlike
        // write, this creates no parent folders.
        std::filesystem::create_symlink(target, path);
        return path;
    }

    static std::string contents(const std::string &path) {
        // A missing file reads as "", so absence needs its own check.
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    static bool isRoot() { return ::geteuid() == 0; }

    corvane::testing::TemporaryFolder temporary;
    std::string root;
};

} // namespace corvane::core::testing
