/*
 * Serves a scripted websocket endpoint on localhost: only connections at /pelorin are kept and
 * numbered; others are closed with a policy-violation code. Each binary frame is parsed as a
 * pelorin_wire::Envelope; a request's body is decoded against the proto type it names, logged with
 * its fields and answered from ServiceScript's spec for that method, possibly delayed or withheld.
 * On connect the script's broadcasts are scheduled for that connection, and pushBroadcast,
 * floodBroadcast, sendRaw and dropAll act on one numbered connection, or on all when conn is 0.
 * m_connections, mapping sockets to numbers, is the record of which sockets are live, and each
 * delayed action checks it through a QPointer before sending; events go to ServiceLog as JSON
 * objects.
 */
#include "PelorinEndpoint.h"

#include "ServiceLog.h"
#include "ServiceScript.h"
#include "VProtoBufMessage.h"
#include "VProtoKeyMgr.h"
#include "VProtoRegistry.h"

#include "pelorin_wire.pb.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

#include <memory>

namespace {

const char *const kPath = "/pelorin";

// "PrankCmd.addPrank" lives in "PrankCmd.proto".
QString protoFileOf(const QString &typeName)
{
    // section(0, 0) keeps the text before the first dot; a name with no dot yields the whole name
    // plus ".proto".
    return typeName.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".proto");
}

// Asked of every request and reply, whatever the client sends: a type nobody knows is no error.
bool typeExists(const QString &typeName)
{
    // A null lookup result just means false, so callers can take the bodiless path instead of
    // failing.
    return VProtoRegistry::getInstance()->findType(protoFileOf(typeName), typeName, true) != nullptr;
}

QJsonValue fieldsJson(const VProtoBufMessage &message)
{
    // The message's JSON text is parsed back into an object; text that is not a JSON object gives
    // an empty one.
    return QJsonDocument::fromJson(message.ToJsonString(true).toUtf8()).object();
}

QByteArray toBytes(const std::string &s)
{
    return QByteArray(s.data(), int(s.size()));
}

} // namespace

PelorinEndpoint::PelorinEndpoint(ServiceScript &script, ServiceLog &log, QObject *parent)
    : QObject(parent), m_script(script), m_log(log),
      m_server(QStringLiteral("ambrel-service"), QWebSocketServer::NonSecureMode)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &PelorinEndpoint::onNewConnection);
}

PelorinEndpoint::~PelorinEndpoint()
{
    // Keys are copied and the map cleared first, and disconnect(this) removes the lambdas, so
    // aborting a socket logs nothing and does not deleteLater it before the direct delete.
    const auto sockets = m_connections.keys();
    m_connections.clear();
    for (QWebSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

int PelorinEndpoint::listen(int port)
{
    // Bound to localhost only; port 0 lets the system pick a free port, which serverPort() then
    // reports; -1 means listen failed.
    if (!m_server.listen(QHostAddress::LocalHost, quint16(port)))
        return -1;
    return m_server.serverPort();
}

int PelorinEndpoint::connectionCount() const
{
    return m_connections.size();
}

void PelorinEndpoint::onNewConnection()
{
    // One newConnection signal can stand for several pending sockets, so all are drained.
    while (QWebSocket *socket = m_server.nextPendingConnection()) {
        const QString path = socket->requestUrl().path();
        if (path != QLatin1String(kPath)) {
            m_log.write({{"event", "refused"}, {"path", path}});
            // A refused socket never enters m_connections; it deletes itself once its close
            // completes.
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown path"));
            continue;
        }
        // Connection numbers only increase and are never reused within one endpoint.
        const int number = m_nextConnection++;
        m_connections.insert(socket, number);
        m_log.write({{"event", "connect"}, {"conn", number}});
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, socket](const QByteArray &bytes) { onBinaryMessage(socket, bytes); });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
            // Text frames are logged as bad and never answered.
            m_log.write({{"event", "bad"}, {"conn", m_connections.value(socket)},
                         {"error", "text message ignored"}, {"size", text.size()}});
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // Only sockets still in the map are handled; take() removes the entry, so the
            // disconnect is logged once.
            if (!m_connections.contains(socket))
                return;
            m_log.write({{"event", "disconnect"}, {"conn", m_connections.take(socket)}});
            socket->deleteLater();
        });

        // The QPointer turns null if the socket is deleted before a timer fires; the map check
        // also skips sockets already disconnected but not yet deleted.
        const QPointer<QWebSocket> guard(socket);
        for (const QJsonValue &v : m_script.broadcasts()) {
            const QJsonObject spec = v.toObject();
            // A missing delayMs is 0, which runs on a later event loop turn; each broadcast goes
            // only to this connection's number.
            QTimer::singleShot(spec.value("delayMs").toInt(0), this, [this, guard, spec] {
                if (guard && m_connections.contains(guard))
                    pushBroadcast(spec, m_connections.value(guard));
            });
        }
    }
}

