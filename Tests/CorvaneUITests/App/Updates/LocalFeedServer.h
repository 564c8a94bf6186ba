/*
 * Serves canned HTTP answers to the update tests from the event loop of the thread that owns it. A
 * connection's bytes are gathered until the request head is complete; then the request is
 * recorded, its path is looked up without the query, and the connection is closed after the
 * answer.
 */
#pragma once

#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <string>
#include <vector>

namespace corvane::ui::testing {

// A plain HTTP server on 127.0.0.1 that answers GET requests from a table of paths, and keeps
// each request's target and User-Agent.
class LocalFeedServer : public QObject {
public:
    struct Request {
        std::string target;
        std::string userAgent;
    };

    LocalFeedServer() {
        // Port 0 lets the system pick a free port, which url() reads back, so servers can run side
        // by side.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    std::string url(const std::string &path) const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }

    std::map<std::string, QByteArray> bodies; // path → body; anything else is a 404
    std::vector<Request> requests;

private:
    void accept() {
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            // The head may arrive in several reads. The buffer lives as long as the connection and
            // is freed when it disconnects.
            auto *buffer = new QByteArray;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                delete buffer;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const auto end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                answer(*socket, buffer->left(end));
                buffer->clear();
            });
        }
    }

    void answer(QTcpSocket &socket, const QByteArray &head) {
        const QList<QByteArray> lines = head.split('\n');
        // For "GET /feed.json?every=1 HTTP/1.1" value(1) is the target; a malformed line gives an
        // empty one instead of an out-of-range access.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request{requestLine.value(1).toStdString(), {}};
        for (const QByteArray &line : lines)
            if (line.toLower().startsWith("user-agent:"))
                request.userAgent = line.mid(11).trimmed().toStdString();
        requests.push_back(request);
        std::string path = request.target.substr(0, request.target.find('?'));
        const auto found = bodies.find(path);
        const QByteArray body = found == bodies.end() ? QByteArray("missing") : found->second;
        const QByteArray status = found == bodies.end() ? "404 Not Found" : "200 OK";
        socket.write("HTTP/1.1 " + status + "\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Qt closes the socket once the pending bytes are written, so the answer isn't cut off.
        socket.disconnectFromHost();
    }

    QTcpServer server_;
};

} // namespace corvane::ui::testing
