/*
 * Drives KivoServerComm against a FakePelorinServer listening locally, checking request envelopes,
 * replies matched by sequence number, time-outs, queueing across disconnects, rejection codes,
 * malformed input, broadcast decoding and flow control, log limiting and the request seam. Each
 * case reloads the configuration, starts the server and points the PelorinServer setting at it,
 * clears the singleton's seam and records every sigRecvBroadCast emission into broadcasts with the
 * thread it arrived on. Requests go out through the request helper, which wraps the returned
 * promise with track into an Outcome carrying settled, fulfilled, response and error; cases then
 * wait on those flags with waitUntil, which gives up after a time limit. TearDown drops the
 * recorder, disconnects the client, closes the server and spins briefly so shutdown rejections
 * land before the next case.
 */
#include "FakePelorinServer.h"
#include "KivoServerComm.h"
#include "KivoServerConnection.h"
#include "Pelorin.h"
#include "QuadrelConfig.h"
#include "VBroadcastBacklog.h"
#include "VLogLimiter.h"

#include "RequestOutcome.h"
#include "TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace {

// Sends one request built and destroyed here, so nothing of the message outlives the call.
std::shared_ptr<Outcome> request(const QString &protoFile, const QString &type,
                                 const std::function<void(VProtoBufMessage &)> &fill = {})
{
    VProtoBufMessage msg;
    // A failed make is only a non-fatal failure; the unmade message is still sent, so the case
    // then sees whatever the comm does with it.
    EXPECT_TRUE(msg.make(protoFile, type));
    if (fill)
        fill(msg);
    // track turns the promise into a shared Outcome, so lambdas passed to waitUntil can read its
    // flags after this helper has returned.
    return track(KivoServerComm::getInstance()->requestKivoServer(msg));
}

std::shared_ptr<Outcome> addPrank(const QString &content)
{
    // The lambda captures content by reference, which holds because request runs fill before it
    // returns.
    return request("PrankCmd.proto", "PrankCmd.addPrank", [&](VProtoBufMessage &m) { m.setString("prankContent", content); });
}

// Decodes a request body back into a message to read one string field. The proto file is the type
// up to its first dot plus .proto, so PrankCmd.addPrank gives PrankCmd.proto. Results of make,
// parse and getString are not checked: any failure leaves an empty string, which then shows up as
// an unequal comparison.
QString fieldText(const pelorin_wire::Envelope &envelope, const QString &field)
{
    VProtoBufMessage msg;
    msg.make(QString::fromStdString(envelope.type()).section('.', 0, 0) + ".proto",
             QString::fromStdString(envelope.type()));
    msg.parse(QByteArray::fromStdString(envelope.body()));
    QString out;
    msg.getString(field, out);
    return out;
}

// One broadcast as it arrived at sigRecvBroadCast.
struct Received
{
    // -1 and null are only defaults; the recorder in SetUp sets all three fields of every entry.
    int id = -1;
    VProtoMsgPtr msg;
    QThread *thread = nullptr;
};

} // namespace

