/*
 * Tests exercise the HTTP client's synchronous and asynchronous calls against real loopback
 * servers: an httplib server with one path per behavior, and a raw socket that accepts connections
 * but never answers. The fixture writes HttpTimeoutMs into the config and reloads it before each
 * case. TearDown restores the default message handler, clears the ending flag, deletes the client
 * singleton so the next case gets a new one, and reloads the config. capture() swaps in a message
 * handler so a case can count logged failure lines. Some cases also feed raw bytes to VReplyBody
 * and VHttpReplyParser directly, then send the same bytes over the network and expect the same
 * outcome. The memory cases compare resident size before a call with the peak after it, using
 * helpers from TestSupport.
 */
#include <gtest/gtest.h>

#include "QuadrelConfig.h"
#include "ReplyMemory.h"
#include "TestSupport.h"
#include "VHttpComm.h"
#include "VHttpReplyParser.h"
#include "VReplyReader.h"
#include "vErrorInfo.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// A real HTTP server on loopback, on its own thread.
class LoopbackServer
{
public:
    LoopbackServer()
    {
        // Records the raw body and the decoded "a" parameter, so the test can check that "b%20c"
        // arrives as "b c".
        m_server.Post("/ok", [this](const httplib::Request &req, httplib::Response &res) {
            m_lastBody = req.body;
            m_lastQuery = req.get_param_value("a");
            res.status = 200;
            res.set_content("{\"code\":1}", "application/json");
        });
        m_server.Post("/fail", [](const httplib::Request &, httplib::Response &res) {
            res.status = 500;
            res.set_content("server broke", "text/plain");
        });
        // Exactly the limit, and one byte more (made as it is sent).
        m_server.Post("/limit", [](const httplib::Request &, httplib::Response &res) {
            // Exactly kMaxReplyBytes, which must be accepted without error.
            res.set_content(std::string(VHttpComm::kMaxReplyBytes, 'x'), "application/octet-stream");
        });
        m_server.Post("/over", [](const httplib::Request &, httplib::Response &res) {
            // Announces limit + 1 bytes in Content-Length, then streams 64 KiB chunks, each cut to
            // the length still owed.
            res.set_content_provider(size_t(VHttpComm::kMaxReplyBytes + 1), "application/octet-stream",
                                     [](size_t, size_t length, httplib::DataSink &sink) {
                static const std::string chunk(1 << 16, 'x');
                return sink.write(chunk.data(), std::min(chunk.size(), length));
            });
        });
        // A fixed amount, eight times the limit, with no length given.
        m_server.Post("/unannounced", [](const httplib::Request &, httplib::Response &res) {
            // Chunked with no length: 64 KiB pieces until the offset reaches eight times the
            // limit, then done.
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink &sink) {
                static const std::string chunk(1 << 16, 'y');
                if (offset >= size_t(8 * VHttpComm::kMaxReplyBytes)) {
                    sink.done();
                    return true;
                }
                return sink.write(chunk.data(), chunk.size());
            });
        });
        // Whatever the test put in m_gzipBody, as a gzip-compressed reply.
        m_server.Post("/gzip", [this](const httplib::Request &, httplib::Response &res) {
            // The header is set by hand, so the body must already be gzip; the test supplies
            // compressed bytes.
            res.set_header("Content-Encoding", "gzip");
            res.set_content(m_gzipBody, "application/octet-stream");
        });
        // The pieces in m_pieces, compressed as they are, each sent after a pause.
        m_server.Post("/pieces", [this](const httplib::Request &, httplib::Response &res) {
            // Content-Length is the sum of the pieces. Each piece follows a 200 ms pause, so the
            // client tends to receive them in separate reads; a failed write stops the stream.
            size_t length = 0;
            for (const std::string &piece : m_pieces)
                length += piece.size();
            res.set_header("Content-Encoding", m_encoding);
            res.set_content_provider(length, "application/octet-stream",
                                     [this](size_t, size_t, httplib::DataSink &sink) {
                for (const std::string &piece : m_pieces) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    if (!sink.write(piece.data(), piece.size()))
                        return false;
                }
                return true;
            });
        });
        // Hostile heads: one 8 MB field, 200,000 lines; and 200,000 lines of distinct names followed
        // by a body that trickles on until the client goes.
        m_server.Post("/hugeField", [](const httplib::Request &, httplib::Response &res) {
            // A single header value of 8 MiB.
            res.set_header("X-Field", std::string(8 * 1024 * 1024, 'h'));
        });
        m_server.Post("/manyLines", [](const httplib::Request &, httplib::Response &res) {
            // Each call adds another X-Line header, giving 200,000 header lines.
            for (int i = 0; i < 200000; ++i)
                res.set_header("X-Line", std::to_string(i));
        });
        m_server.Post("/manyNames", [](const httplib::Request &, httplib::Response &res) {
            for (int i = 0; i < 200000; ++i)
                res.set_header("X-Line-" + std::to_string(i), "1");
            // Never calls done: one byte every 10 ms until a write fails, which happens once the
            // client has gone.
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink &sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return sink.write("x", 1);
            });
        });
        // One request per connection, so stopping never waits for an idle keep-alive.
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~LoopbackServer()
    {
        // stop() releases the listening thread, which join then waits for.
        m_server.stop();
        m_thread.join();
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path));
    }
    // Public so a case can set the reply material before a request and read what arrived
    // afterwards.
    std::string m_lastBody;
    std::string m_lastQuery;
    std::string m_gzipBody;
    std::vector<std::string> m_pieces;
    std::string m_encoding;

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// Accepts connections in the kernel's backlog and never answers.
class SilentServer
{
public:
    SilentServer()
    {
        // Port 0 on loopback lets the kernel choose; getsockname reads the chosen port back. The
        // kernel completes connections into the backlog of 8, so a client connects but never gets
        // a reply, which tests the time-out rather than a refusal.
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
        ::listen(m_fd, 8);
        socklen_t len = sizeof(addr);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    // Closing frees the port, which RefusingServerFailsQuickly relies on to get a port nobody
    // listens on.
    ~SilentServer() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

class VHttpCommTest : public ::testing::Test
{
protected:
    // Answers come well within the default; only the silent server waits for the time-out.
    void SetUp() override { useTimeout("10000"); }
    void useTimeout(const QByteArray &ms)
    {
        // The time-out is written as a JSON string value, and reloading makes the next call use
        // it.
        m_dir.write(QStringLiteral("config/ambrel.json"), "{\"HttpTimeoutMs\":\"" + ms + "\"}");
        QuadrelConfig::getInstance()->reload();
    }
    // The log from here to the end of the case.
    static QStringList &capture()
    {
        // The list is static so the capture-free lambda can serve as a plain handler function. It
        // is cleared on each call, and the handler stays until TearDown removes it.
        static QStringList lines;
        lines.clear();
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { lines << m; });
        return lines;
    }
    void TearDown() override
    {
        qInstallMessageHandler(nullptr);
        VHttpComm::setEnding(false);
        // Deleting the singleton makes the next getInstance build a new client that reads the
        // reloaded config.
        delete VHttpComm::getInstance();
        QuadrelConfig::getInstance()->reload();
    }
    TempWorkDir m_dir;
};

} // namespace

