#pragma once

#include <filesystem>

namespace corvane::testing {

// Takes writing a file or folder away from this process while the object lives: its write
// permissions for an ordinary user, and for the superuser, whom permissions do not stop, the
// immutable attribute. `held()` is false when neither could be had (a file system without
// attributes, a superuser without the capability); a test skips then.
class UnwritableFile {
public:
    explicit UnwritableFile(std::filesystem::path file);
    ~UnwritableFile();
    UnwritableFile(const UnwritableFile &) = delete;
    UnwritableFile &operator=(const UnwritableFile &) = delete;

    bool held() const { return held_; }

private:
    std::filesystem::path file_;
    bool held_ = false;
    bool immutable_ = false;
};

} // namespace corvane::testing