// comm is the process-wide singleton, so the only per-case reset it gets is the seam cleared in
// SetUp and the disconnect in TearDown.
class KivoServerCommTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reload comes before setServer, so the server URL written below is not overwritten by
        // it.
        QuadrelConfig::getInstance()->reload();
        ASSERT_TRUE(server.listen());
        setServer(server.url());
        comm = KivoServerComm::getInstance();
        // An empty seam routes requests to the network; a previous case may have left one
        // installed.
        comm->setRequestSeam({});
        // The context object is comm itself, so the lambda runs on comm's thread; the recorded
        // thread lets cases check that broadcasts are emitted on the GUI thread.
        connection = QObject::connect(comm, &KivoServerComm::sigRecvBroadCast, comm,
                                      [this](int id, VProtoMsgPtr msg) {
                                          broadcasts.append({id, msg, QThread::currentThread()});
                                      });
    }

    void TearDown() override
    {
        // Disconnected first, so broadcasts emitted during the shutdown are not recorded into a
        // fixture about to go away.
        QObject::disconnect(connection);
        // Rejects whatever is still sent or queued with ErrClosed, as
        // DisconnectRejectsSentAndQueuedRequests checks.
        comm->disconnectFromServer();
        server.close();
        // Rejections of the shut-down settle before the next case.
        waitUntil([] { return false; }, 20);
    }

    static void setServer(const QString &url) { QuadrelConfig::getInstance()->setConfig("PelorinServer", url); }
    // Generous upper bounds for what must happen (a 16 MiB frame on a loaded CI machine); waits
    // end as soon as it does.
    static constexpr int kLoadedMachineMs = 30000;

    // Per-request limit in milliseconds; cases shrink it to 150 or 200 to see expiry quickly.
    static void setTimeout(int ms) { QuadrelConfig::getInstance()->setConfig("PelorinTimeoutMs", QString::number(ms)); }

    // The request the server got at index i, once it is there.
    const pelorin_wire::Envelope *requestAt(int i)
    {
        // Returns null rather than asserting, so callers decide with ASSERT_NE whether a missing
        // request ends the case.
        if (!waitUntil([&] { return server.requests().size() > i; }, kLoadedMachineMs))
            return nullptr;
        return &server.requests()[i];
    }

    // Settles one plain request end to end over the current connection.
    void expectRoundTrip()
    {
        // Counting the requests already seen makes this usable at any point of a case: the new
        // request is the one at index before.
        const int before = server.requests().size();
        auto outcome = addPrank("still there");
        const pelorin_wire::Envelope *req = requestAt(before);
        ASSERT_NE(req, nullptr);
        // The seq ties the reply to this request; result code 1 and message ok are what the checks
        // below expect.
        server.respond(req->seq(), "PrankCmd.addPrankResp", {}, 1, "ok");
        ASSERT_TRUE(waitUntil([&] { return outcome->settled; }, kLoadedMachineMs));
        EXPECT_TRUE(outcome->fulfilled);
        EXPECT_EQ(outcome->response.resultMessage, "ok");
    }

    TempWorkDir dir;
    FakePelorinServer server;
    KivoServerComm *comm = nullptr;
    QMetaObject::Connection connection;
    QVector<Received> broadcasts;
};

// Requests and replies

TEST_F(KivoServerCommTest, FirstRequestOpensTheConnectionAndSendsTheEnvelope)
{
    // Two fields are set so the encoded body can be compared byte for byte below.
    auto outcome = request("PrankCmd.proto", "PrankCmd.addPrank", [](VProtoBufMessage &m) {
        m.setString("prankContent", "hi");
        m.setInt32("giftNum", 3);
    });
    const pelorin_wire::Envelope *req = requestAt(0);
    ASSERT_NE(req, nullptr);
    // The request alone opened the connection; no connectToServer was called in this case.
    EXPECT_EQ(server.connectionsSeen(), 1);
    EXPECT_EQ(req->kind(), pelorin_wire::Envelope::REQUEST);
    EXPECT_NE(req->seq(), 0u);
    EXPECT_EQ(req->type(), "PrankCmd.addPrank");
    EXPECT_EQ(req->body(), std::string("\x0a\x02hi\x18\x03", 6));
    // No reply was sent, so the outcome is still pending.
    EXPECT_FALSE(outcome->settled);
}

TEST_F(KivoServerCommTest, RepliesAnsweredOutOfOrderSettleTheirOwnRequests)
{
    comm->connectToServer();
    auto first = addPrank("first");
    auto second = addPrank("second");
    ASSERT_NE(requestAt(1), nullptr);
    const pelorin_wire::Envelope a = server.requests()[0];
    const pelorin_wire::Envelope b = server.requests()[1];
    EXPECT_EQ(fieldText(a, "prankContent"), "first");
    EXPECT_EQ(fieldText(b, "prankContent"), "second");
    // Sequence numbers grow in send order.
    EXPECT_LT(a.seq(), b.seq());

    // Answering the second request first shows replies are matched by seq, not by arrival order.
    server.respond(b.seq(), "PrankCmd.addPrankResp", {}, 7, "second answer");
    ASSERT_TRUE(waitUntil([&] { return second->settled; }));
    EXPECT_FALSE(first->settled);
    server.respond(a.seq(), "PrankCmd.addPrankResp", {}, 1, "first answer");
    ASSERT_TRUE(waitUntil([&] { return first->settled; }));

    EXPECT_TRUE(first->fulfilled);
    EXPECT_EQ(first->response.resultCode, 1);
    EXPECT_EQ(first->response.resultMessage, "first answer");
    EXPECT_TRUE(second->fulfilled);
    EXPECT_EQ(second->response.resultCode, 7);
    EXPECT_EQ(second->response.resultMessage, "second answer");
    // An empty body is the reply message with nothing set.
    ASSERT_TRUE(first->response.replyMessage);
    EXPECT_EQ(first->response.replyMessage->typeName(), "PrankCmd.addPrankResp");
    // The promise settled on the test's own thread.
    EXPECT_EQ(first->thread, QThread::currentThread());
    // Both replies removed their requests from the pending set.
    EXPECT_EQ(comm->pendingCount(), 0);
}

