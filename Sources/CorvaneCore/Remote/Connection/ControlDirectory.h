#pragma once

#include <exception>
#include <filesystem>
#include <stop_token>
#include <string>

namespace corvane::core {

// The private folder that holds the control sockets of the ssh masters.
namespace ControlDirectory {

// Why the folder was refused; the description follows the folder's path and a blank.
class Refusal : public std::exception {
public:
    enum class Kind { notCreated, isALink, notAFolder, notOwned, notPrivate, tooLong };

    Refusal(Kind kind, std::string reason = {});
    Kind kind() const { return kind_; }
    const std::string &description() const { return description_; }
    const char *what() const noexcept override { return description_.c_str(); }

private:
    Kind kind_;
    std::string description_;
};

// Whether a socket named by ssh's %C in the folder (and the temporary name ssh binds before it
// renames the socket into place) fits in a Unix socket address.
bool fitsSocketLimit(const std::filesystem::path &folder);

// Makes the folder when missing and makes sure it is a folder of this user that no other
// account can read, repairing its permissions to 0700 when it can. Throws a Refusal.
void prepare(const std::filesystem::path &folder);

// Deletes the socket when it lies directly in the folder, belongs to this user and refuses two
// connections made 100 ms apart (its master is gone). Whether it removed the socket; a stop
// requested before the second connection leaves the socket in place.
bool removeStaleSocket(const std::filesystem::path &socket, const std::filesystem::path &folder,
                       std::stop_token stop = {});

} // namespace ControlDirectory

} // namespace corvane::core
