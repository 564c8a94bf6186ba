#include "CorvaneUI/Platform/SingleInstance.h"

#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/UniqueFd.h"
#include "model/Log.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::ui {

namespace {

QString lockPath(const std::filesystem::path &folder) {
    return QString::fromStdString((folder / "instance.lock").string());
}

// The lock makes its file with the umask's mode, which may give everyone everything; the private
// folder keeps others out meanwhile, and the file is the user's alone once it stands.
void keepToUser(const std::filesystem::path &file) {
    core::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd && ::fchmod(fd.get(), 0600) != 0) {
        const int cause = errno;
        Log::ui().error("the instance lock's mode could not be set: {}",
                        Log::pub(core::errorNumberText(cause)));
    }
}

QString socketPath(const std::filesystem::path &folder) {
    return QString::fromStdString((folder / "instance.sock").string());
}

constexpr QByteArrayView raiseRequest = "raise\n";
constexpr QByteArrayView raisedAnswer = "raised\n";
constexpr QByteArrayView quittingAnswer = "quitting\n";
// How long a connection and the request's write may take.
constexpr int connectPatienceMs = 1000;

// Why nothing can be written in `folder`: the lock file could not be made, and the lock says no
// more than that (a full disk and a folder that is not ours look alike to it). A file of the
// lock's size is made, written and flushed beside it to learn the system's own reason.
std::error_code writingFailure(const std::filesystem::path &folder) {
    const std::filesystem::path probe = folder / ".instance.lock.probe";
    core::UniqueFd file(
        ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file)
        return {errno, std::generic_category()};
    // About what the lock writes: its process, program and host.
    constexpr std::string_view contents(
        "0000000000\ncorvane\n0000000000000000000000000000000000000000000000000000000\n");
    std::error_code failure;
    if (::write(file.get(), contents.data(), contents.size()) !=
            static_cast<ssize_t>(contents.size()) ||
        ::fsync(file.get()) != 0)
        failure = {errno ? errno : EIO, std::generic_category()};
    file.reset();
    ::unlink(probe.c_str());
    // Written after all: the lock failed for a reason that has gone; call it what it was.
    return failure ? failure : std::make_error_code(std::errc::io_error);
}

} // namespace

SingleInstance::SingleInstance(std::filesystem::path supportFolder, QObject *parent)
    : QObject(parent), supportFolder_(std::move(supportFolder)),
      lock_(std::make_unique<QLockFile>(lockPath(supportFolder_))) {
    lock_->setStaleLockTime(0); // a lock is stale only when its process is gone
}

SingleInstance::~SingleInstance() {
    // The lock goes first: a start waiting for this instance's quit hears the connection close
    // and must then find the lock free.
    lock_->unlock();
    server_.reset();
}

void SingleInstance::quitting() {
    quitting_ = true;
}

SingleInstance::Claim SingleInstance::claim() {
    std::error_code made;
    core::makePrivateFolders(supportFolder_, made);
    if (made) {
        failure_ = made;
        return Claim::impossible;
    }
    if (!lock_->tryLock(0)) {
        if (lock_->error() == QLockFile::LockFailedError)
            return Claim::heldByAnother;
        failure_ = writingFailure(supportFolder_);
        return Claim::impossible;
    }
    keepToUser(supportFolder_ / "instance.lock");
    // The lock is ours, so a socket file left behind is a dead instance's.
    QLocalServer::removeServer(socketPath(supportFolder_));
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = server_->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (!peer->readAll().startsWith(raiseRequest.toByteArray())) {
                    peer->disconnectFromServer();
                    return;
                }
                if (quitting_) {
                    // Held open, a child of the server, until the lock has gone.
                    peer->write(quittingAnswer.data(), quittingAnswer.size());
                    peer->flush();
                    return;
                }
                if (onRaiseRequested)
                    onRaiseRequested();
                peer->write(raisedAnswer.data(), raisedAnswer.size());
                peer->disconnectFromServer();
            });
        }
    });
    server_->listen(socketPath(supportFolder_));
    return Claim::claimed;
}

bool SingleInstance::anotherIsRunning() const {
    if (server_)
        return false;
    QLockFile probe(lockPath(supportFolder_));
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

bool SingleInstance::askToRaise(const std::filesystem::path &supportFolder) {
    RaiseRequest request(supportFolder);
    return request.answer(std::chrono::seconds(5)) == RaiseRequest::Answer::raised;
}

SingleInstance::RaiseRequest::RaiseRequest(const std::filesystem::path &supportFolder)
    : socket_(std::make_unique<QLocalSocket>()) {
    socket_->connectToServer(socketPath(supportFolder));
    if (!socket_->waitForConnected(connectPatienceMs))
        return;
    socket_->write(raiseRequest.data(), raiseRequest.size());
    asked_ = socket_->waitForBytesWritten(connectPatienceMs);
}

SingleInstance::RaiseRequest::~RaiseRequest() = default;

SingleInstance::RaiseRequest::Answer
SingleInstance::RaiseRequest::answer(std::chrono::milliseconds patience) {
    if (!asked_)
        return Answer::none;
    const QDeadlineTimer deadline(patience);
    QByteArray said;
    while (!said.contains('\n')) {
        // An instance that closes without a word (one that quits at once) answers nothing.
        if (socket_->bytesAvailable() == 0 &&
            !socket_->waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        said += socket_->readAll();
    }
    if (said.startsWith(raisedAnswer.toByteArray()))
        return Answer::raised;
    if (said.startsWith(quittingAnswer.toByteArray()))
        return Answer::quitting;
    return Answer::none;
}

bool SingleInstance::RaiseRequest::waitForQuit(std::chrono::milliseconds patience) {
    if (socket_->state() == QLocalSocket::UnconnectedState)
        return true;
    return socket_->waitForDisconnected(static_cast<int>(patience.count())) ||
           socket_->state() == QLocalSocket::UnconnectedState;
}

} // namespace corvane::ui