void PelorinEndpoint::onBinaryMessage(QWebSocket *socket, const QByteArray &bytes)
{
    pelorin_wire::Envelope envelope;
    // Unparsable frames are logged with their size and the first 64 bytes in hex.
    if (!envelope.ParseFromArray(bytes.constData(), bytes.size())) {
        m_log.write({{"event", "bad"}, {"conn", m_connections.value(socket)},
                     {"error", "not an envelope"}, {"size", bytes.size()},
                     {"hex", QString::fromLatin1(bytes.left(64).toHex())}});
        return;
    }
    // Responses or broadcasts sent by a client are logged and dropped.
    if (envelope.kind() != pelorin_wire::Envelope::REQUEST) {
        m_log.write({{"event", "bad"}, {"conn", m_connections.value(socket)},
                     {"error", "not a request"}, {"kind", int(envelope.kind())}});
        return;
    }
    handleRequest(socket, envelope);
}

void PelorinEndpoint::handleRequest(QWebSocket *socket, const pelorin_wire::Envelope &request)
{
    const QString method = QString::fromStdString(request.type());
    const quint64 seq = request.seq();
    // seq is stored as a double because QJsonValue has no 64-bit integer; values above 2^53 lose
    // precision in the log only.
    QJsonObject line{{"event", "request"}, {"conn", m_connections.value(socket)},
                     {"seq", double(seq)}, {"method", method}};

    VProtoBufMessage message;
    // An unknown type, or one make() cannot build, still gets a response with the same seq and
    // code -1.
    if (!typeExists(method) || !message.make(protoFileOf(method), method)) {
        line.insert("error", "unknown method");
        m_log.write(line);
        respond(socket, seq, method, {{"code", -1}, {"text", "unknown method " + method}});
        return;
    }
    // A body that does not parse as the named type is answered with code -1 as well.
    if (!message.parse(toBytes(request.body()))) {
        line.insert("error", "body does not parse");
        line.insert("size", int(request.body().size()));
        m_log.write(line);
        respond(socket, seq, method, {{"code", -1}, {"text", "bad request body"}});
        return;
    }
    line.insert("fields", fieldsJson(message));
    m_log.write(line);
    // The script decides the answer; for any method it may be silent, delayed or carry chosen
    // fields.
    respond(socket, seq, method, m_script.reply(method));
}

