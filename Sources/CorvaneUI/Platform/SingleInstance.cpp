#include "CorvaneUI/Platform/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace corvane::ui {

namespace {

QString lockPath(const std::filesystem::path &folder) {
    return QString::fromStdString((folder / "instance.lock").string());
}

QString socketPath(const std::filesystem::path &folder) {
    return QString::fromStdString((folder / "instance.sock").string());
}

constexpr QByteArrayView raiseRequest = "raise\n";

} // namespace

SingleInstance::SingleInstance(std::filesystem::path supportFolder, QObject *parent)
    : QObject(parent), supportFolder_(std::move(supportFolder)),
      lock_(std::make_unique<QLockFile>(lockPath(supportFolder_))) {
    lock_->setStaleLockTime(0); // a lock is stale only when its process is gone
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim() {
    std::error_code ignored;
    std::filesystem::create_directories(supportFolder_, ignored);
    if (!lock_->tryLock(0))
        return false;
    // The lock is ours, so a socket file left behind is a dead instance's.
    QLocalServer::removeServer(socketPath(supportFolder_));
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = server_->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().startsWith(raiseRequest.toByteArray()) && onRaiseRequested)
                    onRaiseRequested();
                peer->disconnectFromServer();
            });
        }
    });
    server_->listen(socketPath(supportFolder_));
    return true;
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
    QLocalSocket socket;
    socket.connectToServer(socketPath(supportFolder));
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(raiseRequest.data(), raiseRequest.size());
    return socket.waitForBytesWritten(1000);
}

} // namespace corvane::ui
