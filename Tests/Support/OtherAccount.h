#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace corvane::testing {

// A second local account, made for the test and removed when the object goes, so that files of
// someone else can be planted where the application looks. Making one needs the superuser:
// `made()` is false without it (or without useradd), and the test skips then.
class OtherAccount {
public:
    OtherAccount();
    ~OtherAccount();
    OtherAccount(const OtherAccount &) = delete;
    OtherAccount &operator=(const OtherAccount &) = delete;

    bool made() const { return made_; }
    const std::string &name() const { return name_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }

    // Gives `path` (a link itself, not its target) to the account; false when it could not.
    bool take(const std::filesystem::path &path) const;

private:
    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool made_ = false;
};

} // namespace corvane::testing
