#include "platform/come_forward.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include "failure/failure.h"

// Named pipes through Qt Network: its local server sets the pipe's access for the user alone.

namespace vessik::platform {

bool ask_to_come_forward(const std::string& name) {
    QLocalSocket socket;
    socket.setReadBufferSize(kComeForwardLineLimit);
    socket.connectToServer(QString::fromStdString(name));
    if (!socket.waitForConnected(1000)) return false;
    socket.write("front\n");
    if (!socket.waitForBytesWritten(1000)) return false;
    // The answer says the panel is in front; a panel that went away says nothing.
    const QDeadlineTimer deadline(2000);
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() >= kComeForwardLineLimit || deadline.hasExpired() ||
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    return socket.readLine(kComeForwardLineLimit + 1) == "ok\n";
}

QObject* serve_come_forward(QObject& owner, const std::string& name, std::function<void()> on_front) {
    const QString pipe = QString::fromStdString(name);
    auto* server = new QLocalServer(&owner);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(pipe);
    if (!server->listen(pipe)) {
        const std::string why = server->errorString().toStdString();
        delete server;
        throw Failure(FailureKind::cannot_serve_pipe, {why});
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, on_front] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            // Qt reads no more than this ahead, so a client that never ends its line costs nothing.
            socket->setReadBufferSize(kComeForwardLineLimit);
            const auto drop = [socket] {
                socket->abort();
                socket->deleteLater();
            };
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(kComeForwardSilenceMs, socket, drop);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, on_front, drop] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() >= kComeForwardLineLimit) drop();
                    return;
                }
                if (socket->readLine(kComeForwardLineLimit + 1) != "front\n") return drop();
                on_front();
                socket->write("ok\n");
                socket->disconnectFromServer();
            });
        }
    });
    return server;
}

}  // namespace vessik::platform