TEST_F(VHttpCommTest, SuccessReturnsBodyAndClearsFlag)
{
    LoopbackServer server;
    bool error = true;
    // The query is sent percent-encoded and decoded by the server.
    const QByteArray body = VHttpComm::getInstance()->postAndGetSync(
        QUrl(server.url("/ok") + QStringLiteral("?a=b%20c")), "payload", error);
    EXPECT_FALSE(error);
    EXPECT_EQ(body, QByteArray("{\"code\":1}"));
    EXPECT_EQ(server.m_lastBody, "payload");
    EXPECT_EQ(server.m_lastQuery, "b c");
}

TEST_F(VHttpCommTest, RepliesOverTheLimitAreRefusedAndLogged)
{
    QStringList &lines = capture();
    // 16 MiB and more: a sanitized build on a busy machine takes its time over them.
    useTimeout("120000");
    LoopbackServer server;
    bool error = true;
    EXPECT_EQ(VHttpComm::getInstance()->postAndGetSync(QUrl(server.url("/limit")), {}, error).size(),
              VHttpComm::kMaxReplyBytes);
    EXPECT_FALSE(error);
    // Refused by its announced length, and as it arrives. What the client holds stays near the
    // limit however much the server has to send, and whatever either side's speed.
    for (const char *path : {"/over", "/unannounced"}) {
        // The peak counter is reset so VmHWM measures only this call. The bound is 4 × 16777216 /
        // 1024 = 65536 kB above the starting resident size.
        ASSERT_TRUE(resetPeakResident());
        const qint64 startKb = statusKb("VmRSS:");
        error = false;
        EXPECT_TRUE(VHttpComm::getInstance()->postAndGetSync(QUrl(server.url(path)), {}, error).isEmpty()) << path;
        [[maybe_unused]] const qint64 peakKb = statusKb("VmHWM:");
        EXPECT_TRUE(error) << path;
        // Exactly one failure line per path, with the limit written in bytes.
        EXPECT_EQ(lines.filter(QStringLiteral("failed: \"reply larger than 16777216 bytes\"")).size(), 1)
            << path << " " << lines.join('|').toStdString();
        ASSERT_GT(startKb, 0);
#ifndef __SANITIZE_ADDRESS__
        // AddressSanitizer holds freed memory in its quarantine (the server's, in this process,
        // too), so there the peak says nothing about what is kept.
        EXPECT_LT(peakKb - startKb, 4 * VHttpComm::kMaxReplyBytes / 1024)
            << path << " peak " << peakKb << " kB from " << startKb << " kB";
#endif
        // Cleared so the next path counts only its own line.
        lines.clear();
    }
}