void PelorinEndpoint::respond(QWebSocket *socket, quint64 seq, const QString &method, const QJsonObject &spec)
{
    const int number = m_connections.value(socket);
    // A silent spec sends nothing; only the log records that the request went unanswered.
    if (spec.value("silent").toBool()) {
        m_log.write({{"event", "silent"}, {"conn", number}, {"seq", double(seq)}, {"method", method}});
        return;
    }
    pelorin_wire::Envelope response;
    response.set_kind(pelorin_wire::Envelope::RESPONSE);
    response.set_seq(seq);
    // Defaults: code 1 and text "ok" when the spec names neither.
    response.set_code(spec.value("code").toInt(1));
    response.set_text(spec.value("text").toString(QStringLiteral("ok")).toStdString());

    QJsonObject line{{"event", "reply"}, {"conn", number}, {"seq", double(seq)}, {"method", method},
                     {"code", response.code()}, {"text", QString::fromStdString(response.text())}};
    // Modules without a "<method>Resp" message answer with no reply message; the script may
    // name another reply type, and one that names no message is sent as it stands, bodiless.
    const QString replyType = spec.value("type").toString(method + QStringLiteral("Resp"));
    if (typeExists(replyType)) {
        VProtoBufMessage reply;
        reply.make(protoFileOf(replyType), replyType);
        // A field that cannot be set does not stop the reply; it is sent with what was set and the
        // log notes the error.
        if (!reply.ToProtobuf(spec.value("fields").toObject()))
            line.insert("error", "some reply fields were not set");
        response.set_type(replyType.toStdString());
        const QByteArray body = reply.serialize();
        response.set_body(body.constData(), size_t(body.size()));
        line.insert("type", replyType);
        line.insert("fields", fieldsJson(reply));
    } else {
        // Without a message the type is put on the envelope only when the script named one
        // explicitly.
        if (spec.contains("type")) {
            response.set_type(replyType.toStdString());
            line.insert("type", replyType);
        }
        // Fields given for a type with no message are dropped, and the log says so.
        if (!spec.value("fields").toObject().isEmpty())
            line.insert("error", "no message " + replyType + " for the reply fields");
    }

    const QPointer<QWebSocket> guard(socket);
    // The response and log line are copied into the timer; the reply line is logged only when
    // actually sent, so a socket that left during the delay leaves no reply line.
    QTimer::singleShot(spec.value("delayMs").toInt(0), this, [this, guard, response, line] {
        if (!guard || !m_connections.contains(guard))
            return;
        send(guard, response);
        m_log.write(line);
    });
}

pelorin_wire::Envelope PelorinEndpoint::broadcastEnvelope(const QJsonObject &spec, QJsonObject &line) const
{
    const QString name = spec.value("name").toString();
    // An explicit id in the spec wins over the id VProtoKeyMgr holds for the name.
    const int id = spec.contains("id") ? spec.value("id").toInt()
                                       : VProtoKeyMgr::getInstance()->value(name).toInt();
    line.insert("name", name);
    line.insert("id", id);

    pelorin_wire::Envelope envelope;
    envelope.set_kind(pelorin_wire::Envelope::BROADCAST);
    envelope.set_broadcastid(id);
    envelope.set_type(name.toStdString());
    // A name without a message still goes out, empty, so clients can be tried with one.
    if (typeExists(name)) {
        VProtoBufMessage message;
        message.make(protoFileOf(name), name);
        if (!message.ToProtobuf(spec.value("fields").toObject()))
            line.insert("error", "some fields were not set");
        const QByteArray body = message.serialize();
        envelope.set_body(body.constData(), size_t(body.size()));
        line.insert("fields", fieldsJson(message));
    } else {
        line.insert("error", "no message " + name);
    }
    return envelope;
}

int PelorinEndpoint::pushBroadcast(const QJsonObject &spec, int conn)
{
    QJsonObject line{{"event", "broadcast"}};
    const pelorin_wire::Envelope envelope = broadcastEnvelope(spec, line);
    const QList<QWebSocket *> to = targets(conn);
    QJsonArray numbers;
    for (QWebSocket *socket : to) {
        send(socket, envelope);
        numbers.append(m_connections.value(socket));
    }
    line.insert("conns", numbers);
    m_log.write(line);
    // Returns how many sockets were sent to, 0 when conn matches none.
    return to.size();
}

