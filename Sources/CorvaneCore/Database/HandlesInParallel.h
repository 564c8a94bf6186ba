#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace corvane::core {

// Runs `work(part)` for every part at once: part 0 on this thread over `handles[0]`, each other on
// a thread of its own over its own handle (connections used by one thread each). When part 0
// fails the others are interrupted, as nothing of theirs is needed any more; once all have
// returned, the first failure in part order is rethrown. Used by the prompt ranking's walks
// (CorvaneCore/Database/PromptRanking.h) and their reads of the index's leaves.
template <typename Work> void inParallel(const std::vector<sqlite3 *> &handles, const Work &work) {
    std::vector<std::exception_ptr> failures(handles.size());
    {
        std::vector<std::jthread> threads;
        for (std::size_t part = 1; part < handles.size(); ++part) {
            threads.emplace_back([&, part] {
                try {
                    work(part);
                } catch (...) {
                    failures[part] = std::current_exception();
                }
            });
        }
        try {
            work(0);
        } catch (...) {
            failures[0] = std::current_exception();
            for (std::size_t part = 1; part < handles.size(); ++part)
                sqlite3_interrupt(handles[part]);
        }
    }
    for (const auto &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

} // namespace corvane::core