// The cap counts what a compressed reply inflates to, and bounds the memory inflating takes: a
// quarter-megabyte reply that would inflate to 256 MiB is stopped at the cap, not inflated whole.
TEST_F(VHttpCommTest, CompressedRepliesAreCappedAfterInflating)
{
    QStringList &lines = capture();
    LoopbackServer server;
    // Inflates to exactly kMaxReplyBytes zero bytes, which is accepted.
    server.m_gzipBody = gzipOfZeros(VHttpComm::kMaxReplyBytes);
    bool error = true;
    const QByteArray limit = VHttpComm::getInstance()->postAndGetSync(QUrl(server.url("/gzip")), {}, error);
    EXPECT_FALSE(error);
    EXPECT_EQ(limit, QByteArray(int(VHttpComm::kMaxReplyBytes), '\0'));

    // 256 MiB of zeros; the peak must stay under 128 × 1024 kB, half of what a full inflation
    // would need.
    server.m_gzipBody = gzipOfZeros(256 * 1024 * 1024);
    ASSERT_TRUE(resetPeakResident());
    const qint64 startKb = statusKb("VmRSS:");
    error = false;
    EXPECT_TRUE(VHttpComm::getInstance()->postAndGetSync(QUrl(server.url("/gzip")), {}, error).isEmpty());
    const qint64 peakKb = statusKb("VmHWM:");
    EXPECT_TRUE(error);
    EXPECT_EQ(lines.filter(QStringLiteral("failed: \"reply larger than 16777216 bytes\"")).size(), 1)
        << lines.join('|').toStdString();
    ASSERT_GT(startKb, 0);
    EXPECT_LT(peakKb - startKb, 128 * 1024) << "peak " << peakKb << " kB from " << startKb << " kB";
}