int PelorinEndpoint::floodBroadcast(const QJsonObject &spec, int conn)
{
    const QString seqField = spec.value("seqField").toString();
    const qint64 count = qint64(spec.value("count").toDouble());
    const double perSecond = spec.value("perSecond").toDouble();
    // Targets are fixed now; connections made later are not flooded, and ones that leave are
    // skipped through the QPointer.
    QList<QPointer<QWebSocket>> to;
    for (QWebSocket *socket : targets(conn))
        to.append(socket);
    // Shared pointers let the copied timer lambda keep its progress and message across ticks.
    auto line = std::make_shared<QJsonObject>(QJsonObject{{"event", "flood"}, {"count", double(count)},
                                                          {"perSecond", perSecond}, {"conns", to.size()}});
    auto envelope = std::make_shared<pelorin_wire::Envelope>(broadcastEnvelope(spec, *line));
    // Numbered: the message is kept and only its sequence field changes.
    const QString name = spec.value("name").toString();
    auto message = std::make_shared<VProtoBufMessage>();
    // Numbering needs a seqField, a known type and every field set; otherwise each copy carries
    // the same body from broadcastEnvelope.
    const bool numbered = !seqField.isEmpty() && typeExists(name) && message->make(protoFileOf(name), name)
                          && message->ToProtobuf(spec.value("fields").toObject());
    auto sent = std::make_shared<qint64>(0);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto *pace = new QTimer(this);
    pace->setTimerType(Qt::PreciseTimer);
    connect(pace, &QTimer::timeout, this, [=] {
        // Messages due so far are elapsed ms times perSecond / 1000, capped at count; e.g.
        // perSecond 500 after 30 ms gives 15; perSecond 0 or less sends all on the first tick.
        const qint64 due = perSecond > 0 ? qMin(count, qint64(clock->elapsed() * perSecond / 1000)) : count;
        for (; *sent < due; ++*sent) {
            if (numbered) {
                // The sequence field counts from 1 and is written as a 32-bit int.
                message->setInt32(seqField, int(*sent + 1));
                const QByteArray body = message->serialize();
                envelope->set_body(body.constData(), size_t(body.size()));
            }
            for (const QPointer<QWebSocket> &socket : to)
                if (socket && m_connections.contains(socket))
                    send(socket, *envelope);
        }
        // Once all are sent the elapsed time is logged, and the timer stops and deletes itself.
        if (*sent < count)
            return;
        line->insert("ms", double(clock->elapsed()));
        m_log.write(*line);
        pace->stop();
        pace->deleteLater();
    });
    // A 1 ms precise timer paces the sends; the call returns the target count before any message
    // goes out.
    pace->start(1);
    return to.size();
}

int PelorinEndpoint::sendRaw(const QByteArray &bytes, int conn)
{
    const QList<QWebSocket *> to = targets(conn);
    for (QWebSocket *socket : to) {
        // Raw bytes are sent as they stand, with no envelope around them.
        socket->sendBinaryMessage(bytes);
        socket->flush();
    }
    m_log.write({{"event", "raw"}, {"size", bytes.size()}, {"count", to.size()}});
    return to.size();
}

int PelorinEndpoint::dropAll()
{
    const QList<QWebSocket *> sockets = m_connections.keys();
    // close() later fires each socket's disconnected handler, which logs and removes it; the count
    // is the sockets present now.
    for (QWebSocket *socket : sockets)
        socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("dropped"));
    m_log.write({{"event", "drop"}, {"count", sockets.size()}});
    return sockets.size();
}

void PelorinEndpoint::send(QWebSocket *socket, const pelorin_wire::Envelope &envelope)
{
    // flush() pushes the frame out now instead of waiting for the event loop.
    socket->sendBinaryMessage(toBytes(envelope.SerializeAsString()));
    socket->flush();
}

QList<QWebSocket *> PelorinEndpoint::targets(int conn) const
{
    QList<QWebSocket *> list;
    // conn 0 matches every socket; a number no socket has gives an empty list.
    for (auto it = m_connections.constBegin(); it != m_connections.constEnd(); ++it)
        if (conn == 0 || it.value() == conn)
            list.append(it.key());
    return list;
}