TEST_F(KivoServerCommTest, ReplyDecodesBySixtyFourBitFieldsAndEmptyTypeGivesNoMessage)
{
    auto withInt64 = addPrank("a");
    auto withoutType = addPrank("b");
    ASSERT_NE(requestAt(1), nullptr);
    // Any type of the module decodes; this one carries an int64 (2^33 + 5).
    server.respond(server.requests()[0].seq(), "RoomCmd.addHeartBeatValueTime",
                   QByteArray("\x0a\x02r1\x10\x85\x80\x80\x80\x20", 10), 1, "");
    // An empty reply type still fulfils the request, with no reply message but the result message
    // kept.
    server.respond(server.requests()[1].seq(), "", "", 1, "no reply message");
    ASSERT_TRUE(waitUntil([&] { return withInt64->settled && withoutType->settled; }));

    ASSERT_TRUE(withInt64->fulfilled);
    ASSERT_TRUE(withInt64->response.replyMessage);
    qint64 endTime = 0;
    EXPECT_TRUE(withInt64->response.replyMessage->getInt64("endTime", endTime));
    EXPECT_EQ(endTime, Q_INT64_C(8589934597));
    QString roomId;
    EXPECT_TRUE(withInt64->response.replyMessage->getString("roomId", roomId));
    EXPECT_EQ(roomId, "r1");

    ASSERT_TRUE(withoutType->fulfilled);
    EXPECT_FALSE(withoutType->response.replyMessage);
    EXPECT_EQ(withoutType->response.resultMessage, "no reply message");
}

TEST_F(KivoServerCommTest, SequenceNumbersAreNeverReused)
{
    comm->connectToServer();
    for (int i = 0; i < 3; ++i)
        addPrank(QString::number(i));
    ASSERT_NE(requestAt(2), nullptr);
    // Dropping the connection between sends; the next request reopens it, and the loop below
    // checks seq still grows across the reopen.
    comm->disconnectFromServer();
    addPrank("after reopening");
    ASSERT_NE(requestAt(3), nullptr);
    for (int i = 1; i < 4; ++i)
        EXPECT_GT(server.requests()[i].seq(), server.requests()[i - 1].seq());
}

TEST_F(KivoServerCommTest, RequestFromAnotherThreadIsHandedToTheGuiThread)
{
    // QThread::create runs the lambda on a new thread; it reaches the singleton directly and drops
    // the returned promise.
    QThread *worker = QThread::create([] {
        VProtoBufMessage msg;
        msg.make("PrankCmd.proto", "PrankCmd.addPrank");
        msg.setString("prankContent", "from a worker");
        KivoServerComm::getInstance()->requestKivoServer(msg);
    });
    worker->start();
    const pelorin_wire::Envelope *req = requestAt(0);
    worker->wait();
    delete worker;
    ASSERT_NE(req, nullptr);
    EXPECT_EQ(fieldText(*req, "prankContent"), "from a worker");
    // The request counts as pending even though the worker discarded its promise; only the reply
    // clears it.
    EXPECT_EQ(comm->pendingCount(), 1);
    server.respond(req->seq(), "PrankCmd.addPrankResp", {}, 1, "");
    EXPECT_TRUE(waitUntil([&] { return comm->pendingCount() == 0; }));
}

// Time-outs

TEST_F(KivoServerCommTest, SilentServerTimesTheRequestOutAndALateReplyIsIgnored)
{
    // Connected first, so the short time-out runs out on a sent request, not a queued one.
    expectRoundTrip();
    setTimeout(150);
    auto outcome = addPrank("nobody answers");
    ASSERT_NE(requestAt(1), nullptr);
    ASSERT_TRUE(waitUntil([&] { return outcome->settled; }));
    EXPECT_FALSE(outcome->fulfilled);
    EXPECT_EQ(outcome->error.code, KivoServerComm::ErrTimeout);
    // The error text is a fixed prefix followed by the request type.
    EXPECT_EQ(outcome->error.text, "server request timed out: PrankCmd.addPrank");

    setTimeout(10000);
    // The reply to the timed-out seq arrives after expiry; the round trip that follows shows it
    // neither dropped the connection nor settled anything else.
    server.respond(server.requests()[1].seq(), "PrankCmd.addPrankResp", {}, 1, "too late");
    expectRoundTrip();
    // A single connection across both round trips: the time-out did not close it.
    EXPECT_EQ(server.connectionsSeen(), 1);
}

