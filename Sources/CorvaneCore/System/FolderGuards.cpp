#include "CorvaneCore/System/FolderGuards.h"

#include "CorvaneCore/System/SystemError.h"
#include "model/Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace corvane::core {

namespace {

std::uint32_t maskOf(FolderGuards::Kind kind) {
    switch (kind) {
    case FolderGuards::Kind::itself:
        return IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR;
    case FolderGuards::Kind::arrivals:
        return IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;
    case FolderGuards::Kind::entries:
        return IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR;
    }
    return 0;
}

std::size_t indexOf(FolderGuards::Kind kind) {
    return static_cast<std::size_t>(kind);
}

// A read that passed nothing on (files coming and going beside the way) is followed by a rest of
// the kind's reading, so that a busy folder's events are read in batches rather than one wake
// each; the kernel queues them meanwhile. An event that matters waits at most this long, and only
// when it follows one that did not.
constexpr auto restAfterNothing = std::chrono::milliseconds(100);

} // namespace

std::shared_ptr<FolderGuards> FolderGuards::shared() {
    static std::mutex lock;
    static std::weak_ptr<FolderGuards> current;
    std::lock_guard guard(lock);
    if (auto alive = current.lock())
        return alive;
    std::shared_ptr<FolderGuards> made(new FolderGuards());
    if (!made->open()) {
        int code = errno;
        made.reset();
        errno = code;
        return nullptr;
    }
    made->reader_ = std::jthread([raw = made.get()](std::stop_token stop) { raw->run(stop); });
    current = made;
    return made;
}

FolderGuards::~FolderGuards() = default;

bool FolderGuards::open() {
    for (auto &fd : inotify_) {
        fd = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!fd)
            return false;
    }
    wake_ = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    return wake_.isValid();
}

bool FolderGuards::guard(Kind kind, const std::string &folder, const std::string &entry,
                         Listener &listener, const AddWatch &addWatch, Handle &handle) {
    // Locked across the add, so that a release of the same folder cannot drop the kernel's
    // watch between its answer and the count below.
    std::lock_guard guard(lock_);
    int wd = addWatch(inotify_[indexOf(kind)].get(), folder.c_str(), maskOf(kind));
    if (wd < 0)
        return false;
    auto [watched, made] = entries_[indexOf(kind)].try_emplace(wd);
    if (made)
        watched->second.serial = ++nextSerial_;
    ++watched->second.holders[{&listener, entry}];
    handle = Handle{kind, wd, watched->second.serial};
    return true;
}

void FolderGuards::release(const Handle &handle, const std::string &name, Listener &listener) {
    std::lock_guard guard(lock_);
    auto &entries = entries_[indexOf(handle.kind)];
    auto entry = entries.find(handle.wd);
    if (entry == entries.end() || entry->second.serial != handle.serial)
        return;
    auto held = entry->second.holders.find({&listener, name});
    if (held == entry->second.holders.end() || --held->second > 0)
        return;
    entry->second.holders.erase(held);
    if (entry->second.holders.empty()) {
        unwatch(handle.kind, handle.wd);
        entries.erase(entry);
    }
}

void FolderGuards::releaseAll(Listener &listener) {
    std::lock_guard guard(lock_);
    for (std::size_t index = 0; index < kindCount; ++index) {
        auto &entries = entries_[index];
        for (auto entry = entries.begin(); entry != entries.end();) {
            std::erase_if(entry->second.holders,
                          [&](const auto &held) { return held.first.first == &listener; });
            if (entry->second.holders.empty()) {
                unwatch(static_cast<Kind>(index), entry->first);
                entry = entries.erase(entry);
            } else {
                ++entry;
            }
        }
    }
}

void FolderGuards::unwatch(Kind kind, int wd) {
    // A folder already gone has lost its watch by itself; the call then just fails.
    ::inotify_rm_watch(inotify_[indexOf(kind)].get(), wd);
}

void FolderGuards::run(std::stop_token stop) {
    std::stop_callback wake(stop, [this] {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_.get(), &one, sizeof one);
    });
    using Clock = std::chrono::steady_clock;
    // Until when each kind's descriptor rests; the clock's epoch, which no later reading of the
    // clock gives, while it does not.
    constexpr Clock::time_point awake{};
    std::array<Clock::time_point, kindCount> restingUntil;
    restingUntil.fill(awake);
    while (!stop.stop_requested()) {
        std::array<pollfd, kindCount + 1> descriptors;
        int timeout = -1;
        const auto now = Clock::now();
        for (std::size_t index = 0; index < kindCount; ++index) {
            auto &rest = restingUntil[index];
            if (rest != awake && rest <= now)
                rest = awake;
            const bool resting = rest != awake;
            // poll passes over a negative descriptor.
            descriptors[index] = {resting ? -1 : inotify_[index].get(), POLLIN, 0};
            if (resting) {
                int left = static_cast<int>(
                    std::chrono::ceil<std::chrono::milliseconds>(rest - now).count());
                timeout = timeout < 0 ? left : std::min(timeout, left);
            }
        }
        descriptors[kindCount] = {wake_.get(), POLLIN, 0};
        if (::poll(descriptors.data(), descriptors.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            Log::indexer().error("the guards of watched folders stopped: poll: {}",
                                 Log::pub(errorNumberText(errno)));
            return;
        }
        if (stop.stop_requested())
            return;
        for (std::size_t index = 0; index < kindCount; ++index) {
            if ((descriptors[index].revents & POLLIN) && !drain(static_cast<Kind>(index)))
                restingUntil[index] = Clock::now() + restAfterNothing;
        }
    }
}

bool FolderGuards::drain(Kind kind) {
    alignas(inotify_event) char buffer[16 * 1024];
    bool told = false;
    for (;;) {
        ssize_t count = ::read(inotify_[indexOf(kind)].get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                Log::indexer().error("reading the guards' events failed: {}",
                                     Log::pub(errorNumberText(errno)));
            return told;
        }
        if (count == 0)
            return told;
        std::lock_guard guard(lock_);
        for (ssize_t offset = 0; offset < count;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            told = dispatch(kind, *event) || told;
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

bool FolderGuards::dispatch(Kind kind, const inotify_event &event) {
    auto &entries = entries_[indexOf(kind)];
    if (event.mask & IN_Q_OVERFLOW) {
        std::set<Listener *> everyone;
        for (const auto &[wd, entry] : entries) {
            for (const auto &[holder, count] : entry.holders)
                everyone.insert(holder.first);
        }
        for (auto *listener : everyone)
            listener->guardsOverflowed();
        return true;
    }
    auto entry = entries.find(event.wd);
    if (entry == entries.end())
        return false;
    const bool gone = (event.mask & IN_IGNORED) != 0;
    std::string_view name =
        event.len > 0 && !gone ? std::string_view(event.name) : std::string_view();
    Handle handle{kind, event.wd, entry->second.serial};
    // Each listener once, however many of its guards the event is for.
    Listener *told = nullptr;
    for (const auto &[holder, count] : entry->second.holders) {
        const auto &[listener, wanted] = holder;
        if (listener == told || (!gone && !wanted.empty() && wanted != name))
            continue;
        listener->guardFired(handle, name, gone);
        told = listener;
    }
    if (gone)
        entries.erase(entry);
    return told != nullptr;
}

} // namespace corvane::core
