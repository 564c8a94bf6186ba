/*
 * Listens on a Unix socket and carries each accepted prompt to the application and its answer
 * back. The accept thread admits connections, and each one gets a thread that checks the peer,
 * reads one frame, checks execution and token, yields a Request to the stream and waits on its
 * answer slot. One lock guards the authorization, the connection list and the count in flight.
 * Threads are joined only with that lock released, because they take it themselves before they
 * end.
 */
#include "CorvaneCore/Console/ConsoleListener.h"

#include "CorvaneCore/Console/ConsoleSocketIO.h"

#include "model/ConsoleEnvelope.h"
#include "model/ConsoleFallback.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane::core {

namespace {

// The log names a request that could not be read with a fixed phrase: a framing error's own
// text may quote the header, and the header carries the console's token.
std::string_view unreadablePhrase(const ConsoleWireError &error) {
    switch (error.kind()) {
    case ConsoleWireError::Kind::headerMissing:
        return "no header line";
    case ConsoleWireError::Kind::headerUnreadable:
        return "the header is not a request header";
    case ConsoleWireError::Kind::unsupportedVersion:
        return "an unsupported version";
    case ConsoleWireError::Kind::truncated:
        return "the body is not as long as declared";
    case ConsoleWireError::Kind::tooLarge:
        return "the body is too large";
    case ConsoleWireError::Kind::notText:
        return "the body is not UTF-8 text";
    }
    return "unknown";
}

// The kernel supplies these credentials, recorded when the peer connected, so they do not depend
// on anything the peer sends.
std::optional<uid_t> peerUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}

} // namespace

std::string ConsoleListener::Request::description() const {
    return "console request from " + execution.description() + ", " +
           std::to_string(prompt.size()) + " bytes";
}

// The description is built from the member, not the parameter, which has been moved from by then;
// this relies on call_ being declared first.
ConsoleListener::StartFailure::StartFailure(std::string call, int code)
    : call_(std::move(call)), code_(code), description_(call_ + ": " + std::strerror(code)) {}

bool ConsoleListener::isSameUser(uid_t peer) {
    return peer == ::getuid();
}

ConsoleListener::ConsoleListener(std::filesystem::path socketURL, std::chrono::nanoseconds budget,
                                 std::chrono::nanoseconds connectionDeadline,
                                 PeerCheck peerIsAllowed, const Logger *log)
    : socketURL_(std::move(socketURL)), budget_(budget), connectionDeadline_(connectionDeadline),
      peerIsAllowed_(std::move(peerIsAllowed)), log_(log) {
    // The stream exists from construction, so a reader can take it before start() is called.
    auto [stream, continuation] = Stream<Request>::make();
    requests_.emplace(std::move(stream));
    continuation_.emplace(std::move(continuation));
}

ConsoleListener::~ConsoleListener() {
    // Stopping first joins the accept thread, so it cannot admit another connection while the list
    // is being emptied.
    stop();
    std::list<Connection> ending;
    {
        std::lock_guard guard(lock_);
        // Wakes every blocked read or write; the connection then closes its descriptor.
        for (auto &connection : connections_) {
            // A finished connection has already closed its descriptor, and the system may have
            // given that number to something else.
            if (!connection.finished)
                ::shutdown(connection.fd, SHUT_RDWR);
            connection.thread.request_stop();
        }
        // The entries move to a local list so that the joins happen after the lock is released.
        // The ending threads still need it in finishConnection, which then simply finds no entry
        // to mark.
        ending.splice(ending.end(), connections_);
    }
    // Destroying the threads joins them.
}

const Logger &ConsoleListener::log() const {
    return log_ ? *log_ : Log::process();
}

std::optional<Stream<ConsoleListener::Request>> ConsoleListener::requests() {
    std::lock_guard guard(lock_);
    return std::exchange(requests_, std::nullopt);
}

void ConsoleListener::authorize(const ExecutionID &execution, std::string token) {
    std::lock_guard guard(lock_);
    // This replaces any earlier pair, so one execution at most is accepted at a time.
    authorized_ = Authorized{execution, std::move(token)};
}

void ConsoleListener::revoke() {
    std::lock_guard guard(lock_);
    authorized_.reset();
}

int ConsoleListener::connectionsInFlight() const {
    std::lock_guard guard(lock_);
    return inFlight_;
}

void ConsoleListener::start() {
    std::unique_lock guard(lock_);
    if (acceptor_)
        return;
    const std::string path = socketURL_.string();
    if (path.size() > longestPath)
        throw StartFailure("bind", ENAMETOOLONG);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    // The length covers the family field, the path and the zero left behind it by the zeroed
    // address: 2 + 20 + 1 = 23 for a path of 20 bytes.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);

    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listening < 0)
        throw StartFailure("socket", errno);
    ::unlink(path.c_str());
    if (::bind(listening, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        // Saved first, because the clean-up calls may overwrite errno.
        const int code = errno;
        ::close(listening);
        throw StartFailure("bind", code);
    }
    // The mode is narrowed before listening begins, so no peer can connect while the socket file
    // still has the permissions that the umask gave it.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(listening, 8) != 0) {
        const int code = errno;
        ::close(listening);
        ::unlink(path.c_str());
        throw StartFailure("listen", code);
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        const int code = errno;
        ::close(listening);
        ::unlink(path.c_str());
        throw StartFailure("listen", code);
    }
    // A reply to a peer that has gone is an error of that write, never a signal to the
    // application.
    ::signal(SIGPIPE, SIG_IGN);
    wake_ = wake;
    // The thread gets both descriptors by value and never reads wake_, which stop() resets.
    acceptor_.emplace(
        [this, listening, wake](std::stop_token stop) { acceptLoop(stop, listening, wake); });
    guard.unlock();
    log().info("console socket listening");
}