TEST_F(KivoServerCommTest, RequestQueuedWithoutServerTimesOut)
{
    // With the server gone the request can only wait in the queue, and the time-out still covers
    // it there.
    server.close();
    setTimeout(150);
    auto outcome = addPrank("queued");
    ASSERT_TRUE(waitUntil([&] { return outcome->settled; }));
    EXPECT_EQ(outcome->error.code, KivoServerComm::ErrTimeout);
    EXPECT_EQ(outcome->error.text, "server request timed out: PrankCmd.addPrank");
    // The expired request left the queue.
    EXPECT_EQ(comm->pendingCount(), 0);
}

// Connection loss, queueing and reconnection

TEST_F(KivoServerCommTest, RequestsQueuedWhileDisconnectedGoOutInOrderOnConnect)
{
    // The port is kept so the server can come back where the configured URL points.
    const quint16 port = server.port();
    server.close();
    auto a = addPrank("one");
    auto b = addPrank("two");
    auto c = addPrank("three");
    // Only reopening the listener happens here; the queued requests are sent without another
    // request or connect call.
    ASSERT_TRUE(server.listen(port));
    ASSERT_NE(requestAt(2), nullptr);
    EXPECT_EQ(fieldText(server.requests()[0], "prankContent"), "one");
    EXPECT_EQ(fieldText(server.requests()[1], "prankContent"), "two");
    EXPECT_EQ(fieldText(server.requests()[2], "prankContent"), "three");
    for (const auto &req : server.requests())
        server.respond(req.seq(), "PrankCmd.addPrankResp", {}, 1, "");
    EXPECT_TRUE(waitUntil([&] { return a->fulfilled && b->fulfilled && c->fulfilled; }));
}

TEST_F(KivoServerCommTest, ServerGoingAwayRejectsSentRequestsAndReconnectionServesTheNext)
{
    comm->connectToServer();
    auto sent = addPrank("sent");
    ASSERT_NE(requestAt(0), nullptr);
    const quint16 port = server.port();
    // Closing the server drops a request already on the wire with ErrConnectionLost, distinct from
    // the ErrClosed given when the client disconnects itself.
    server.close();
    ASSERT_TRUE(waitUntil([&] { return sent->settled; }));
    EXPECT_FALSE(sent->fulfilled);
    EXPECT_EQ(sent->error.code, KivoServerComm::ErrConnectionLost);
    EXPECT_EQ(sent->error.text, "server connection lost: PrankCmd.addPrank");
    EXPECT_FALSE(comm->isConnected());

    auto queued = addPrank("queued");
    ASSERT_TRUE(server.listen(port));
    // onRequest answers each request as soon as it lands, since this case never looks it up by
    // index.
    server.onRequest = [&](const pelorin_wire::Envelope &e) { server.respond(e.seq(), "PrankCmd.addPrankResp", {}, 1, "back"); };
    ASSERT_TRUE(waitUntil([&] { return queued->settled; }));
    EXPECT_TRUE(queued->fulfilled);
    EXPECT_EQ(queued->response.resultMessage, "back");
    EXPECT_TRUE(comm->isConnected());
}

TEST_F(KivoServerCommTest, DisconnectRejectsSentAndQueuedRequests)
{
    auto sent = addPrank("sent");
    ASSERT_NE(requestAt(0), nullptr);
    ASSERT_TRUE(waitUntil([&] { return comm->isConnected(); }));
    // Disconnected with one request sent; the server is then closed so the next request can only
    // queue.
    comm->disconnectFromServer();
    server.close();
    auto queued = addPrank("queued");
    // A second disconnect, with nothing connected, still rejects the queued request.
    comm->disconnectFromServer();
    ASSERT_TRUE(waitUntil([&] { return sent->settled && queued->settled; }));
    EXPECT_EQ(sent->error.code, KivoServerComm::ErrClosed);
    EXPECT_EQ(sent->error.text, "server connection closed: PrankCmd.addPrank");
    EXPECT_EQ(queued->error.code, KivoServerComm::ErrClosed);
    EXPECT_EQ(comm->pendingCount(), 0);
}

