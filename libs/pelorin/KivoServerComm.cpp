/*
 * Sends typed protobuf requests to the server over one connection. Each request's promise is
 * settled by its reply, a refusal, a timeout or a connection failure, and server broadcasts are
 * decoded and emitted again. A request becomes a Pending entry in m_pending, keyed by a rising
 * sequence number and given its own timer. sendQueued writes unsent frames in sequence order. take
 * is the one path that removes an entry and undoes its timer, its byte count and its unsent count.
 * All of this runs on the object's thread; requests from other threads are queued onto it.
 */
#include "KivoServerComm.h"

#include "KivoServerConnection.h"
#include "QuadrelConfig.h"
#include "VLogText.h"
#include "VProtoKeyMgr.h"

#include "pelorin_wire.pb.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>
#include <QtDebug>

#include <utility>

using QtPromise::QPromise;
using QtPromise::QPromiseReject;
using QtPromise::QPromiseResolve;

namespace {

QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

enum class Decoded { Ok, UnknownType, BadBody };

// A message of the full type name "<Module>.<Name>" from "<Module>.proto", filled from body.
// An unknown type is not logged here: the caller's line names it, within its limit per second.
Decoded decodeMessage(const QString &type, const std::string &body, VProtoMsgPtr &out)
{
    out.reset();
    // For "Room.Info" the module is "Room" and the schema file "Room.proto". A bare "Room" gives a
    // module equal to the type, and ".Info" gives an empty module; both count as unknown types.
    const QString module = type.section(QLatin1Char('.'), 0, 0);
    VProtoMsgPtr msg(new VProtoBufMessage());
    if (module.isEmpty() || module == type || !msg->make(module + QStringLiteral(".proto"), type, true))
        return Decoded::UnknownType;
    if (!msg->parse(QByteArray::fromRawData(body.data(), static_cast<int>(body.size()))))
        return Decoded::BadBody;
    // out is set only on success; after any failure it stays null from the reset above.
    out = msg;
    return Decoded::Ok;
}

} // namespace

KivoServerComm *KivoServerComm::getInstance()
{
    static KivoServerComm instance;
    return &instance;
}

KivoServerComm::KivoServerComm() : QObject(nullptr)
{
    // Registered under this exact name so queued calls can carry the message pointer between
    // threads. VBroadCastMgr names the same type when it invokes subscribers.
    qRegisterMetaType<QSharedPointer<VProtoBufMessage>>("QSharedPointer<VProtoBufMessage>");
    qRegisterMetaType<KivoServerResponse>("KivoServerResponse");
    // Moved to the application's thread when an application exists, whichever thread first asked
    // for the instance.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
    m_connection = new KivoServerConnection(this);
    // Each new connection sends what waits. A lost one rejects what was already sent.
    connect(m_connection, &KivoServerConnection::connected, this, &KivoServerComm::sendQueued);
    connect(m_connection, &KivoServerConnection::lost, this, &KivoServerComm::onConnectionLost);
    connect(m_connection, &KivoServerConnection::messageReceived, this, &KivoServerComm::onMessage);
}

void KivoServerComm::setRequestSeam(RequestSeam seam)
{
    m_seam = std::move(seam);
}

QPromise<KivoServerResponse> KivoServerComm::requestKivoServer(const VProtoBufMessage &message)
{
    // When a seam is set it takes every request, and none of the checks or queueing below apply.
    if (m_seam)
        return m_seam(message);
    const QString type = message.typeName();
    if (!message.isValid() || type.isEmpty()) {
        qWarning().noquote() << "[PELORIN] request refused: the message has no type";
        return QPromise<KivoServerResponse>::reject(
            vErrorInfo(QStringLiteral("server request without a message type"), ErrUnavailable));
    }
    Pending pending;
    pending.type = type;
    pending.frame = message.serialize(); // the body until enqueue wraps it
    // The executor runs while the promise is being constructed, with pending still in scope. The
    // cross-thread branch copies pending into the queued call.
    return QPromise<KivoServerResponse>(
        [&](const QPromiseResolve<KivoServerResponse> &resolve, const QPromiseReject<KivoServerResponse> &reject) {
            pending.resolve = resolve;
            pending.reject = reject;
            if (QThread::currentThread() == thread()) {
                enqueue(std::move(pending));
                return;
            }
            // The connection belongs to the GUI thread.
            QMetaObject::invokeMethod(
                this, [this, pending]() mutable { enqueue(std::move(pending)); }, Qt::QueuedConnection);
        });
}