void ConsoleListener::stop() {
    std::optional<std::jthread> acceptor;
    int wake = -1;
    {
        std::lock_guard guard(lock_);
        if (!acceptor_)
            return;
        // Taking the thread out under the lock makes a second stop() return at once. It is joined
        // below without the lock, since the accept loop takes it in admit and reapFinished.
        acceptor = std::exchange(acceptor_, std::nullopt);
        wake = std::exchange(wake_, -1);
    }
    // The request has to precede the write, so that the loop sees it when the event wakes its
    // poll.
    acceptor->request_stop();
    const std::uint64_t one = 1;
    (void)::write(wake, &one, sizeof one);
    // This joins the accept thread; the wake descriptor may be closed only afterwards, as the loop
    // polls it until then.
    acceptor.reset();
    ::close(wake);
    ::unlink(socketURL_.c_str());
    reapFinished();
    log().info("console socket closed");
}

void ConsoleListener::acceptLoop(std::stop_token stop, int listening, int wake) {
    while (!stop.stop_requested()) {
        pollfd entries[2] = {{listening, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0 && errno != EINTR)
            break;
        if (stop.stop_requested())
            break;
        // Ended threads are joined when something wakes the loop, so a finished entry can stay in
        // the list until the next peer arrives or the listener stops.
        reapFinished();
        // One wake-up can stand for several waiting peers, so connections are taken until the
        // non-blocking accept returns an error.
        while (true) {
            const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                break;
            admit(fd);
        }
    }
    ::close(listening);
}

void ConsoleListener::admit(int fd) {
    std::lock_guard guard(lock_);
    // The limit applies to connections being served, not to the list's size, which also counts
    // finished entries not yet joined.
    if (inFlight_ >= connectionLimit) {
        // Turned away, not queued: the peer reads end of file and gives its own answer.
        ::close(fd);
        return;
    }
    ++inFlight_;
    const std::uint64_t id = nextConnection_++;
    auto &connection = connections_.emplace_back(Connection{id, fd, false, {}});
    // The lock is held until the thread is stored in its entry. A connection that ends at once
    // therefore waits in finishConnection, and its entry cannot be reaped half set up.
    connection.thread = std::jthread([this, id, fd](std::stop_token stop) {
        serve(fd, stop);
        finishConnection(id, fd);
    });
}

void ConsoleListener::finishConnection(std::uint64_t id, int fd) {
    // Closing and marking happen under one lock, so the destructor never sees a closed descriptor
    // that is not marked finished.
    std::lock_guard guard(lock_);
    ::close(fd);
    --inFlight_;
    for (auto &connection : connections_) {
        if (connection.id == id)
            connection.finished = true;
    }
}

void ConsoleListener::reapFinished() {
    // Declared outside the locked block, so that the threads are joined as this list is destroyed,
    // with the lock already released.
    std::list<Connection> finished;
    {
        std::lock_guard guard(lock_);
        for (auto at = connections_.begin(); at != connections_.end();) {
            // The successor is taken before the splice, after which the iterator belongs to the
            // other list.
            auto next = std::next(at);
            if (at->finished)
                finished.splice(finished.end(), connections_, at);
            at = next;
        }
    }
}

void ConsoleListener::serve(int fd, std::stop_token stop) {
    // One point in time bounds both reading and replying, so the wait for an answer uses up time
    // left for the write.
    const auto deadline = ContinuousClock::now() + connectionDeadline_;
    const auto peer = peerUser(fd);
    if (!peer || !peerIsAllowed_(*peer)) {
        log().notice("console socket: refused a peer that is not this user");
        return;
    }
    const auto frame = ConsoleSocketIO::readMessage(fd, headerLimit, deadline);
    if (!frame)
        return;
    std::optional<ConsoleRequest> request;
    try {
        request = ConsoleRequest::decoded(*frame);
    } catch (const ConsoleWireError &error) {
        log().notice("console socket: unreadable request: {}", Log::pub(unreadablePhrase(error)));
        return;
    }
    std::optional<Authorized> authorized;
    std::optional<StreamContinuation<Request>> continuation;
    {
        // Copies are taken so that the lock is not held during the wait, and a concurrent
        // authorize or revoke cannot change the pair between the two checks.
        std::lock_guard guard(lock_);
        authorized = authorized_;
        continuation = continuation_;
    }
    // Both checks always run, so the time taken says nothing about which one failed.
    const bool sameExecution = authorized && authorized->execution == request->execution;
    // With nothing authorized the outcome here does not matter, since the test below refuses on
    // that alone.
    const bool sameToken =
        ConsoleSocketIO::same(request->token, authorized ? authorized->token : std::string());
    if (!authorized || !sameExecution || !sameToken) {
        log().notice("console socket: refused a request from a console that is not the running "
                     "one");
        return;
    }

    auto slot = std::make_shared<AnswerSlot>();
    // If the request cannot be handed over, filling the slot with nothing spares the peer the full
    // wait.
    if (!continuation->yield(Request{request->execution, std::move(request->prompt), slot}))
        slot->fill(std::nullopt);
    const auto answer = slot->wait(budget_, stop);
    // A missing answer becomes the fallback text, so an accepted request gets a reply attempt
    // either way.
    const std::string reply =
        ConsoleReply(answer.value_or(std::string(ConsoleFallback::tooSlow))).encoded();
    (void)ConsoleSocketIO::writeAll(reply, fd, deadline);
}

} // namespace corvane::core
