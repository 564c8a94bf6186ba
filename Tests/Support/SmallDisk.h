#pragma once

#include <cstdint>
#include <memory>

namespace corvane::testing {

// A small disk for SQLite's files while it lives, without a mount: every file a connection
// opens meanwhile (the database, its log) takes its bytes from `capacity`, and a write that would
// grow one past the room left fails as it does on a full disk ("database or disk is full").
// `fill` takes the room left, as another program's file would, and `freeFiller` gives it back.
// Asked for the room its disk has left (`core::diskRoomFileControl`), a file answers this disk's.
//
// It is SQLite's default for every connection opened while it lives, which must all have closed
// before it goes: one at a time, in a test's own process.
class SmallDisk {
public:
    explicit SmallDisk(std::uintmax_t capacity);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // Takes every byte left but `leaving`; gives them back.
    void fill(std::uintmax_t leaving = 0);
    void freeFiller();

    // The bytes SQLite's files hold, and the room left beside them and the filler.
    std::uintmax_t usedByFiles() const;
    std::uintmax_t room() const;
    // The writes refused for want of room so far.
    int refusedWrites() const;

    struct Disk;

private:
    std::unique_ptr<Disk> disk_;
};

} // namespace corvane::testing