// A compressed body is taken whole or refused, however its pieces arrive: each row is fed to the
// body a piece at a time, and sent by the server a piece at a time.
TEST_F(VHttpCommTest, CompressedRepliesAreReadWholeOrRefused)
{
    QStringList &lines = capture();
    // Standard zlib window-bit choices: MAX_WBITS + 16 gives a gzip wrapper, -MAX_WBITS raw
    // deflate, and MAX_WBITS a zlib wrapper.
    const int gzip = MAX_WBITS + 16;
    const std::string first = compressed("first member, ", gzip);
    const std::string second = compressed("second member", gzip);
    const std::string cut = compressed("cut before its trailer", gzip);
    const std::string bare = compressed("bare deflate", -MAX_WBITS);
    const std::string wrapped = compressed("zlib", MAX_WBITS);
    // Each half fits on its own, but together the two members inflate to one byte over the limit.
    const std::string half = gzipOfZeros(VHttpComm::kMaxReplyBytes / 2);
    const std::string halfAndOne = gzipOfZeros(VHttpComm::kMaxReplyBytes / 2 + 1);
    // An empty failure means the body must be accepted. The rows cover split members, a missing
    // trailer, zero padding with and without data after it, a lone first byte, trailing bytes, and
    // a sum over the limit.
    const struct
    {
        const char *name;
        const char *encoding;
        std::vector<std::string> pieces;
        QByteArray body;
        QString failure;
    } rows[] = {
        {"gzip of two members", "gzip", {first + second.substr(0, 4), second.substr(4)},
         "first member, second member", {}},
        {"gzip cut before its trailer", "gzip", {cut.substr(0, cut.size() - 8)}, {},
         "compressed reply could not be inflated"},
        {"gzip padded with zeros", "gzip", {first + std::string(3, '\0'), std::string(2, '\0')}, "first member, ", {}},
        {"gzip with a member after its padding", "gzip", {first + std::string(2, '\0') + second}, {},
         "compressed reply could not be inflated"},
        {"bare deflate, first byte alone", "deflate", {bare.substr(0, 1), bare.substr(1)}, "bare deflate", {}},
        {"zlib with bytes after its end", "deflate", {wrapped + "more"}, {}, "compressed reply could not be inflated"},
        {"members over the limit together", "gzip", {half, halfAndOne}, {}, "reply larger than 16777216 bytes"},
    };
    LoopbackServer server;
    for (const auto &row : rows) {
        // A fresh body per row, fed piece by piece and then ended, must give the same body and
        // failure as the network path below.
        VReplyBody body(VHttpComm::kMaxReplyBytes, true);
        for (const std::string &piece : row.pieces)
            body.take(QByteArray::fromStdString(piece));
        body.end();
        EXPECT_EQ(body.body(), row.body) << row.name;
        EXPECT_EQ(body.failure().toStdString(), row.failure.toStdString()) << row.name;

        // The server sends the same pieces under the row's encoding, each after its pause.
        server.m_pieces = row.pieces;
        server.m_encoding = row.encoding;
        lines.clear();
        // The flag starts opposite to the expected result, so the call must set it either way.
        bool error = row.failure.isEmpty();
        EXPECT_EQ(VHttpComm::getInstance()->postAndGetSync(QUrl(server.url("/pieces")), {}, error), row.body)
            << row.name;
        EXPECT_EQ(error, !row.failure.isEmpty()) << row.name;
        if (!row.failure.isEmpty()) {
            EXPECT_EQ(lines.filter(QStringLiteral("failed: \"%1\"").arg(row.failure)).size(), 1)
                << row.name << " " << lines.join('|').toStdString();
        }
    }
}

// How a reply is framed, read from its raw bytes; the connection closed after them or not.
TEST_F(VHttpCommTest, RepliesAreFramedAsHttpSays)
{
    const QString malformed = QStringLiteral("malformed reply");
    // Each row gives raw reply bytes and says whether the connection closes after them. A 100
    // reply is skipped, bytes after Content-Length are ignored, HTTP/1.0 reads until close, 204
    // ignores its length, and chunk extensions and trailers are accepted. Conflicting lengths,
    // unknown transfer codings, negative chunks, 101, status codes below 100, and non-HTTP bytes
    // are malformed.
    const struct
    {
        QByteArray reply;
        bool closed;
        int status;
        QByteArray body;
        QString failure;
    } rows[] = {
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokMORE", false, 200, "ok", {}},
        {"HTTP/1.0 200 OK\r\n\r\nuntil closed", true, 200, "until closed", {}},
        {"HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n", false, 204, "", {}},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;x=1\r\nab\r\n1\r\nc\r\n0\r\nT: 1\r\n\r\n", false, 200,
         "abc", {}},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab", true, 200, "", "connection closed before the reply ended"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false, 200, "", malformed},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", false, 200, "", malformed},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\n", false, 200, "", malformed},
        {"HTTP/1.1 101 Switching Protocols\r\n\r\n", false, 101, "", malformed},
        {"HTTP/1.1 099 Early\r\n\r\n", false, 0, "", malformed},
        {"SSH-2.0-server\r\n", false, 0, "", malformed},
    };
    for (const auto &row : rows) {
        VHttpReplyParser reply(VHttpComm::kMaxReplyBytes);
        reply.take(row.reply.constData(), row.reply.size());
        if (row.closed)
            reply.close();
        // Every row must end, including the failing ones; the status is 0 where no valid status
        // line was read.
        EXPECT_TRUE(reply.ended()) << row.reply.toStdString();
        EXPECT_EQ(reply.status(), row.status) << row.reply.toStdString();
        EXPECT_EQ(reply.body(), row.body) << row.reply.toStdString();
        EXPECT_EQ(reply.failure().toStdString(), row.failure.toStdString()) << row.reply.toStdString();
    }
}