TEST_F(KivoServerCommTest, InitAndUnInitPelorinOpenAndCloseTheConnection)
{
    initPelorin();
    ASSERT_TRUE(waitUntil([&] { return comm->isConnected(); }));
    EXPECT_EQ(server.connectionsSeen(), 1);
    auto pending = addPrank("at shut-down");
    ASSERT_NE(requestAt(0), nullptr);
    // unInitPelorin disconnects at once, as the check right after shows, while the pending
    // request's rejection is awaited.
    unInitPelorin();
    EXPECT_FALSE(comm->isConnected());
    ASSERT_TRUE(waitUntil([&] { return pending->settled; }));
    EXPECT_EQ(pending->error.code, KivoServerComm::ErrClosed);
    // The server also sees the client leave.
    EXPECT_TRUE(waitUntil([&] { return server.clientCount() == 0; }));
}

// Bad input from the server

TEST_F(KivoServerCommTest, BadMessagesAreDroppedAndTheConnectionStaysUsable)
{
    // A working round trip before and after the junk shows the connection survived it.
    expectRoundTrip();
    server.sendBinary(QByteArray("\xff\xff\xff not an envelope", 19));
    // Text frames carry nothing the client reads and are ignored.
    server.sendText("{\"text\":\"ignored\"}");
    // A reply to a seq that was never sent is dropped.
    server.respond(987654321, "PrankCmd.addPrankResp", {}, 1, "nobody asked");
    pelorin_wire::Envelope fromServer;
    // An envelope of kind REQUEST from the server is neither a reply nor a broadcast and must
    // produce no broadcast.
    fromServer.set_kind(pelorin_wire::Envelope::REQUEST);
    fromServer.set_seq(1);
    server.sendBinary(QByteArray::fromStdString(fromServer.SerializeAsString()));
    expectRoundTrip();
    EXPECT_EQ(server.connectionsSeen(), 1);
    EXPECT_TRUE(broadcasts.isEmpty());
}

TEST_F(KivoServerCommTest, OversizeMessageIsDroppedWithoutClosingTheConnection)
{
    expectRoundTrip();
    auto outcome = addPrank("big reply");
    const pelorin_wire::Envelope *req = requestAt(1);
    ASSERT_NE(req, nullptr);
    // A 16 MiB body is more than the client takes: the reply is dropped, so the request stays
    // pending while later traffic still flows.
    server.respond(req->seq(), "PrankCmd.addPrankResp", QByteArray(16 * 1024 * 1024, 'x'), 1, "");
    expectRoundTrip();
    EXPECT_FALSE(outcome->settled);
    EXPECT_EQ(server.connectionsSeen(), 1);
}

TEST_F(KivoServerCommTest, UndecodableRepliesRejectTheirRequestAtOnce)
{
    auto unknownType = addPrank("a");
    auto badBody = addPrank("b");
    ASSERT_NE(requestAt(1), nullptr);
    // A reply type with no known proto cannot be decoded, rejecting with ErrBadReply and that type
    // in the text.
    server.respond(server.requests()[0].seq(), "NoSuchCmd.addPrankResp", "", 1, "");
    // Field 1 a string claiming 100 bytes that never come.
    server.respond(server.requests()[1].seq(), "RoomCmd.addHeartBeatValueTime", QByteArray("\x0a\x64r", 3), 1, "");
    ASSERT_TRUE(waitUntil([&] { return unknownType->settled && badBody->settled; }));
    EXPECT_EQ(unknownType->error.code, KivoServerComm::ErrBadReply);
    EXPECT_EQ(unknownType->error.text, "server reply could not be decoded: NoSuchCmd.addPrankResp");
    EXPECT_EQ(badBody->error.code, KivoServerComm::ErrBadReply);
    expectRoundTrip();
    EXPECT_EQ(server.connectionsSeen(), 1);
}

