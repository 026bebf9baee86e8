/*
 * Runs each HTTP call on the worker thread. start picks a plain or TLS socket, sends the request
 * from requestOf once connected or encrypted, and feeds reply bytes to a VHttpReplyParser. Every
 * way a call ends (deadline, reply ended, close, socket error, unsupported scheme) goes through
 * one finish closure, which drops the socket and settles the call under its mutex. m_sockets maps
 * each call to its live socket so abandon can drop it.
 */
#include "VHttpWorker.h"

#include "VHttpComm.h"
#include "VHttpReplyParser.h"

#include <QMutexLocker>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

QByteArray requestOf(const VHttpCall &call)
{
    const QUrl &url = call.url;
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray head = call.method + ' ' + target + " HTTP/1.1\r\nHost: "
        + url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    if (call.method == "POST")
        head += "Content-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(call.payload.size())
            + "\r\n";
    // Connection: close lets a body with no length of its own end when the server closes.
    return head + "Accept-Encoding: gzip, deflate\r\nConnection: close\r\n\r\n" + call.payload;
}

} // namespace

void VHttpWorker::drop(QTcpSocket *socket)
{
    if (!socket)
        return;
    // Disconnecting first keeps abort's own signals from running the closures again.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void VHttpWorker::start(QSharedPointer<VHttpCall> call)
{
    {
        QMutexLocker locker(&call->mutex);
        if (call->abandoned)
            return;
    }
    const QUrl url = call->url;
    const bool tls = url.scheme() == QLatin1String("https");
    auto reply = std::make_shared<VHttpReplyParser>(VHttpComm::kMaxReplyBytes);
    // Settles the call, once: a transport error, or what the reply was.
    auto finish = [this, call, reply](const QString &transportError) {
        // finish can run more than once (a deadline after a close); a later run finds no socket
        // here and stops at the done check.
        drop(m_sockets.take(call.data()));
        QString text = transportError;
        // A transport error wins over a parser failure, which wins over a status of 400 or more.
        if (text.isEmpty() && reply->failed())
            text = reply->failure();
        else if (text.isEmpty() && reply->status() >= 400)
            text = QStringLiteral("server replied %1 %2").arg(reply->status()).arg(QString::fromLatin1(reply->reason()));
        {
            QMutexLocker locker(&call->mutex);
            if (call->done)
                return;
            call->body = reply->body();
            call->error = !text.isEmpty();
            call->errorText = text;
            call->done = true;
            call->settled.wakeAll();
        }
        if (call->onSettled)
            call->onSettled(call->body, text);
    };
    if (!tls && url.scheme() != QLatin1String("http"))
        return finish(QStringLiteral("unsupported scheme"));

    QTcpSocket *socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    m_sockets.insert(call.data(), socket);
    if (call->timeoutMs > 0) {
        const int ms = call->timeoutMs;
        // Using the socket as context means the deadline cannot fire once the socket is deleted.
        QTimer::singleShot(ms, socket, [finish, ms]() { finish(QStringLiteral("no answer within %1 ms").arg(ms)); });
    }
    // Qt reads no further ahead than this, so each turn takes at most one piece.
    socket->setReadBufferSize(kReadChunk);
    auto read = [this, socket, reply]() {
        while (!reply->ended()) {
            const qint64 n = socket->read(m_buffer.data(), m_buffer.size());
            if (n <= 0)
                break;
            reply->take(m_buffer.constData(), n);
        }
    };
    connect(socket, &QIODevice::readyRead, this, [reply, read, finish]() {
        read();
        if (reply->ended())
            finish({});
    });
    auto closed = [reply, read, finish]() {
        read();
        // Remaining bytes are read before close so a length-less body keeps all that arrived.
        reply->close();
        finish({});
    };
    connect(socket, &QAbstractSocket::disconnected, this, closed);
    connect(socket, &QAbstractSocket::errorOccurred, this, [socket, closed, finish](QAbstractSocket::SocketError error) {
        // A remote close is an ordinary end; the parser decides whether the reply was cut short.
        if (error == QAbstractSocket::RemoteHostClosedError)
            closed();
        else
            finish(socket->errorString());
    });
    const QByteArray request = requestOf(*call);
    auto send = [socket, request]() { socket->write(request); };
    if (tls) {
        auto *secure = static_cast<QSslSocket *>(socket);
        connect(secure, &QSslSocket::encrypted, this, send);
        secure->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    } else {
        connect(socket, &QAbstractSocket::connected, this, send);
        socket->connectToHost(url.host(), quint16(url.port(80)));
    }
}

void VHttpWorker::abandon(QSharedPointer<VHttpCall> call)
{
    drop(m_sockets.take(call.data()));
}