void KivoServerComm::enqueue(Pending pending)
{
    // The sequence number is read here but advanced only after the limits pass, so a refused
    // request uses none.
    const quint64 seq = m_nextSeq;
    pelorin_wire::Envelope envelope;
    envelope.set_kind(pelorin_wire::Envelope::REQUEST);
    envelope.set_seq(seq);
    const QByteArray typeUtf8 = pending.type.toUtf8();
    envelope.set_type(typeUtf8.constData(), static_cast<size_t>(typeUtf8.size()));
    envelope.set_body(pending.frame.constData(), static_cast<size_t>(pending.frame.size()));
    const std::string frame = envelope.SerializeAsString();
    pending.bytes = qint64(frame.size());
    // Both limits count every request waiting for a reply, sent or not, measured by the size of
    // its wrapped frame.
    if (m_pending.size() >= kMaxPending || m_pendingBytes + pending.bytes > kMaxPendingBytes) {
        qWarning().noquote() << "[PELORIN] request refused:" << pending.type << "while" << m_pending.size()
                             << "requests of" << m_pendingBytes << "bytes wait for their reply, the most is"
                             << kMaxPending << "of" << kMaxPendingBytes;
        pending.reject(vErrorInfo(QStringLiteral("too many server requests waiting: %1").arg(pending.type), ErrBusy));
        return;
    }
    ++m_nextSeq;
    // frame now holds the whole envelope; it is sent as is and cleared once written.
    pending.frame = QByteArray(frame.data(), static_cast<int>(frame.size()));
    m_pendingBytes += pending.bytes;
    pending.timerId = startTimer(timeoutMs());
    m_timers.insert(pending.timerId, seq);
    m_pending.insert(seq, std::move(pending));
    ++m_unsent;
    // Sending happens here only on a live connection; otherwise the connected signal runs
    // sendQueued later.
    m_connection->start();
    if (m_connection->isConnected())
        sendQueued();
}

void KivoServerComm::sendQueued()
{
    // Requests go out in order, so the sent ones come first: only what follows them is walked.
    for (auto it = m_pending.lowerBound(m_sendFrom); m_unsent > 0 && it != m_pending.end(); ++it) {
        if (it->sent)
            continue;
        // A failed send leaves this entry unsent and m_sendFrom at its key, so the next connection
        // starts again from it.
        if (!m_connection->send(it->frame))
            return; // the connection is going; the rest waits for the next one
        it->sent = true;
        it->frame.clear();
        --m_unsent;
        // Every entry before m_sendFrom is either sent or gone.
        m_sendFrom = it.key() + 1;
    }
}

void KivoServerComm::timerEvent(QTimerEvent *event)
{
    const auto timer = m_timers.constFind(event->timerId());
    // A timer that belongs to no request is handed to QObject.
    if (timer == m_timers.constEnd()) {
        QObject::timerEvent(event);
        return;
    }
    const auto it = m_pending.find(timer.value());
    // A timer whose request has already been settled is stopped and forgotten.
    if (it == m_pending.end()) {
        killTimer(event->timerId());
        m_timers.remove(event->timerId());
        return;
    }
    const quint64 seq = it.key();
    // take stops the timer, so a request times out at most once.
    Pending pending = take(it);
    qWarning().noquote() << "[PELORIN] request timed out:" << pending.type << "seq" << seq
                         << (pending.sent ? "(sent)" : "(never sent)");
    pending.reject(vErrorInfo(QStringLiteral("server request timed out: %1").arg(pending.type), ErrTimeout));
}

KivoServerComm::Pending KivoServerComm::take(QMap<quint64, Pending>::iterator it)
{
    Pending pending = std::move(it.value());
    m_pending.erase(it);
    killTimer(pending.timerId);
    m_timers.remove(pending.timerId);
    // take reverses what enqueue added: the bytes, the unsent count and the timer.
    m_pendingBytes -= pending.bytes;
    if (!pending.sent)
        --m_unsent;
    return pending;
}

void KivoServerComm::rejectAll(bool sentOnly, int code, const QString &what)
{
    QVector<Pending> settled;
    // Entries are taken off first and rejected after the walk, so a rejection handler that sends a
    // new request never changes m_pending while it is being iterated.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (sentOnly && !it->sent) {
            ++it;
            continue;
        }
        // next is saved before take erases the entry along with its iterator.
        const auto next = std::next(it);
        settled.append(take(it));
        it = next;
    }
    for (const Pending &pending : settled) {
        // what holds one %1, filled with the request's type.
        qWarning().noquote() << "[PELORIN] request rejected:" << what.arg(pending.type);
        pending.reject(vErrorInfo(what.arg(pending.type), code));
    }
}

void KivoServerComm::onConnectionLost(const QString &reason)
{
    Q_UNUSED(reason)
    // What is sent has no answer coming; what waits goes out on the next connection.
    rejectAll(true, ErrConnectionLost, QStringLiteral("server connection lost: %1"));
}

void KivoServerComm::connectToServer()
{
    m_connection->start();
}

void KivoServerComm::disconnectFromServer()
{
    m_connection->stop();
    // Unlike a lost connection, closing also settles requests that were never sent.
    rejectAll(false, ErrClosed, QStringLiteral("server connection closed: %1"));
}

