#pragma once

#include "CorvaneCore/Console/AnswerSlot.h"

#include "model/ExecutionID.h"
#include "model/Log.h"
#include "model/Stream.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <thread>

namespace corvane::core {

// The application's end of the console socket. The phone console's own session relays every
// prompt through the hook helper, which sends one request frame and waits for one reply. The
// listener serves only peers of the same user, accepts a request only when it names the one
// authorized console execution and carries its token, hands the prompt over as a `Request`,
// waits a bounded time for the answer and writes the reply back. At most four connections are
// served at once; more are closed at once.
//
// Thread-safe: every member may be called from any thread. An accept thread and one thread per
// admitted connection do the socket work; the destructor ends and joins them all.
class ConsoleListener {
public:
    // One prompt relayed from the phone. Copies share one answer slot.
    struct Request {
        ExecutionID execution;
        std::string prompt;
        std::shared_ptr<AnswerSlot> slot;

        // Fills the slot; only the first answer counts. Any thread; returns at once.
        void respond(std::string answer) const { slot->fill(std::move(answer)); }
        // The execution and the prompt's size, never the prompt.
        std::string description() const;
    };

    // Why `start()` could not listen: the socket call that failed and its errno.
    class StartFailure : public std::exception {
    public:
        StartFailure(std::string call, int code);
        const std::string &call() const { return call_; }
        int code() const { return code_; }
        const std::string &description() const { return description_; }
        const char *what() const noexcept override { return description_.c_str(); }

    private:
        std::string call_;
        int code_;
        std::string description_;
    };

    using PeerCheck = std::function<bool(uid_t)>;

    static constexpr int connectionLimit = 4;
    static constexpr std::size_t headerLimit = 1024;
    // The socket address holds this many path bytes before its terminating zero.
    static constexpr std::size_t longestPath = 103;

    // The peer check every real listener uses: the peer runs as this process's real user.
    static bool isSameUser(uid_t peer);

    // Opens nothing. `log` receives the listener's lines (the process category by default).
    ConsoleListener(std::filesystem::path socketURL, std::chrono::nanoseconds budget,
                    std::chrono::nanoseconds connectionDeadline,
                    PeerCheck peerIsAllowed = isSameUser, const Logger *log = nullptr);
    ~ConsoleListener();

    ConsoleListener(const ConsoleListener &) = delete;
    ConsoleListener &operator=(const ConsoleListener &) = delete;

    // The requests, for the one reader; the stream is handed out once (later calls give
    // nothing). When the reader drops it, later requests are answered with the too-slow text
    // at once.
    std::optional<Stream<Request>> requests();

    void authorize(const ExecutionID &execution, std::string token);
    void revoke();

    // Listens at the socket path, removing a stale socket first; nothing when already
    // listening. Throws StartFailure.
    void start();
    // Closes the listening socket and removes its path; admitted connections are served to
    // their end.
    void stop();

    int connectionsInFlight() const;

private:
    struct Authorized {
        ExecutionID execution;
        std::string token;
    };
    struct Connection {
        std::uint64_t id;
        int fd;
        bool finished = false;
        std::jthread thread;
    };

    void acceptLoop(std::stop_token stop, int listening, int wake);
    void admit(int fd);
    void serve(int fd, std::stop_token stop);
    // Closes the connection's descriptor and counts it out.
    void finishConnection(std::uint64_t id, int fd);
    // Joins the threads of connections that have ended.
    void reapFinished();

    const Logger &log() const;

    std::filesystem::path socketURL_;
    std::chrono::nanoseconds budget_;
    std::chrono::nanoseconds connectionDeadline_;
    PeerCheck peerIsAllowed_;
    const Logger *log_;

    mutable std::mutex lock_;
    std::optional<Stream<Request>> requests_;
    std::optional<StreamContinuation<Request>> continuation_;
    std::optional<Authorized> authorized_;
    int inFlight_ = 0;
    std::list<Connection> connections_;
    std::uint64_t nextConnection_ = 0;
    // Present exactly while listening: the accept thread owns the listening descriptor and
    // closes it when it ends; `wake_` ends its poll.
    std::optional<std::jthread> acceptor_;
    int wake_ = -1;
};

} // namespace corvane::core