TEST_F(VHttpCommTest, ServerErrorReturnsBodyWithFlag)
{
    LoopbackServer server;
    bool error = false;
    // A 500 reply still returns its body, with the flag set.
    const QByteArray body = VHttpComm::getInstance()->postAndGetSync(QUrl(server.url("/fail")), {}, error);
    EXPECT_TRUE(error);
    EXPECT_EQ(body, QByteArray("server broke"));
}

TEST_F(VHttpCommTest, SilentServerGivesUpAfterTimeOut)
{
    // With a 400 ms time-out the call must end between 350 ms and 3 s.
    useTimeout("400");
    SilentServer server;
    bool error = false;
    QElapsedTimer clock;
    clock.start();
    const QByteArray body = VHttpComm::getInstance()->postAndGetSync(
        QUrl(QStringLiteral("http://127.0.0.1:%1/sdkinit").arg(server.port())), {}, error);
    const qint64 elapsed = clock.elapsed();
    EXPECT_TRUE(error);
    EXPECT_TRUE(body.isEmpty());
    EXPECT_GE(elapsed, 350);
    EXPECT_LT(elapsed, 3000);
    // Asked asynchronously, the worker keeps the time-out itself.
    QString why;
    // The asynchronous call carries its own 400 ms time-out; the fail callback receives the reason
    // text.
    VHttpComm::getInstance()
        ->get(QUrl(QStringLiteral("http://127.0.0.1:%1/image.png").arg(server.port())), 400)
        .fail([&why](const vErrorInfo &error) {
            why = error.text;
            return QByteArray();
        });
    EXPECT_TRUE(waitUntil([&why] { return !why.isEmpty(); }, 20000));
    EXPECT_EQ(why, QStringLiteral("no answer within 400 ms"));
}

// The program ending gives up a call in progress at once, and fails the next before it starts.
TEST_F(VHttpCommTest, EndingGivesUpTheWaitAtOnce)
{
    QStringList &lines = capture();
    useTimeout("100000");
    SilentServer server;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/sdkinit").arg(server.port()));
    // After 300 ms, ending is set from another thread. The first call is waiting by then and gives
    // up; the second fails before it starts. Both finish far inside the 100 s time-out, and no
    // line is logged.
    std::thread signal([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        VHttpComm::setEnding(true);
    });
    QElapsedTimer clock;
    clock.start();
    for (int call = 0; call < 2; ++call) {
        bool error = false;
        EXPECT_TRUE(VHttpComm::getInstance()->postAndGetSync(url, {}, error).isEmpty());
        EXPECT_TRUE(error);
    }
    EXPECT_LT(clock.elapsed(), 50000);
    signal.join();
    EXPECT_TRUE(lines.isEmpty()) << lines.join('|').toStdString();
}