// However many requests time out, are answered with a reply of an unknown type or are rejected
// when the connection goes, their lines are written only so many a second, with a count.
TEST_F(KivoServerCommTest, LinesOfManySettledRequestsAreLimitedWithACount)
{
    // Static so the handler lambda, which captures nothing and so converts to a plain function
    // pointer, can still reach it.
    static QStringList lines;
    // Reset so lines written by earlier cases do not use up this case's allowance.
    VLogLimiter::getInstance()->reset();
    VLogLimiter::install([](QtMsgType, const QMessageLogContext &, const QString &m) { lines << m; });
    // Its destructor restores the default message handler and the normal time-out on any exit from
    // the case, including a failed ASSERT.
    const struct Restore { ~Restore() { qInstallMessageHandler(nullptr); setTimeout(10000); } } restore;
    // Five seconds' worth of lines at the limiter's rate, so some lines must be left out.
    const int flood = 5 * VLogLimiter::kLinesPerSecond;
    const struct
    {
        QString kind;
        int timeoutMs;
        std::function<void(int)> settle; // the flood's requests from this index on
    } rows[] = {
        {"[PELORIN] request timed out:", 200, [](int) {}},
        {"[PELORIN] reply of", 10000, [&](int from) {
             for (const auto &req : server.requests().mid(from))
                 server.respond(req.seq(), "NoSuchCmd.reply", {}, 1, "");
         }},
        {"[PELORIN] request rejected:", 10000, [&](int) { server.close(); }},
    };
    // Each row floods requests and settles them one way: by waiting out a short time-out, by
    // replies of an unknown type, or by closing the server.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.kind.toStdString());
        expectRoundTrip();
        setTimeout(row.timeoutMs);
        lines.clear();
        const int from = server.requests().size();
        std::vector<std::shared_ptr<Outcome>> outcomes;
        for (int i = 0; i < flood; ++i)
            outcomes.push_back(addPrank("flood"));
        // All flood requests must have reached the server before settling starts, so the index
        // from + flood - 1 must exist.
        ASSERT_NE(requestAt(from + flood - 1), nullptr);
        row.settle(from);
        // Matches a summary line of the form "kind ... (N similar lines left out)" and captures N.
        const QRegularExpression count("^" + QRegularExpression::escape(row.kind) + R"( \.\.\. \((\d+) similar lines left out\)$)");
        int written = 0;
        int counted = 0;
        EXPECT_TRUE(waitUntil([&] {
            written = counted = 0;
            for (const QString &line : qAsConst(lines)) {
                // A line that does not match gives an empty capture, whose toInt is 0.
                counted += count.match(line).captured(1).toInt();
                // Written lines are those of this kind not in summary form; the bool adds as 0 or
                // 1.
                written += line.startsWith(row.kind + " ") && !count.match(line).hasMatch();
            }
            // Every flood request is accounted for either as a written line or in a summary count;
            // with a flood of 50, for example, 10 written lines and one summary of 40 end the
            // wait.
            return written + counted == flood;
        }, kLoadedMachineMs)) << written << " + " << counted;
        EXPECT_GT(counted, 0);
        // At most half were written, so the limiting really applied.
        EXPECT_LE(written, flood / 2);
        EXPECT_TRUE(std::all_of(outcomes.begin(), outcomes.end(), [](const auto &o) { return o->settled && !o->fulfilled; }));
    }
}

// Broadcasts

TEST_F(KivoServerCommTest, BroadcastIsDecodedAndEmittedOnTheGuiThread)
{
    comm->connectToServer();
    // Waiting for the server to see the client makes sure broadcast has someone to send to.
    ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
    // content "hello", playCount 3
    server.broadcast(1004, "BroadcastResult.OfficialBroadcast", QByteArray("\x0a\x05hello\x10\x03", 9));
    ASSERT_TRUE(waitUntil([&] { return broadcasts.size() == 1; }));
    EXPECT_EQ(broadcasts[0].id, 1004);
    EXPECT_EQ(broadcasts[0].thread, QThread::currentThread());
    ASSERT_TRUE(broadcasts[0].msg);
    QString content;
    int playCount = 0;
    EXPECT_TRUE(broadcasts[0].msg->getString("content", content));
    EXPECT_TRUE(broadcasts[0].msg->getInt32("playCount", playCount));
    EXPECT_EQ(content, "hello");
    EXPECT_EQ(playCount, 3);
}

