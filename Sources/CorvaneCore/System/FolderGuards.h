#pragma once

#include "CorvaneCore/System/UniqueFd.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

struct inotify_event;

namespace corvane::core {

// The inotify watches on the folders on the way to watched roots, shared by every file watch of
// the process: one watch per folder and kind, however many file watches guard that folder, and
// one reader thread that passes each event on to the file watches that asked for it.
//
// The folders above projects (the temporary folder, the home) see files come and go all the
// time, so each kind asks for as little as tells the way to a root changed: mostly just the folder
// itself moving or going. The kernel cannot be asked for one name alone, so a guard of a folder's
// entries names the one entry on the way, and the reader passes on only that entry's events: the
// others cost one read here and wake no file watch.
class FolderGuards {
public:
    enum class Kind : std::uint8_t {
        // The folder itself moved or removed; another folder renamed over it removes it too.
        itself,
        // Entries made or moved in: the nearest folder of a root that does not exist yet.
        arrivals,
        // Entries coming and going: the folder that holds a link on the way to a root.
        entries,
    };

    // One guard as the kernel knows it; `serial` tells it from a later watch given the same
    // descriptor.
    struct Handle {
        Kind kind = Kind::itself;
        int wd = -1;
        std::uint64_t serial = 0;
        bool operator==(const Handle &) const = default;
    };

    // Where a guard's events go. Called on the reader thread with the guards locked: note the
    // event and wake your own thread, nothing more (above all, no call back into the guards).
    class Listener {
    public:
        virtual ~Listener() = default;
        // `name` is the entry the event is about, empty for the folder itself; `gone` says the
        // kernel dropped the watch (the folder is gone, or its file system was unmounted).
        virtual void guardFired(const Handle &guard, std::string_view name, bool gone) = 0;
        // Events were lost: any guard may have had one.
        virtual void guardsOverflowed() = 0;
    };

    // inotify_add_watch, or a stand-in for it.
    using AddWatch = std::function<int(int fd, const char *path, std::uint32_t mask)>;

    // The process's guards, made when none are alive; null with errno set when they cannot be.
    static std::shared_ptr<FolderGuards> shared();

    FolderGuards(const FolderGuards &) = delete;
    FolderGuards &operator=(const FolderGuards &) = delete;
    ~FolderGuards();

    // Guards the folder for the listener; false with errno set when the watch cannot be added.
    // `entry` is the name in the folder whose events wake the listener (the next step on the way
    // for `arrivals`, the link for `entries`); empty, every event does.
    bool guard(Kind kind, const std::string &folder, const std::string &entry, Listener &listener,
               const AddWatch &addWatch, Handle &handle);
    void release(const Handle &handle, const std::string &entry, Listener &listener);
    // Drops all of the listener's guards; once it returns, no event reaches the listener.
    void releaseAll(Listener &listener);

private:
    static constexpr std::size_t kindCount = 3;

    struct Entry {
        std::uint64_t serial = 0;
        // How many of its guards each listener holds on this folder, by the entry they wake for.
        std::map<std::pair<Listener *, std::string>, int> holders;
    };

    FolderGuards() = default;
    bool open();
    void run(std::stop_token stop);
    // Whether any event read was passed on.
    bool drain(Kind kind);
    bool dispatch(Kind kind, const ::inotify_event &event);
    void unwatch(Kind kind, int wd);

    std::array<UniqueFd, kindCount> inotify_;
    UniqueFd wake_;

    std::mutex lock_;
    std::array<std::unordered_map<int, Entry>, kindCount> entries_;
    std::uint64_t nextSerial_ = 0;

    // Last, so that it stops before what it reads goes.
    std::jthread reader_;
};

} // namespace corvane::core