bool KivoServerComm::isConnected() const
{
    return m_connection->isConnected();
}

int KivoServerComm::timeoutMs() const
{
    bool ok = false;
    // A setting of " 5000 " gives 5000 ms. An empty, non-numeric, zero or negative one gives
    // kDefaultTimeoutMs. The setting is read for each request, so a change applies to the next
    // one.
    const int ms = QuadrelConfig::getInstance()->getConfig(QStringLiteral("PelorinTimeoutMs")).trimmed().toInt(&ok);
    return ok && ms > 0 ? ms : kDefaultTimeoutMs;
}

void KivoServerComm::onMessage(const QByteArray &bytes)
{
    pelorin_wire::Envelope envelope;
    if (!envelope.ParseFromArray(bytes.constData(), bytes.size())) {
        qWarning().noquote() << "[PELORIN] dropped a message that is not an envelope:" << bytes.size() << "bytes";
        return;
    }
    switch (envelope.kind()) {
    case pelorin_wire::Envelope::RESPONSE:
        onResponse(envelope.seq(), fromStd(envelope.type()), envelope.body(), envelope.code(), fromStd(envelope.text()));
        return;
    case pelorin_wire::Envelope::BROADCAST:
        onBroadcast(envelope.broadcastid(), fromStd(envelope.type()), envelope.body());
        return;
    default:
        qWarning().noquote() << "[PELORIN] dropped an envelope of kind" << envelope.kind() << "from the server";
        return;
    }
}

void KivoServerComm::onResponse(quint64 seq, const QString &type, const std::string &body, int code,
                                const QString &text)
{
    const auto it = m_pending.find(seq);
    // A reply for an unknown seq, or for a request not yet sent, is ignored. That request keeps
    // waiting for its own reply or its timeout.
    if (it == m_pending.end() || !it->sent) {
        qWarning().noquote() << "[PELORIN] ignored a reply for seq" << seq << "that is not pending:"
                             << VLogText::cut(type, VLogText::Server);
        return;
    }
    Pending pending = take(it);
    KivoServerResponse response;
    response.resultCode = code;
    response.resultMessage = text;
    // An empty type means the reply has no message: the response carries only code and text, and
    // replyMessage stays null.
    if (!type.isEmpty()) {
        const Decoded decoded = decodeMessage(type, body, response.replyMessage);
        if (decoded != Decoded::Ok) {
            qWarning().noquote() << "[PELORIN] reply of" << pending.type << "dropped:"
                                 << VLogText::cut(type, VLogText::Server)
                                 << (decoded == Decoded::UnknownType ? "is an unknown type" : "does not parse");
            // A reply that can't be decoded rejects the request, even though the server answered
            // it.
            pending.reject(vErrorInfo(QStringLiteral("server reply could not be decoded: %1").arg(type), ErrBadReply));
            return;
        }
    }
    pending.resolve(response);
}

void KivoServerComm::onBroadcast(int id, QString type, const std::string &body)
{
    VProtoKeyMgr *keys = VProtoKeyMgr::getInstance();
    // Each of id and type fills in the other when it is missing. Id 42 with no type looks up the
    // name stored under "42". Type "Room.Info" with id 0 takes its id from the name, and a name
    // the key manager doesn't know leaves the id at 0.
    if (type.isEmpty() && id != 0)
        type = keys->value(QString::number(id));
    if (id == 0 && !type.isEmpty())
        id = keys->value(type).toInt();
    // The size is checked before any decoding.
    if (qint64(body.size()) > kMaxBroadcastBytes) {
        qWarning().noquote() << "[PELORIN] dropped an oversize broadcast" << id
                             << VLogText::cut(type, VLogText::Server) << "of"
                             << body.size() << "bytes, the limit is" << kMaxBroadcastBytes;
        return;
    }
    if (id == 0)
        qWarning().noquote() << "[PELORIN] broadcast with an unknown id:" << VLogText::cut(type, VLogText::Server);
    VProtoMsgPtr msg;
    // Decoding needs a name, so without one msg stays null.
    if (type.isEmpty()) {
        qWarning().noquote() << "[PELORIN] broadcast" << id << "with an unknown name";
    } else {
        const Decoded decoded = decodeMessage(type, body, msg);
        if (decoded == Decoded::BadBody) {
            qWarning().noquote() << "[PELORIN] dropped broadcast" << id << VLogText::cut(type, VLogText::Server)
                                 << ": the body does not parse";
            return;
        }
        if (decoded == Decoded::UnknownType)
            qWarning().noquote() << "[PELORIN] broadcast" << id << "of an unknown type:"
                                 << VLogText::cut(type, VLogText::Server);
    }
    // Unknown ones still reach the router, which logs them as empty.
    emit sigRecvBroadCast(id, msg);
}