TEST_F(KivoServerCommTest, BroadcastIdAndNameAreCompletedFromTheTable)
{
    comm->connectToServer();
    ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
    // Id 0 is filled in from the type, and below an empty type is filled in from id 1004.
    server.broadcast(0, "BroadcastResult.ChatSafeModeNoticeBroadcast", "");
    server.broadcast(1004, "", QByteArray("\x10\x09", 2));
    ASSERT_TRUE(waitUntil([&] { return broadcasts.size() == 2; }));
    // The table maps this type to 1041.
    EXPECT_EQ(broadcasts[0].id, 1041);
    ASSERT_TRUE(broadcasts[0].msg);
    EXPECT_EQ(broadcasts[0].msg->typeName(), "BroadcastResult.ChatSafeModeNoticeBroadcast");
    EXPECT_EQ(broadcasts[1].id, 1004);
    ASSERT_TRUE(broadcasts[1].msg);
    EXPECT_EQ(broadcasts[1].msg->typeName(), "BroadcastResult.OfficialBroadcast");
    int playCount = 0;
    EXPECT_TRUE(broadcasts[1].msg->getInt32("playCount", playCount));
    EXPECT_EQ(playCount, 9);
}

TEST_F(KivoServerCommTest, UnknownBroadcastsReachTheRouterEmptyAndBadBodiesAreDropped)
{
    comm->connectToServer();
    ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
    // An unknown type with id 0, and an unknown id with no type, both reach the router with a null
    // message.
    server.broadcast(0, "NoSuchResult.Nothing", "");
    server.broadcast(4242, "", "");
    // A malformed body of a known type is dropped entirely, not emitted with a null message.
    server.broadcast(1004, "BroadcastResult.OfficialBroadcast", QByteArray("\x0a\x64r", 3));
    server.broadcast(1041, "BroadcastResult.ChatSafeModeNoticeBroadcast", "");
    // Three, not four: the bad body never shows up.
    ASSERT_TRUE(waitUntil([&] { return broadcasts.size() == 3; }));
    EXPECT_EQ(broadcasts[0].id, 0);
    EXPECT_FALSE(broadcasts[0].msg);
    EXPECT_EQ(broadcasts[1].id, 4242);
    EXPECT_FALSE(broadcasts[1].msg);
    // The bad body never arrived; the next broadcast did.
    EXPECT_EQ(broadcasts[2].id, 1041);
    EXPECT_TRUE(broadcasts[2].msg);
}

TEST_F(KivoServerCommTest, ABroadcastFloodIsTakenInARoundAtATimeAndHeldWhilePagesAreBehind)
{
    // The connection is a child object of the comm, found by type.
    auto *connection = comm->findChild<KivoServerConnection *>();
    ASSERT_TRUE(connection);
    // A receiver queued like the router: what was handed on but not yet handled is the backlog;
    // what was read but not handed on waits in the connection.
    int taken = 0;
    int handled = 0;
    int most = 0;
    int mostWaiting = 0;
    QObject router;
    // This direct handler counts each hand-on, while the queued one below counts handling on a
    // later event-loop pass; their difference is the router's unhandled backlog, and most keeps
    // its peak.
    QObject::connect(comm, &KivoServerComm::sigRecvBroadCast, &router, [&] {
        most = std::max(most, ++taken - handled);
        // waitingCount sampled at each hand-on gives the peak of messages read but not yet handed
        // on.
        mostWaiting = std::max(mostWaiting, connection->waitingCount());
    });
    QObject::connect(comm, &KivoServerComm::sigRecvBroadCast, &router, [&] { ++handled; }, Qt::QueuedConnection);
    comm->connectToServer();
    ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
    expectRoundTrip();
    // A page whose host reads nothing holds the connection: nothing is handed on, and no more
    // is read than the kernel's buffer held.
    QObject page;
    // Pending bytes one past kHoldBytes mark this page as behind, which holds the connection.
    VBroadcastBacklog::getInstance()->setPending(&page, VBroadcastBacklog::kHoldBytes + 1);
    QElapsedTimer held;
    held.start();
    const int flood = 50000;
    for (int i = 0; i < flood; ++i)
        server.broadcast(1041, "BroadcastResult.ChatSafeModeNoticeBroadcast", "");
    static QStringList lines;
    lines.clear();
    // The previous handler is kept so it can be restored once the flood is through.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        lines << m;
    });
    // The condition is never true, so this always waits the full 500 ms.
    waitUntil([] { return false; }, 500);
    // Nothing is taken while the page may still hold the connection; on a busy machine sending
    // the flood alone can take longer than that, and then the page has been passed over already.
    if (held.elapsed() < VBroadcastBacklog::kStallMs) {
        EXPECT_EQ(taken, 0);
    }
    // Sampled after the hold as well, since no hand-on took place during it to sample it.
    mostWaiting = std::max(mostWaiting, connection->waitingCount());
    // Held for longer than the connection may wait, the page is passed over, once, and the rest
    // goes on; it counts again once it has read all it holds.
    ASSERT_TRUE(waitUntil([&] { return handled == flood; }, kLoadedMachineMs)) << taken << " " << handled;
    qInstallMessageHandler(previous);
    // Passing the page over writes its line once, not once per broadcast.
    EXPECT_EQ(lines.filter("[PELORIN] broadcasts for a page are dropped until it has read the").size(), 1);
    // The page stays stalled until its pending bytes drop, here to 0.
    EXPECT_TRUE(VBroadcastBacklog::getInstance()->isStalled(&page));
    VBroadcastBacklog::getInstance()->setPending(&page, 0);
    EXPECT_FALSE(VBroadcastBacklog::getInstance()->isStalled(&page));
    // The router's backlog never grew past one round.
    EXPECT_LE(most, KivoServerConnection::kRoundMessages);
    pelorin_wire::Envelope one;
    one.set_kind(pelorin_wire::Envelope::BROADCAST);
    one.set_broadcastid(1041);
    one.set_type("BroadcastResult.ChatSafeModeNoticeBroadcast");
    one.set_body("");
    // One read: the kernel doubles the buffer size asked for; twice that again as a margin, far
    // below the flood's 2.8 MB.
    EXPECT_LE(qint64(mostWaiting) * qint64(one.ByteSizeLong() + 2), 4 * KivoServerConnection::kReceiveBufferBytes)
        << mostWaiting;
    expectRoundTrip();
}

