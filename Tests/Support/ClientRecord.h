#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing {

// What a tmux client wrote to its terminal, in order, and the sizes the terminal took between,
// from a size it started at. Any thread.
class ClientRecord {
public:
    struct Entry {
        // Output, or (when empty) a new size.
        std::string bytes;
        int columns = 0;
        int rows = 0;
    };

    // Forgets what was recorded: the record starts again from a terminal of this size.
    void restart(int columns, int rows) {
        std::lock_guard guard(lock_);
        entries_.assign(1, Entry{{}, columns, rows});
    }
    void wrote(std::string_view bytes) {
        std::lock_guard guard(lock_);
        if (!entries_.empty() && !entries_.back().bytes.empty())
            entries_.back().bytes.append(bytes);
        else
            entries_.push_back(Entry{std::string(bytes), 0, 0});
    }
    void resized(int columns, int rows) {
        std::lock_guard guard(lock_);
        entries_.push_back(Entry{{}, columns, rows});
    }
    std::vector<Entry> entries() const {
        std::lock_guard guard(lock_);
        return entries_;
    }

private:
    mutable std::mutex lock_;
    std::vector<Entry> entries_;
};

} // namespace corvane::testing
