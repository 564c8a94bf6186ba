/*
 * Adds a system account for the object's lifetime, named after the process id so that test
 * programs running side by side don't collide. Only a fully looked-up account sets made_, which
 * the destructor and take() rely on.
 */
#include "Support/OtherAccount.h"

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace corvane::testing {

namespace {

// Runs the administration tool quietly; true when it succeeded.
bool administer(const std::string &command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

OtherAccount::OtherAccount() : name_("cvother" + std::to_string(::getpid())) {
    if (::geteuid() != 0 || ::access("/usr/sbin/useradd", X_OK) != 0)
        return;
    if (!administer("/usr/sbin/useradd -M -N -s /usr/sbin/nologin " + name_))
        return;
    const passwd *entry = ::getpwnam(name_.c_str());
    if (!entry) {
        // Removed here because the destructor skips an account that never counted as made.
        administer("/usr/sbin/userdel " + name_);
        return;
    }
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
    made_ = true;
}

OtherAccount::~OtherAccount() {
    if (made_)
        administer("/usr/sbin/userdel " + name_);
}

bool OtherAccount::take(const std::filesystem::path &path) const {
    // Without the made_ check, the ids would still be 0, the superuser's.
    return made_ && ::lchown(path.c_str(), uid_, gid_) == 0;
}

} // namespace corvane::testing