// The test seam

TEST_F(KivoServerCommTest, SeamAnswersInsteadOfTheNetworkAndEmptySeamRestoresIt)
{
    QString seen;
    // The seam gets the message and returns a promise, here one already resolved, so nothing goes
    // over the network.
    comm->setRequestSeam([&seen](const VProtoBufMessage &m) {
        seen = m.typeName();
        KivoServerResponse r;
        r.resultCode = 1;
        r.resultMessage = "from the seam";
        return QtPromise::QPromise<KivoServerResponse>::resolve(r);
    });
    auto bySeam = addPrank("seam");
    ASSERT_TRUE(waitUntil([&] { return bySeam->settled; }));
    EXPECT_EQ(bySeam->response.resultMessage, "from the seam");
    EXPECT_EQ(seen, "PrankCmd.addPrank");
    // The fake server received nothing.
    EXPECT_TRUE(server.requests().isEmpty());

    // Clearing the seam sends the next request over the network again.
    comm->setRequestSeam({});
    expectRoundTrip();
}

TEST_F(KivoServerCommTest, MessageWithoutTypeIsRefused)
{
    // Default-constructed and never made, so it has no type.
    VProtoBufMessage unmade;
    auto outcome = track(comm->requestKivoServer(unmade));
    ASSERT_TRUE(waitUntil([&] { return outcome->settled; }));
    // Refused with ErrUnavailable before reaching the pending set.
    EXPECT_EQ(outcome->error.code, KivoServerComm::ErrUnavailable);
    EXPECT_EQ(comm->pendingCount(), 0);
}

TEST_F(KivoServerCommTest, PastTheRequestsOrBytesThatMayWaitARequestIsRefusedAtOnce)
{
    // With the server closed, requests pile up in the queue.
    server.close();
    const struct
    {
        int waiting;
        int chars;
    } cases[] = {{KivoServerComm::kMaxPending, 1}, {1, int(KivoServerComm::kMaxPendingBytes / 2)}};
    for (const auto &c : cases) {
        for (int i = 0; i < c.waiting; ++i)
            addPrank(QString(c.chars, 'w'));
        ASSERT_EQ(comm->pendingCount(), c.waiting);
        auto refused = addPrank(QString(c.chars, 'r'));
        ASSERT_TRUE(waitUntil([&] { return refused->settled; }));
        EXPECT_EQ(refused->error.code, KivoServerComm::ErrBusy);
        EXPECT_EQ(refused->error.text, "too many server requests waiting: PrankCmd.addPrank");
        // The refused request was not added to the queue.
        EXPECT_EQ(comm->pendingCount(), c.waiting);
        // Disconnecting rejects the waiting requests, so the second case starts from an empty
        // queue.
        comm->disconnectFromServer();
    }
}