// A hostile head fails at its bound, well within the time-out, and the next address is asked and
// answered.
TEST_F(VHttpCommTest, HostileHeadersFailAtTheirBoundAndDoNotHoldUpTheNextRequest)
{
    QStringList &lines = capture();
    LoopbackServer server;
    // The two header bounds: 65536 bytes in total and 100 lines.
    const std::pair<const char *, const char *> rows[] = {{"/hugeField", "reply header larger than 65536 bytes"},
                                                          {"/manyLines", "reply header of more than 100 lines"}};
    for (const auto &[path, failure] : rows) {
        // A 60 s time-out, so the failure must come from the bound; then a 1 s time-out for the
        // next request.
        useTimeout("60000");
        bool error = false;
        EXPECT_TRUE(VHttpComm::getInstance()->postAndGetSync(QUrl(server.url(path)), {}, error).isEmpty()) << path;
        EXPECT_TRUE(error) << path;
        EXPECT_EQ(lines.filter(QStringLiteral("failed: \"%1\"").arg(failure)).size(), 1) << lines.join('|').toStdString();
        useTimeout("1000");
        // Cleared so the check proves the new request reached the server.
        server.m_lastBody.clear();
        const QByteArray body = VHttpComm::getInstance()->postAndGetSync(QUrl(server.url("/ok")), "next", error);
        EXPECT_FALSE(error) << path;
        EXPECT_EQ(body, QByteArray("{\"code\":1}")) << path;
        EXPECT_EQ(server.m_lastBody, "next") << path;
    }
}

// Nothing a reply sends outlives its bounds: the client ends at once while the server still sends.
TEST_F(VHttpCommTest, EndsWhileAHostileReplyIsStillArriving)
{
    useTimeout("60000");
    LoopbackServer server;
    bool error = false;
    // The header bound fails this call while the server keeps sending its body.
    EXPECT_TRUE(VHttpComm::getInstance()->postAndGetSync(QUrl(server.url("/manyNames")), {}, error).isEmpty());
    EXPECT_TRUE(error);
    std::atomic<bool> ended{false};
    // Deleting the client on another thread must finish within 30 s even though the hostile reply
    // is still arriving.
    std::thread end([&ended] {
        delete VHttpComm::getInstance();
        ended = true;
    });
    const bool inTime = waitUntil([&ended] { return ended.load(); }, 30000);
    // The thread must be joined or detached before it is destroyed; it is detached if it hangs, so
    // the case still ends.
    inTime ? end.join() : end.detach();
    EXPECT_TRUE(inTime);
}

TEST_F(VHttpCommTest, RefusingServerFailsQuickly)
{
    int port = 0;
    {
        // The probe's port is closed again when it leaves scope, so connecting to it is refused
        // and must fail within 3 s.
        SilentServer probe; // a free port, closed again
        port = probe.port();
    }
    bool error = false;
    QElapsedTimer clock;
    clock.start();
    const QByteArray body = VHttpComm::getInstance()->postAndGetSync(
        QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), {}, error);
    EXPECT_TRUE(error);
    EXPECT_TRUE(body.isEmpty());
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(VHttpCommTest, CallerEventLoopDoesNotRunWhileWaiting)
{
    LoopbackServer server;
    bool fired = false;
    // Queued before the call; the synchronous wait must not run the caller's event loop, so the
    // timer only fires during the later waitUntil.
    QTimer::singleShot(0, [&fired] { fired = true; });
    bool error = true;
    VHttpComm::getInstance()->postAndGetSync(QUrl(server.url("/ok")), {}, error);
    EXPECT_FALSE(error);
    EXPECT_FALSE(fired);
    EXPECT_TRUE(waitUntil([&fired] { return fired; }));
}

TEST_F(VHttpCommTest, InvalidUrlSetsFlag)
{
    bool error = false;
    // An empty URL fails at once with the flag set.
    EXPECT_TRUE(VHttpComm::getInstance()->postAndGetSync(QUrl(QStringLiteral("")), {}, error).isEmpty());
    EXPECT_TRUE(error);
}

TEST_F(VHttpCommTest, HasInitFollowsTheInstance)
{
    // hasInit reports whether the singleton exists: false after delete, true again after
    // getInstance.
    delete VHttpComm::getInstance();
    EXPECT_FALSE(VHttpComm::hasInit());
    VHttpComm::getInstance();
    EXPECT_TRUE(VHttpComm::hasInit());
}
