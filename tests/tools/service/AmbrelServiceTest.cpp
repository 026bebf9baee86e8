/*
 * Runs the ambrel-service program as a child process and checks it from outside: its sdkinit HTTP
 * answer, the pages it serves, the /control path, and the WebSocket path that carries protobuf
 * Envelope requests, replies and broadcasts. RawClient speaks the envelope by hand over a
 * QWebSocket and keeps every parsed Envelope in arrival order, so a test can look up a response by
 * seq or filter the broadcasts. The fixture starts the service for each test, optionally with a
 * JSON script, and reaches its HTTP port through fresh httplib clients; most checks also read the
 * service's JSON log lines. A second group copies the shipped run, build and test scripts into the
 * temporary folder, with small shell scripts as the client and cmake, and checks locking, signal
 * passing and what is left running; endRun and the cleanup loops kill such leftovers before any
 * assertion can end the test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>

#include <httplib.h>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "ServiceProcess.h"
#include "TestSupport.h"
#include "VProtoBufMessage.h"

#include "pelorin_wire.pb.h"

namespace {

using pelorin_wire::Envelope;

QByteArray bytesOf(const std::string &s)
{
    // Copies with the explicit length, so the zero bytes that serialized protobuf data can hold
    // are kept rather than ending the copy at the first one.
    return QByteArray(s.data(), int(s.size()));
}

QByteArray requestBytes(quint64 seq, const QString &type, const QByteArray &body)
{
    // Builds the wire form of a client request: an Envelope of kind REQUEST carrying seq, the
    // message type name and an already serialized body. Tests also call it directly to send a type
    // the service does not know or a body that does not parse.
    Envelope e;
    e.set_kind(Envelope::REQUEST);
    e.set_seq(seq);
    e.set_type(type.toStdString());
    // The size is given explicitly so a binary body, zero bytes included, goes out whole.
    e.set_body(body.constData(), size_t(body.size()));
    return bytesOf(e.SerializeAsString());
}

QJsonObject object(const char *json)
{
    // A literal that does not parse, or parses to an array, yields an empty object, so a
    // comparison against it fails instead of crashing.
    return QJsonDocument::fromJson(json).object();
}

QByteArray shippedFile(const char *relative)
{
    // Reads from the source tree, so tests exercise the very scripts and configuration that ship;
    // a missing or unreadable file gives an empty array, which then surfaces as a failed
    // expectation further on.
    QFile file(QStringLiteral(AMBREL_SOURCE_DIR "/") + QLatin1String(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A bare WebSocket client that speaks the envelope by hand.
class RawClient
{
public:
    explicit RawClient(const QString &url)
    {
        // Binary frames that do not parse as an Envelope are dropped here; everything in received
        // is a valid envelope. The handler is connected before open() so nothing arriving right
        // after the handshake is missed.
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray &bytes) {
            Envelope e;
            if (e.ParseFromArray(bytes.constData(), bytes.size()))
                received.append(e);
        });
        // Opening is asynchronous; connected() is the only way a test learns whether the handshake
        // succeeded.
        socket.open(QUrl(url));
    }
    bool connected()
    {
        // Tests assert on this before sending, since a message sent on a socket that is not yet
        // connected is not delivered.
        return waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    void send(const QByteArray &bytes)
    {
        socket.sendBinaryMessage(bytes);
        // Pushes the frame out now instead of waiting for the next turn of the event loop.
        socket.flush();
    }
    void request(quint64 seq, const VProtoBufMessage &message)
    {
        // The type name travels in the envelope, which is how the service picks a scripted reply
        // by method, such as PrankCmd.addPrank.
        send(requestBytes(seq, message.typeName(), message.serialize()));
    }
    // The response of seq, once it has arrived.
    const Envelope *response(quint64 seq, int timeoutMs = 5000)
    {
        // Scans all received envelopes on every check, so a response that arrived before the call
        // is found at once. Returns nullptr after timeoutMs when none came; the pointer refers to
        // an element of received.
        const Envelope *found = nullptr;
        waitUntil([&] {
            // found is overwritten on each match, so if a seq were answered twice the last answer
            // wins.
            for (const Envelope &e : received)
                if (e.kind() == Envelope::RESPONSE && e.seq() == seq)
                    found = &e;
            return found != nullptr;
        }, timeoutMs);
        return found;
    }
    QList<Envelope> broadcasts() const
    {
        // Recomputed from received on every call; tests poll its size inside waitUntil to wait for
        // a broadcast.
        QList<Envelope> list;
        for (const Envelope &e : received)
            if (e.kind() == Envelope::BROADCAST)
                list.append(e);
        return list;
    }

    QWebSocket socket;
    // Appended to from the socket's signal, which only fires while this thread processes events,
    // as the waits do.
    QList<Envelope> received;
};

VProtoMsgPtr addPrank()
{
    // The request most tests send. prankContent holds non-ASCII text and quotes, and giftNum is
    // zero, so the decoded log line shows both escaping and a default-valued field still listed
    // (see the expected fields of seq 5).
    VProtoMsgPtr m(new VProtoBufMessage);
    m->make(QStringLiteral("PrankCmd.proto"), QStringLiteral("PrankCmd.addPrank"));
    m->setString(QStringLiteral("prankContent"), QStringLiteral("整蛊 \"one\""));
    m->setString(QStringLiteral("giftId"), QStringLiteral("g-7"));
    m->setInt32(QStringLiteral("giftNum"), 0);
    return m;
}

} // namespace

class AmbrelServiceTest : public ::testing::Test
{
protected:
    void startService(const QByteArray &script = QByteArray())
    {
        // An ASSERT here ends only this helper, not the calling test. On failure the service's
        // stderr is printed to show why it did not start; the optional script is JSON handed to
        // the service.
        ASSERT_TRUE(service.start(dir.path(), script)) << qPrintable(service.process().readAllStandardError());
    }
    httplib::Result get(const std::string &target)
    {
        // A fresh client per call on loopback with a 5 s read timeout; a refused or timed-out
        // request gives a Result that converts to false, which tests assert on.
        httplib::Client client("127.0.0.1", service.httpPort());
        client.set_read_timeout(5, 0);
        return client.Get(target.c_str());
    }
    // As the service's own pages send it.
    httplib::Result postControl(const std::string &body)
    {
        // The Origin names loopback with the service's own HTTP port, the only origin the control
        // path accepts, as the refusal test shows.
        return postControl(body, {{"Origin", "http://127.0.0.1:" + std::to_string(service.httpPort())}});
    }
    httplib::Result postControl(const std::string &body, const httplib::Headers &headers,
                                const char *type = "application/json")
    {
        // The overload lets a test choose headers and content type, such as a text/plain body that
        // a browser sends cross-site without a preflight.
        httplib::Client client("127.0.0.1", service.httpPort());
        client.set_read_timeout(5, 0);
        return client.Post("/control", headers, body, type);
    }
    // The status logged for an HTTP path, or 0 when it was not logged.
    int loggedStatus(const QString &path)
    {
        // The line must match both the http event and the exact path as sent, so lines of other
        // paths logged meanwhile are passed over.
        return service.waitForLog([&](const QJsonObject &l) {
            return l.value("event") == "http" && l.value("path") == path;
        }).value("status").toInt();
    }
    httplib::Result postSdkinit(const std::string &target, int readTimeoutMs = 5000)
    {
        httplib::Client client("127.0.0.1", service.httpPort());
        // The timeout goes in as zero seconds and microseconds, so sub-second waits work: 300 ms
        // becomes (0, 300000).
        client.set_read_timeout(0, readTimeoutMs * 1000);
        return client.Post(target.c_str(), "", "application/octet-stream");
    }
    // seq 1: PrankCmd.addPrank (the scripted one), seq 2: PrankCmd.deletePrank (default reply).
    static void sendScriptedThenDefault(RawClient &client)
    {
        // seq 1 is addPrank, the method the scripts in the calling tests set up; seq 2 has no
        // script entry and gets the default reply.
        client.request(1, *addPrank());
        VProtoBufMessage other;
        // make fails for a proto or message the service does not compile in; the ASSERT ends only
        // this helper.
        ASSERT_TRUE(other.make("PrankCmd.proto", "PrankCmd.deletePrank"));
        client.request(2, other);
    }
    QJsonObject requestLine(quint64 seq)
    {
        return service.waitForLog([seq](const QJsonObject &l) {
            // seq is compared as an int, which holds for the small seqs the tests use.
            return l.value("event").toString() == "request" && l.value("seq").toInt() == int(seq);
        });
    }

    // A clone of the tree's run script, its configuration naming these ports, and a client of
    // its own (a shell script) in place of ambrel; its folder.
    QString writeRunClone(int http, int ws, const QByteArray &client)
    {
        const QString clone = dir.filePath("clone");
        // Both URLs name the given ports, so the run's service must bind exactly those; a port
        // already taken makes the run stop.
        writeRunConfig("clone/config/ambrel.json", http, ws);
        dir.write("clone/config/ambrel-service.json", "{}");
        dir.write("clone/res/dataTable/version.json", "{}");
        dir.write("clone/scripts/run-client.sh", shippedFile("scripts/run-client.sh"));
        dir.write("clone/scripts/pass-signals.sh", shippedFile("scripts/pass-signals.sh"));
        dir.write("clone/scripts/run-lock.sh", shippedFile("scripts/run-lock.sh"));
        // Written as bin/ambrel, and startRun puts the clone's bin first on PATH, so the run
        // script starts this script as its client.
        writeExecutable("clone/bin/ambrel", client);
        return clone;
    }
    // A clone of the tree's run.sh and build script with nothing to install, a configured build/
    // and a cmake of its own (a shell script, first on PATH); its folder.
    QString writeBuildClone(const QByteArray &cmake)
    {
        // Each script is made executable because the scripts start one another directly, not
        // through bash.
        for (const char *script : {"run.sh", "test.sh", "scripts/build.sh", "scripts/run-lock.sh", "scripts/pass-signals.sh"})
            writeExecutable(QStringLiteral("clone/") + script, shippedFile(script));
        // An install step that does nothing, so the build scripts skip dependency setup entirely.
        writeExecutable("clone/scripts/install-deps.sh", "#!/bin/sh\n");
        dir.write("clone/build/build.ninja", "");
        // First on PATH through startRun or the test's own PATH, so every cmake call of the
        // scripts reaches this script and the test controls how long a build takes.
        writeExecutable("clone/bin/cmake", cmake);
        return dir.filePath("clone");
    }
    void writeRunConfig(const QString &relative, int http, int ws)
    {
        // sdkinit and PelorinServer are the two keys whose ports the run uses: HTTP for sdkinit,
        // WebSocket for the client connection.
        dir.write(relative, QStringLiteral(R"({"sdkinit": "http://127.0.0.1:%1/sdkinit",
            "PelorinServer": "ws://127.0.0.1:%2/pelorin"})").arg(http).arg(ws).toUtf8());
    }
    void writeExecutable(const QString &relative, const QByteArray &content)
    {
        dir.write(relative, content);
        // Owner read, write and execute only; without the execute bit a script started directly by
        // another would fail.
        QFile::setPermissions(dir.filePath(relative), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    static void startRun(QProcess &run, const QString &clone, const QString &script = "scripts/run-client.sh")
    {
        // PATH order is the clone's bin (fake client and cmake), then the built programs in
        // binDir(), then the system's.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", clone + "/bin:" + binDir() + ":" + env.value("PATH"));
        // DISPLAY is forced to :0 whatever the environment the tests run in, so every run sees the
        // same display setting.
        env.insert("DISPLAY", ":0");
        run.setProcessEnvironment(env);
        // Started through bash, so scripts copied with dir.write and no execute bit, such as
        // run-client.sh, still run.
        run.start("bash", {clone + "/" + script});
    }
    // Two free loopback ports.
    static QPair<int, int> freePorts()
    {
        // Both servers listen at the same time so the two ports differ. They close when the
        // function returns, so the ports are free only at that moment; {0, 0} signals failure and
        // callers check the first one.
        QTcpServer a;
        QTcpServer b;
        if (!a.listen(QHostAddress::LocalHost) || !b.listen(QHostAddress::LocalHost))
            return {0, 0};
        return {a.serverPort(), b.serverPort()};
    }
    // A client that keeps running until a termination signal, which it notes.
    static constexpr const char *kLastingClient =
        "#!/bin/sh\necho $$ >client.pid\ntrap 'echo TERM >client-ended; exit 0' TERM\n"
        "touch client-started\nwhile :; do sleep 0.1; done\n";
    // A run with a lasting client on two free ports, once its client has started; empty (and the
    // test failed) when it did not start.
    QString startLastingRun(QProcess &run)
    {
        // The client script writes client.pid, client-started and client-ended in its working
        // folder, which the checks below find under the clone's run/.
        const auto ports = freePorts();
        if (ports.first <= 0) {
            ADD_FAILURE() << "no free ports";
            return QString();
        }
        const QString clone = writeRunClone(ports.first, ports.second, kLastingClient);
        startRun(run, clone);
        // Up to 30 s for the run script to start its service and then the client.
        if (!waitUntil([&] { return QFile::exists(clone + "/run/client-started"); }, 30000)) {
            ADD_FAILURE() << "the client did not start: " << qPrintable(run.readAllStandardError());
            // A run that started partly is still ended before returning, so a failed start leaves
            // nothing running for later tests.
            endRun(run, clone);
            return QString();
        }
        return clone;
    }
    // Ends what a run left running (its client, and so the run), whatever the test saw.
    static void endRun(QProcess &run, const QString &clone)
    {
        // Only the client gets SIGKILL, which its trap cannot catch, so no client-ended note is
        // written by this cleanup; the run script then ends as its client has.
        QFile pid(clone + "/run/client.pid");
        if (run.state() != QProcess::NotRunning && pid.open(QIODevice::ReadOnly))
            ::kill(pid_t(pid.readAll().trimmed().toLongLong()), SIGKILL);
        // 20 s for the script to wind down on its own, then a kill and 5 s more to reap it.
        if (!run.waitForFinished(20000))
            run.kill();
        run.waitForFinished(5000);
        // Whatever else still runs in the clone's run/ (an earlier run's service, say) goes too.
        const QString runDir = QFileInfo(clone + "/run").canonicalFilePath();
        // Any process whose working folder is the canonical run/ is a leftover of this clone.
        // Canonical paths make a symlinked temporary folder compare equal.
        for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
            // runDir is checked non-empty because a process whose cwd cannot be read also gives an
            // empty target, and would otherwise match a missing run/.
            if (pid.toLongLong() > 0 && !runDir.isEmpty() && QFileInfo("/proc/" + pid + "/cwd").symLinkTarget() == runDir)
                ::kill(pid_t(pid.toLongLong()), SIGKILL);
        }
    }

    TempWorkDir dir;
    ServiceProcess service;
};

// --- sdkinit ---

TEST_F(AmbrelServiceTest, SdkinitAnswersWithASessionAndLogsTheQueryItemsInOrder)
{
    startService();
    // deviceId is sent percent-encoded (aa%3Abb) and must be logged decoded as aa:bb.
    const auto res = postSdkinit("/sdkinit?appId=PC005&bigVersion=1.0.0&version=1.0.0.7"
                                 "&deviceId=aa%3Abb&deviceType=4&product=pc_voice");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
    // The default answer when no script is given: code 1, ok and a fixed session id.
    EXPECT_EQ(reply, object(R"({"code":1,"msg":"ok","data":{"sessionId":"ambrel-service-session"}})"));

    const QList<QJsonObject> lines = service.log("sdkinit");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value("method").toString(), "POST");
    EXPECT_EQ(lines[0].value("path").toString(), "/sdkinit");
    // The query is logged as an array of pairs rather than an object, so the order sent is kept
    // and checked item by item.
    const QJsonArray expected = QJsonDocument::fromJson(
        R"([["appId","PC005"],["bigVersion","1.0.0"],["version","1.0.0.7"],["deviceId","aa:bb"],)"
        R"(["deviceType","4"],["product","pc_voice"]])").array();
    EXPECT_EQ(lines[0].value("query").toArray(), expected);
}

TEST_F(AmbrelServiceTest, SdkinitRefusesFailsAndDelaysAsScripted)
{
    // A scripted sdkinit reply replaces the answer body whole, non-ASCII msg and extra data fields
    // included.
    startService(R"({"sdkinit":{"code":7,"msg":"账号异常","data":{"sessionId":"s-9","userId":"u-1"}}})");
    auto res = postSdkinit("/sdkinit?appId=PC005");
    ASSERT_TRUE(res);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object(),
              object(R"({"code":7,"msg":"账号异常","data":{"sessionId":"s-9","userId":"u-1"}})"));

    // setSdkinit changes the answer while the service runs; the next request gets HTTP 500.
    ASSERT_EQ(service.control(object(R"({"cmd":"setSdkinit","sdkinit":{"status":500}})")).value("ok"), true);
    res = postSdkinit("/sdkinit?appId=PC005");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);

    // An answer held back longer than the client waits never reaches it.
    ASSERT_EQ(service.control(object(R"({"cmd":"setSdkinit","sdkinit":{"delayMs":3000}})")).value("ok"), true);
    // 300 ms of waiting against a 3000 ms delay, so the client gives up and the Result is false.
    res = postSdkinit("/sdkinit?appId=PC005", 300);
    EXPECT_FALSE(res);
    // Three lines right after the timeout, including the request not yet answered, so a request is
    // logged when it arrives rather than when it is answered.
    EXPECT_EQ(service.log("sdkinit").size(), 3);
}

TEST_F(AmbrelServiceTest, OtherHttpPathsAreNotFound)
{
    startService();
    // The logged path is /other without its query string, and the answer is 404.
    const auto res = postSdkinit("/other?x=1");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    ASSERT_EQ(service.log("http").size(), 1);
    EXPECT_EQ(service.log("http")[0].value("path").toString(), "/other");
}

// --- pages ---

TEST_F(AmbrelServiceTest, ConfiguredPagesAndTheirAssetsAreServedAndLoggedWithTheirStatus)
{
    // From a working folder without pages: they are kept with the service.
    startService();
    // Every page named under CefUrls in the shipped configuration must be served, so adding a page
    // there without its file fails this test.
    const QJsonObject urls = QJsonDocument::fromJson(shippedFile("config/ambrel.json")).object()
                                 .value("CefUrls").toObject();
    ASSERT_TRUE(urls.contains("virtualpartyopenlive"));
    QStringList served;
    for (const QString &key : urls.keys()) {
        const QString path = QUrl(urls.value(key).toString()).path();
        ASSERT_TRUE(path.startsWith("/pages/")) << qPrintable(path);
        const auto page = get(path.toStdString());
        ASSERT_TRUE(page) << qPrintable(path);
        EXPECT_EQ(page->status, 200) << qPrintable(path);
        EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(loggedStatus(path), 200) << qPrintable(path);
        served.append(path);

        // Every style sheet, script and picture the page names is there too.
        const QRegularExpression asset(R"re((?:src|href)="([^"]+)")re");
        // Each src or href is fetched relative to /pages/, so pages must name their assets by
        // relative path; an absolute URL there would be fetched as a missing page.
        auto it = asset.globalMatch(QString::fromStdString(page->body));
        while (it.hasNext()) {
            const QString assetPath = "/pages/" + it.next().captured(1);
            const auto res = get(assetPath.toStdString());
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 200) << qPrintable(assetPath);
            EXPECT_FALSE(res->body.empty()) << qPrintable(assetPath);
            served.append(assetPath);
        }
    }
    // tour.js must be named by at least one configured page, so it is also checked to be served.
    EXPECT_TRUE(served.contains("/pages/tour.js"));

    // A page that does not exist gets 404, and that status is logged as well.
    const auto missing = get("/pages/no-such-page.html");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(loggedStatus("/pages/no-such-page.html"), 404);
}

TEST_F(AmbrelServiceTest, PathsLeavingThePagesAreRefused)
{
    startService();
    // Qt would resolve these to the proto files, also compiled in.
    for (const std::string target : {"/pages/../proto/PrankCmd.proto", "/pages/%2e%2e/proto/PrankCmd.proto",
                                     "/pages/sub/../../proto/PrankCmd.proto", "/pages/.%2E/proto/PrankCmd.proto"}) {
        // The four spellings are plain dot-dot, both dots percent-encoded, dot-dot after a
        // subfolder, and one dot encoded in upper case; each must get 403 and a body without the
        // proto's text.
        const auto res = get(target);
        ASSERT_TRUE(res) << target;
        EXPECT_EQ(res->status, 403) << target;
        EXPECT_EQ(res->body.find("PrankCmd"), std::string::npos) << target;
    }
    // The path is logged as sent, not after resolving the dots.
    EXPECT_EQ(loggedStatus("/pages/../proto/PrankCmd.proto"), 403);
}

TEST_F(AmbrelServiceTest, OtherMethodsOnThePagesAndControlGet405NamingTheirOwnAndAreLogged)
{
    startService();
    // The second announces no body, so it has none and is answered at once.
    const struct {
        const char *method, *rest, *allow;
    } rows[] = {{"PUT", "/pages/tour.js HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "GET, HEAD"},
                {"PUT", "/pages/tour.js HTTP/1.1\r\n\r\n", "GET, HEAD"}, {"PATCH", "/pages/a HTTP/1.1\r\n\r\n", "GET, HEAD"},
                {"DELETE", "/pages/a HTTP/1.1\r\n\r\n", "GET, HEAD"}, {"OPTIONS", "/pages/a HTTP/1.1\r\n\r\n", "GET, HEAD"},
                {"GET", "/control HTTP/1.1\r\n\r\n", "POST"}};
    // One socket per row, so a row's leftover bytes cannot run into the next request.
    for (const auto &row : rows) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(service.httpPort()));
        socket.write(QByteArray(row.method) + ' ' + row.rest);
        QByteArray answer;
        // Reads until the blank line that ends the headers; the status line and Allow header are
        // all that is checked.
        waitUntil([&] { return answer.append(socket.readAll()).contains("\r\n\r\n"); });
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 405 ") && answer.contains(QByteArray("\r\nAllow: ") + row.allow + "\r\n"))
            << row.method << ' ' << answer.toStdString();
        // Each refusal must also be logged with its method and status 405.
        EXPECT_FALSE(service.waitForLog([&](const QJsonObject &l) {
            return l.value("event") == "http" && l.value("method") == row.method && l.value("status") == 405;
        }).isEmpty()) << row.method;
    }
}

TEST_F(AmbrelServiceTest, ControlPathRunsOneCommandAndPushesABroadcast)
{
    startService();
    RawClient client(service.pelorinUrl());
    ASSERT_TRUE(client.connected());
    // Waits until the service counts this connection, so the push below has a receiver.
    ASSERT_TRUE(waitUntil([&] { return service.control(object(R"({"cmd":"status"})")).value("connections") == 1; }));

    // Posted as the service's own page would post it, with the matching Origin that postControl
    // adds.
    const auto res = postControl(R"({"cmd":"push","name":"BroadcastResult.OfficialBroadcast",)"
                                 R"("fields":{"content":"页面要的广播","playCount":4}})");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // sent is how many connections the broadcast went to, here the one client.
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object(), object(R"({"ok":true,"sent":1})"));
    ASSERT_TRUE(waitUntil([&] { return client.broadcasts().size() == 1; }));
    // No id was given, so the service takes it from its table for this name; the scripted
    // broadcast test expects the same 1004.
    EXPECT_EQ(client.broadcasts()[0].broadcastid(), 1004);
    VProtoBufMessage m;
    ASSERT_TRUE(m.make("BroadcastResult.proto", "BroadcastResult.OfficialBroadcast"));
    // The body decodes as the named message, and the check compares JSON objects, so field order
    // does not matter.
    ASSERT_TRUE(m.parse(bytesOf(client.broadcasts()[0].body())));
    EXPECT_EQ(QJsonDocument::fromJson(m.ToJsonString(true).toUtf8()).object(),
              object(R"({"content":"页面要的广播","playCount":4})"));

    // A body that is not a command gets the control answer, not a broadcast.
    const auto bad = postControl("push please");
    // A body that is not JSON still gets HTTP 200, as loggedStatus shows below; the failure is
    // reported as ok false in the answer.
    ASSERT_TRUE(bad);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(bad->body)).object().value("ok"), false);
    EXPECT_EQ(service.log("control").size(), 3);
    EXPECT_EQ(loggedStatus("/control"), 200);
}

TEST_F(AmbrelServiceTest, ControlPathRefusesEveryOriginButTheServicesOwnPages)
{
    startService();
    const std::string port = std::to_string(service.httpPort());
    const std::string push = R"({"cmd":"push","name":"BroadcastResult.OfficialBroadcast"})";
    // Each row is a reason for refusal with its headers. The last sends a foreign host name in
    // both Origin and Host with the service's port, so matching the port alone is not enough: the
    // name must be a loopback one.
    const struct {
        const char *what;
        httplib::Headers headers;
    } refused[] = {
        {"no Origin", {}},
        {"another site", {{"Origin", "http://evil.example"}}},
        {"an opaque origin", {{"Origin", "null"}}},
        {"another port here", {{"Origin", "http://127.0.0.1:1"}}},
        {"a name rebound to loopback", {{"Origin", "http://evil.example:" + port}, {"Host", "evil.example:" + port}}},
    };
    // Every row gets 403 whatever its body, content type or port.
    for (const auto &r : refused) {
        // A text/plain body is what another site can send without asking first.
        const auto res = postControl(push, r.headers, "text/plain");
        // A 403 still comes back as a response, so the Result converts to true.
        ASSERT_TRUE(res) << r.what;
        EXPECT_EQ(res->status, 403) << r.what;
    }
    // A refused request runs nothing: no control line and no broadcast are logged.
    EXPECT_TRUE(service.log("control").isEmpty());
    EXPECT_TRUE(service.log("broadcast").isEmpty());

    const auto own = postControl(push, {{"Origin", "http://localhost:" + port}, {"Host", "localhost:" + port}});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200);
}

TEST_F(AmbrelServiceTest, ControlBodiesAreCappedAndLoggedCut)
{
    startService();
    const httplib::Headers own{{"Origin", "http://127.0.0.1:" + std::to_string(service.httpPort())}};
    // 64 KiB plus one byte, 65537 bytes, one past the cap on control bodies; sent with a
    // Content-Length it is refused with 413.
    const std::string over(64 * 1024 + 1, ' ');
    auto res = postControl(over, own);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    // Sent in chunks, a body announces no length.
    httplib::Client client("127.0.0.1", service.httpPort());
    // The chunked provider writes all 65537 bytes and then ends, so a body is refused for the
    // bytes it carries and not only for a length it announces.
    res = client.Post("/control", own, [&](size_t, httplib::DataSink &sink) {
        sink.write(over.data(), over.size());
        sink.done();
        return true;
    }, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    // Neither oversized body was run as a command.
    EXPECT_TRUE(service.log("control").isEmpty());

    // A long text that fits is run, and logged cut.
    const std::string text(60000, 'x');
    // The body is 60026 characters: 24 of JSON before the text ({"cmd":"status","note":"), 60000
    // x's, and 2 after ("}), within the 65536 cap.
    res = postControl(R"({"cmd":"status","note":")" + text + "\"}");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    const QString line = service.log("control").value(0).value("line").toString();
    // The logged line is cut and ends with the full length, so a long body cannot swell the log
    // file.
    EXPECT_TRUE(line.endsWith("... (60026 characters)")) << qPrintable(line.right(40));
    // With the cut, the whole log stays under 10000 bytes even after a 60000-character body.
    EXPECT_LT(QFileInfo(service.logPath()).size(), 10000);

    // A multipart form is answered and logged like any other body, whatever its size.
    const struct {
        const char *path;
        size_t size;
        int status;
    } forms[] = {{"/form-small", 100, 404}, {"/form-large", 64 * 1024 + 1, 413}};
    // The small form goes to a path with no handler and gets 404; the large one is refused for its
    // size with 413 before any path is looked at; both are logged with their status.
    for (const auto &f : forms) {
        httplib::Client form("127.0.0.1", service.httpPort());
        form.set_read_timeout(5, 0);
        const httplib::MultipartFormDataItems items{{"file", std::string(f.size, 'f'), "f.txt", "text/plain"}};
        res = form.Post(f.path, own, items);
        ASSERT_TRUE(res) << f.path;
        EXPECT_EQ(res->status, f.status) << f.path;
        EXPECT_EQ(loggedStatus(QString::fromLatin1(f.path)), f.status) << f.path;
    }
}

TEST_F(AmbrelServiceTest, ShippedScriptAnswersTheStartPagesRequestAndPushesOneBroadcast)
{
    // The configuration that ships answers the start page's RoomCmd.getFunRoomNotice and pushes
    // one broadcast on its own.
    startService(shippedFile("config/ambrel-service.json"));
    RawClient client(service.pelorinUrl());
    ASSERT_TRUE(client.connected());
    VProtoBufMessage notice;
    ASSERT_TRUE(notice.make("RoomCmd.proto", "RoomCmd.getFunRoomNotice"));
    notice.setString("roomId", "20001");
    client.request(1, notice);

    const Envelope *r = client.response(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->code(), 1);
    // The reply line carries the fields sent back; no error and a non-empty content mean the
    // script's reply encoded as the message type.
    const QJsonObject reply = service.waitForLog([](const QJsonObject &l) {
        return l.value("event") == "reply" && l.value("seq").toInt() == 1;
    });
    EXPECT_FALSE(reply.contains("error"));
    EXPECT_FALSE(reply.value("fields").toObject().value("content").toString().isEmpty());

    // Up to 15 s for the broadcast the shipped script schedules.
    ASSERT_TRUE(waitUntil([&] { return client.broadcasts().size() == 1; }, 15000));
    EXPECT_EQ(client.broadcasts()[0].type(), "BroadcastResult.OfficialBroadcast");
    // The service logs a broadcast after sending it.
    const QJsonObject sent = service.waitForLog([](const QJsonObject &l) { return l.value("event") == "broadcast"; }, 15000);
    // The broadcast log line has no error key, so the send succeeded.
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.value("error").isUndefined());
}

// --- requests ---

TEST_F(AmbrelServiceTest, UnscriptedMethodGetsCodeOneOkAndAnEmptyReplyAndIsLoggedDecoded)
{
    // No script: any request gets the default answer.
    startService();
    RawClient client(service.pelorinUrl());
    ASSERT_TRUE(client.connected());
    client.request(5, *addPrank());

    const Envelope *r = client.response(5);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->code(), 1);
    EXPECT_EQ(r->text(), "ok");
    // The default reply type is the request's method with Resp appended, and the body is empty.
    EXPECT_EQ(r->type(), "PrankCmd.addPrankResp");
    EXPECT_TRUE(r->body().empty());

    // The request is logged with its fields decoded from the body, giftNum's zero and the
    // non-ASCII quoted content included.
    const QJsonObject line = requestLine(5);
    EXPECT_EQ(line.value("method").toString(), "PrankCmd.addPrank");
    EXPECT_EQ(line.value("fields").toObject(),
              object(R"({"prankContent":"整蛊 \"one\"","giftId":"g-7","giftNum":0})"));
}

TEST_F(AmbrelServiceTest, ScriptedReplyHasItsCodeTextAndFields)
{
    // The scripted reply may name a type other than the request's; the body is encoded as that
    // type with its fields, and code and text come from the script.
    startService(R"({"replies":{"PrankCmd.addPrank":{"code":-9,"text":"余额不足",
        "type":"BroadcastResult.OfficialBroadcast","fields":{"content":"回复","playCount":3}}}})");
    RawClient client(service.pelorinUrl());
    ASSERT_TRUE(client.connected());
    client.request(1, *addPrank());

    // The reply is matched to the request by seq 1.
    const Envelope *r = client.response(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->code(), -9);
    EXPECT_EQ(QString::fromStdString(r->text()), "余额不足");
    ASSERT_EQ(r->type(), "BroadcastResult.OfficialBroadcast");
    VProtoBufMessage reply;
    ASSERT_TRUE(reply.make("BroadcastResult.proto", "BroadcastResult.OfficialBroadcast"));
    // The body must decode as the scripted type, here BroadcastResult.OfficialBroadcast, not as
    // the request's response type.
    ASSERT_TRUE(reply.parse(bytesOf(r->body())));
    QString content;
    int playCount = 0;
    EXPECT_TRUE(reply.getString("content", content));
    EXPECT_EQ(content, "回复");
    EXPECT_TRUE(reply.getInt32("playCount", playCount));
    EXPECT_EQ(playCount, 3);
}

TEST_F(AmbrelServiceTest, DelayedReplyComesAfterALaterUndelayedOne)
{
    // Only addPrank (seq 1) is delayed by 400 ms; deletePrank (seq 2) keeps the default, so its
    // reply comes first.
    startService(R"({"replies":{"PrankCmd.addPrank":{"delayMs":400}}})");
    RawClient client(service.pelorinUrl());
    ASSERT_TRUE(client.connected());
    sendScriptedThenDefault(client);

    // Waiting for seq 1 also covers seq 2, which was answered at once, so exactly two envelopes
    // are there by then.
    ASSERT_NE(client.response(1), nullptr);
    ASSERT_EQ(client.received.size(), 2);
    // Arrival order is 2 then 1: a delayed reply does not hold back later ones.
    EXPECT_EQ(client.received[0].seq(), 2u);
    EXPECT_EQ(client.received[1].seq(), 1u);
}

TEST_F(AmbrelServiceTest, SilentMethodIsNeverAnsweredWhileOthersAre)
{
    // silent leaves addPrank unanswered while deletePrank keeps its default reply.
    startService(R"({"replies":{"PrankCmd.addPrank":{"silent":true}}})");
    RawClient client(service.pelorinUrl());
    ASSERT_TRUE(client.connected());
    sendScriptedThenDefault(client);

    // Waiting for seq 2 gives seq 1 time to be handled, since the service read it first.
    ASSERT_NE(client.response(2), nullptr);
    // The silence was decided when seq 1 arrived, before seq 2 was read.
    ASSERT_EQ(service.log("silent").size(), 1);
    // The silent line names seq 1, the request that was left unanswered.
    EXPECT_EQ(service.log("silent")[0].value("seq").toInt(), 1);
    // Only seq 2's reply arrived: nothing for seq 1 and, with no broadcasts scripted, nothing
    // else.
    EXPECT_EQ(client.received.size(), 1);
}

// --- broadcasts ---

TEST_F(AmbrelServiceTest, ScriptedBroadcastArrivesAfterConnectingWithItsTableId)
{
    // A broadcast listed in the script is pushed to each new connection without any request.
    startService(R"({"broadcasts":[{"name":"BroadcastResult.OfficialBroadcast",
        "fields":{"content":"公告","playCount":2}}]})");
    RawClient client(service.pelorinUrl());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(waitUntil([&] { return client.broadcasts().size() == 1; }));

    const Envelope b = client.broadcasts()[0];
    // No id was scripted, so the id comes from the service's table for this name.
    EXPECT_EQ(b.broadcastid(), 1004);
    EXPECT_EQ(b.type(), "BroadcastResult.OfficialBroadcast");
    VProtoBufMessage m;
    ASSERT_TRUE(m.make("BroadcastResult.proto", "BroadcastResult.OfficialBroadcast"));
    ASSERT_TRUE(m.parse(bytesOf(b.body())));
    EXPECT_EQ(QJsonDocument::fromJson(m.ToJsonString(true).toUtf8()).object(),
              object(R"({"content":"公告","playCount":2})"));
}

// --- control connection ---

TEST_F(AmbrelServiceTest, ControlPushesBroadcastsNowToOneOrEveryConnection)
{
    // Two connections, so a push without conn can be seen to reach both.
    startService();
    RawClient first(service.pelorinUrl());
    RawClient second(service.pelorinUrl());
    ASSERT_TRUE(first.connected());
    ASSERT_TRUE(second.connected());
    // Waits until the service counts both, so the push counts two receivers.
    ASSERT_TRUE(waitUntil([&] { return service.control(object(R"({"cmd":"status"})")).value("connections") == 2; }));

    QJsonObject answer = service.control(object(
        R"({"cmd":"push","name":"VirtualRoleResult.updateVirtualRoleBroadcast"})"));
    // Without conn the push goes to every connection: sent is 2.
    EXPECT_EQ(answer.value("sent").toInt(), 2);
    ASSERT_TRUE(waitUntil([&] { return first.broadcasts().size() == 1 && second.broadcasts().size() == 1; }));

    // An explicit id wins over the table, and conn picks one connection.
    ASSERT_TRUE(waitUntil([&] { return service.log("connect").size() == 2; }));
    // The conn id of the latest connect line, which may be either client, so the check below takes
    // whichever client got the second broadcast.
    const int conn = lastOf(service.log("connect")).value("conn").toInt();
    answer = service.control(QJsonObject{{"cmd", "push"}, {"name", "BroadcastResult.CPMData"}, {"id", 77}, {"conn", conn}});
    EXPECT_EQ(answer.value("sent").toInt(), 1);
    ASSERT_TRUE(waitUntil([&] { return first.broadcasts().size() + second.broadcasts().size() == 3; }));
    // The client that got this push holds two broadcasts, the earlier one and this one.
    const QList<Envelope> got = first.broadcasts().size() == 2 ? first.broadcasts() : second.broadcasts();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].broadcastid(), 77);

    // Raw bytes go out as they are, one binary message.
    QByteArray raw;
    // A second handler beside RawClient's records the raw frame, since bytes that are not an
    // envelope never reach received.
    QObject::connect(&first.socket, &QWebSocket::binaryMessageReceived, [&](const QByteArray &b) { raw = b; });
    // raw goes to both connections, as the sent count of 2 shows.
    EXPECT_EQ(service.control(object(R"({"cmd":"raw","hex":"00ff10"})")).value("sent").toInt(), 2);
    ASSERT_TRUE(waitUntil([&] { return !raw.isEmpty(); }));
    EXPECT_EQ(raw, QByteArray::fromHex("00ff10"));
}

TEST_F(AmbrelServiceTest, ControlSetsRepliesAndRestoresTheDefault)
{
    startService();
    RawClient client(service.pelorinUrl());
    ASSERT_TRUE(client.connected());
    // setReply replaces addPrank's reply while the service runs: code 0 with the given text.
    ASSERT_EQ(service.control(object(
        R"({"cmd":"setReply","method":"PrankCmd.addPrank","reply":{"code":0,"text":"稍后再试"}})")).value("ok"), true);
    client.request(1, *addPrank());
    ASSERT_NE(client.response(1), nullptr);
    EXPECT_EQ(client.response(1)->code(), 0);

    // setReply without a reply removes the override, so the next request gets the default code 1
    // again.
    ASSERT_EQ(service.control(object(R"({"cmd":"setReply","method":"PrankCmd.addPrank"})")).value("ok"), true);
    client.request(2, *addPrank());
    ASSERT_NE(client.response(2), nullptr);
    EXPECT_EQ(client.response(2)->code(), 1);
}

TEST_F(AmbrelServiceTest, ControlDropsConnectionsAndTheClientMayComeBack)
{
    startService();
    RawClient client(service.pelorinUrl());
    ASSERT_TRUE(client.connected());
    // drop closes every connection and reports how many, here the one client.
    EXPECT_EQ(service.control(object(R"({"cmd":"drop"})")).value("dropped").toInt(), 1);
    ASSERT_TRUE(waitUntil([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }));

    // The service keeps accepting after a drop, so a new connection can send a request and get its
    // reply.
    RawClient again(service.pelorinUrl());
    ASSERT_TRUE(again.connected());
    again.request(1, *addPrank());
    EXPECT_NE(again.response(1), nullptr);
}

TEST_F(AmbrelServiceTest, ControlRejectsUnknownCommandsAndQuitEndsTheServiceCleanly)
{
    startService();
    // An unknown command gets ok false with a non-empty error, and push without a name is rejected
    // the same way.
    const QJsonObject bad = service.control(object(R"({"cmd":"fly"})"));
    EXPECT_EQ(bad.value("ok"), false);
    EXPECT_FALSE(bad.value("error").toString().isEmpty());
    EXPECT_EQ(service.control(object(R"({"cmd":"push"})")).value("ok"), false);

    // quit answers ok and then ends the process with a normal exit and code 0.
    EXPECT_EQ(service.control(object(R"({"cmd":"quit"})")).value("ok"), true);
    ASSERT_TRUE(service.process().waitForFinished(10000));
    EXPECT_EQ(service.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.process().exitCode(), 0);
}

TEST_F(AmbrelServiceTest, SigtermEndsTheServiceWithCodeZero)
{
    startService();
    // terminate is expected to give the exit code, which must be 0 after SIGTERM; a stop line is
    // logged before exiting.
    EXPECT_EQ(service.terminate(), 0);
    ASSERT_FALSE(service.log("stop").isEmpty());
}

TEST_F(AmbrelServiceTest, DefaultPortsAreTheConfiguredOnesAndGoToThePortsFile)
{
    // Two ports that were free a moment ago.
    QTcpServer probeHttp;
    // Both probes listen together, so the two ports differ.
    QTcpServer probeWs;
    ASSERT_TRUE(probeHttp.listen(QHostAddress::LocalHost) && probeWs.listen(QHostAddress::LocalHost));
    const int http = probeHttp.serverPort();
    const int ws = probeWs.serverPort();
    // Closing the probes frees the ports for the service to take.
    probeHttp.close();
    probeWs.close();
    // sdkinit holds two URLs separated by a comma; the HTTP port comes from the first, and the
    // second, on port 1, is not bound.
    dir.write("config/ambrel.json", QStringLiteral(R"({"sdkinit": "http://127.0.0.1:%1/sdkinit,http://127.0.0.1:1/x",
        "PelorinServer": "ws://127.0.0.1:%2/pelorin"})").arg(http).arg(ws).toUtf8());
    service.process().setProcessEnvironment([&] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // AMBREL_SERVICE_PORTS names the file the service writes its ports to, read back below.
        env.insert("AMBREL_SERVICE_PORTS", dir.filePath("ports.json"));
        return env;
    }());

    // With -1 for both ports the test expects the ports from config/ambrel.json instead of ones
    // chosen by the test.
    ASSERT_TRUE(service.start(dir.path(), QByteArray(), -1, -1));
    EXPECT_EQ(service.httpPort(), http);
    EXPECT_EQ(service.wsPort(), ws);
    QFile ports(dir.filePath("ports.json"));
    ASSERT_TRUE(ports.open(QIODevice::ReadOnly));
    // The ports file is one JSON object with the http and ws ports.
    EXPECT_EQ(QJsonDocument::fromJson(ports.readAll()).object(), (QJsonObject{{"http", http}, {"ws", ws}}));
}

TEST_F(AmbrelServiceTest, RunScriptStopsWhenItsServiceCannotTakeTheConfiguredPort)
{
    // Another run's service holds the HTTP port; the WebSocket port is free.
    startService();
    // Only the WebSocket port is free; the HTTP port named below is held by this test's service.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int ws = probe.serverPort();
    probe.close();
    // A client that only shows it was started.
    const QString clone = writeRunClone(service.httpPort(), ws, "#!/bin/sh\ntouch client-started\n");
    QProcess run;
    startRun(run, clone);
    // The run must end by itself, within 40 s, rather than waiting for the port.
    ASSERT_TRUE(run.waitForFinished(40000));
    const QString err = QString::fromLocal8Bit(run.readAllStandardError());
    EXPECT_NE(run.exitCode(), 0);
    // The error names the taken port and the configuration file under run/ where it is set, so a
    // user knows what to change.
    EXPECT_TRUE(err.contains(QStringLiteral("port %1").arg(service.httpPort()))) << qPrintable(err);
    EXPECT_TRUE(err.contains("run/config/ambrel.json")) << qPrintable(err);
    // The client was never started once the service could not bind.
    EXPECT_FALSE(QFile::exists(clone + "/run/client-started"));
}

TEST_F(AmbrelServiceTest, RunScriptRefusedBesideARunningOneLeavesItsFilesAlone)
{
    QProcess first;
    const QString clone = startLastingRun(first);
    ASSERT_FALSE(clone.isEmpty());
    // The first run's script holds the lock on another descriptor while its client runs.
    const QRegularExpression holder(QStringLiteral("\n  %1 \\S*bash %2/scripts/run-client.sh \\(kill %1 ends it\\)\n")
                                        .arg(first.processId()).arg(QRegularExpression::escape(clone)));
    // Reads a file in the first run's run/ folder, or a marker text when it is absent, so missing
    // and empty files compare differently.
    const auto content = [&](const char *name) {
        QFile f(clone + "/run/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    // Snapshots taken while the first run is live; the refused run must leave both files byte for
    // byte alone.
    const QByteArray portsBefore = content("service.ports");
    const QByteArray outBefore = content("service.out");

    QProcess second;
    startRun(second, clone);
    // The second run must end on its own, refused, within 30 s.
    const bool ended = second.waitForFinished(30000);
    const QString err = QString::fromLocal8Bit(second.readAllStandardError());
    const QByteArray portsAfter = content("service.ports");
    const QByteArray outAfter = content("service.out");
    // The first run is ended before any assertion, so a failing one cannot leave it running into
    // later tests.
    endRun(first, clone);

    ASSERT_TRUE(ended);
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(err.contains("another ./run.sh is running")) << qPrintable(err);
    // The message must name the holder line: the first run's bash pid, its command line with the
    // clone's path escaped, and a kill hint with the same pid.
    EXPECT_TRUE(err.contains(holder)) << qPrintable(err);
    // The ports file existed, so equality below is not between two missing files.
    EXPECT_NE(portsBefore, QByteArray("(missing)"));
    EXPECT_EQ(portsAfter, portsBefore);
    EXPECT_EQ(outAfter, outBefore);
}

TEST_F(AmbrelServiceTest, RunScriptAloneSignalledEndsTheRunAsASignalToTheGroupDoes)
{
    QProcess run;
    const QString clone = startLastingRun(run);
    ASSERT_FALSE(clone.isEmpty());
    ::kill(pid_t(run.processId()), SIGTERM);
    // SIGTERM goes to the run script alone, not its group; the script must pass it on to the
    // client and stop the service.
    const bool ended = run.waitForFinished(20000);
    // Ended before the checks so nothing is left even if one fails.
    endRun(run, clone);

    ASSERT_TRUE(ended) << "the run went on";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    QFile note(clone + "/run/client-ended");
    // The client's trap wrote TERM, so the signal reached it.
    EXPECT_TRUE(note.open(QIODevice::ReadOnly) && note.readAll().trimmed() == "TERM");
    const QList<QJsonObject> serviceLog = jsonLines(clone + "/run/service.jsonl");
    ASSERT_FALSE(serviceLog.isEmpty());
    // The service's last log line is stop, so it was shut down and not killed.
    EXPECT_EQ(serviceLog.last().value("event").toString(), "stop");
}

TEST_F(AmbrelServiceTest, RunScriptKilledWithSigkillLeavesWhatTheNextRunEndsAndNames)
{
    QProcess first;
    const QString clone = startLastingRun(first);
    ASSERT_FALSE(clone.isEmpty());
    QFile pidFile(clone + "/run/client.pid");
    // The client's pid is read before the run is killed, to check later that the next run ended
    // it.
    const qint64 firstClient = pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong() : 0;
    ::kill(pid_t(first.processId()), SIGKILL);
    // SIGKILL cannot be trapped, so the script passes nothing on and its client and service keep
    // running.
    first.waitForFinished(20000);
    // Removed so the wait below sees only the second run's client.
    QFile::remove(clone + "/run/client-started");

    // Its client and service still run (the service holds the ports); the next run ends them.
    QProcess second;
    startRun(second, clone);
    const bool started = waitUntil([&] { return QFile::exists(clone + "/run/client-started"); }, 30000);
    const QString err = QString::fromLocal8Bit(second.readAllStandardError());
    // firstClient of 0 means the pid file could not be read, which counts as not gone.
    const bool firstClientGone = firstClient > 0 && processGone(firstClient);
    QFile note(clone + "/run/client-ended");
    const QByteArray noted = note.open(QIODevice::ReadOnly) ? note.readAll().trimmed() : QByteArray();
    endRun(second, clone);

    ASSERT_TRUE(started) << qPrintable(err);
    // The second run reports that an earlier run was killed before it could shut down and names
    // the leftover service command.
    EXPECT_TRUE(err.contains("killed before it could shut down")) << qPrintable(err);
    EXPECT_TRUE(err.contains("ambrel-service --script")) << qPrintable(err);
    EXPECT_TRUE(firstClientGone);
    // The leftover client was ended with TERM, which its trap noted.
    EXPECT_EQ(noted, "TERM");
}

TEST_F(AmbrelServiceTest, RunScriptInACopyOfAFolderLeavesTheOriginalsRunAlone)
{
    QProcess first;
    const QString clone = startLastingRun(first);
    ASSERT_FALSE(clone.isEmpty());
    // The copy takes the live run's mark along; its run gets ports of its own.
    const QString copy = dir.filePath("copy");
    // sh -c receives the clone as $0 and the copy as $1; cp -a keeps the run folder, and the
    // client files are removed so the copy's own client start is seen.
    ASSERT_EQ(QProcess::execute("sh", {"-c", "cp -a \"$0\" \"$1\" && rm \"$1\"/run/client*", clone, copy}), 0);
    const auto ports = freePorts();
    // The copy's configuration gets fresh ports, so its service does not clash with the
    // original's.
    writeRunConfig("copy/run/config/ambrel.json", ports.first, ports.second);
    QProcess second;
    startRun(second, copy);
    const bool started = waitUntil([&] { return QFile::exists(copy + "/run/client-started"); }, 30000);
    // The original must still run and its client must not have been told to end.
    const bool firstRuns = first.state() == QProcess::Running && !QFile::exists(clone + "/run/client-ended");
    endRun(second, copy);
    endRun(first, clone);
    const QString err = QString::fromLocal8Bit(second.readAllStandardError());
    // No killed-before message: the copy did not treat the original's processes as leftovers of
    // its own.
    EXPECT_TRUE(started && firstRuns && !err.contains("killed before")) << qPrintable(err);
}

TEST_F(AmbrelServiceTest, RunScriptSignalledDuringTheBuildEndsTheBuildAndHoldsTheLockUntilItHasEnded)
{
    // cmake passes no signal on; its ninja builds until the test lets it end and, told to end,
    // ends once the test lets it (it says nothing, so that only the build's processes show when
    // it has ended).
    const QString clone = writeBuildClone(
        "#!/bin/sh\nsh -c 'echo $$ >ninja.pid\nawait() { for i in $(seq 1200); do [ -e may-end ] && break; sleep 0.05; done; }\n"
        "trap \"touch ninja-ending; await; touch ninja-ended; exit 1\" TERM\ntouch ninja-started; await' >/dev/null\n");
    // SIGKILL leaves the build running: it holds the lock until it ends.
    for (const int signal : {SIGTERM, SIGKILL}) {
        // Clears the markers of the previous round, so each round's checks see only its own build.
        for (const char *file : {"ninja-started", "ninja-ending", "ninja-ended", "may-end"})
            QFile::remove(clone + "/" + file);
        QProcess run;
        startRun(run, clone, "run.sh");
        const bool started = waitUntil([&] { return QFile::exists(clone + "/ninja-started"); }, 30000);
        const auto ninjaPid = [&] {
            QFile pidFile(clone + "/ninja.pid");
            return pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong() : 0;
        };
        const qint64 ninja = ninjaPid();
        // The signal goes to run.sh alone, never to ninja, which must learn of it from run.sh or
        // keep building.
        if (started)
            ::kill(pid_t(run.processId()), signal);
        // For SIGKILL it is enough that run.sh died; for SIGTERM ninja must have been told to end
        // within 30 s.
        const bool told = started && (signal == SIGKILL ? run.waitForFinished(30000)
                                                        : waitUntil([&] { return QFile::exists(clone + "/ninja-ending"); }, 30000));
        // Meanwhile a second run is refused.
        QProcess second;
        if (told) {
            // Started while the build still holds the lock, so it must be refused.
            startRun(second, clone, "run.sh");
            second.waitForFinished(30000);
        }
        // Lets ninja end; its await polls up to 1200 times 0.05 s, about 60 s.
        dir.write("clone/may-end", "");
        const bool ended = run.waitForFinished(30000);
        // Checked right after run.sh ended: ninja-ended existing means run.sh waited for its
        // build.
        const bool buildEndedFirst = QFile::exists(clone + "/ninja-ended");
        // Nothing of either build is left, whatever the test saw.
        for (QProcess *p : {&run, &second}) {
            if (p->state() != QProcess::NotRunning)
                p->kill();
            p->waitForFinished(5000);
        }
        // (only while it is still the build's, its id not taken by another process)
        for (const qint64 pid : {ninja, ninjaPid()}) {
            // Killed only if the process still has the clone as its working folder, so a pid
            // reused by an unrelated process is spared. Both reads are tried because the pid file
            // may have been rewritten after the first.
            if (pid > 0 && QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget() == QFileInfo(clone).canonicalFilePath())
                ::kill(pid_t(pid), SIGKILL);
        }
        // Waits until the run lock can be taken on a fresh descriptor, which close releases, so
        // the next round does not start beside a lingering build.
        waitUntil([&] {
            const int fd = ::open(QFile::encodeName(clone + "/run/run.lock").constData(), O_RDONLY);
            const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (fd >= 0)
                ::close(fd);
            return free;
        });

        ASSERT_TRUE(started) << signal;
        ASSERT_TRUE(told) << signal << (signal == SIGKILL ? "" : ": the build went on");
        const QString err = QString::fromLocal8Bit(second.readAllStandardError());
        // The refusal exits with code 1.
        EXPECT_EQ(second.exitCode(), 1) << signal;
        EXPECT_TRUE(err.contains("another ./run.sh is running")) << qPrintable(err);
        // After SIGKILL the refusal names the build command still holding the lock; the remaining
        // checks, about run.sh ending after its build, hold only for SIGTERM.
        if (signal == SIGKILL) {
            EXPECT_TRUE(err.contains("scripts/build.sh --target run-programs")) << qPrintable(err);
            continue;
        }
        ASSERT_TRUE(ended);
        EXPECT_NE(run.exitCode(), 0);
        EXPECT_TRUE(buildEndedFirst) << "run.sh ended before its build";
    }
}

TEST_F(AmbrelServiceTest, TestScriptBesideARunScriptBuildingTheSameFolderWaitsForItsBuild)
{
    // Each build notes its beginning and end, and ends once the test lets it.
    const QString clone = writeBuildClone("#!/bin/sh\n[ \"$1\" = --build ] || exit 0\necho begin >>builds\n"
                                          "for i in $(seq 1200); do [ -e may-end ] && break; sleep 0.05; done\necho end >>builds\n");
    // A client that does nothing, a display wrapper that runs its command as is, and a ctest that
    // does nothing, so only the two builds take time.
    writeExecutable("clone/scripts/run-client.sh", "#!/bin/sh\n");
    writeExecutable("clone/scripts/with-xvfb.sh", "#!/bin/sh\nexec \"$@\"\n");
    writeExecutable("clone/bin/ctest", "#!/bin/sh\n");
    const auto builds = [&] {
        QFile f(clone + "/builds");
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    };
    QProcess run, test;
    startRun(run, clone, "run.sh");
    // The run's build has begun and not ended before the test script is started.
    const bool began = waitUntil([&] { return builds() == "begin\n"; }, 30000);
    QByteArray err;
    if (began)
        startRun(test, clone, "test.sh");
    // Until the waiting build has named the running one: the names are read after "waiting" is said.
    waitUntil([&] { return !began || err.append(test.readAllStandardError()).contains("--target run-programs") || builds() != "begin\n"; });
    // Still one begin: the test script's build has not started beside the running one.
    const std::string meanwhile = builds();
    dir.write("clone/may-end", "");
    const bool ended = run.waitForFinished(30000) && (!began || test.waitForFinished(30000));
    for (QProcess *p : {&run, &test}) {
        p->kill();
        p->waitForFinished(5000);
    }
    err.append(test.readAllStandardError());

    ASSERT_TRUE(began && ended) << qPrintable(run.readAllStandardError());
    EXPECT_EQ(meanwhile, "begin\n");
    // Two whole builds one after the other, never overlapping.
    EXPECT_EQ(builds(), "begin\nend\nbegin\nend\n");
    // The waiting message is shown exactly once, not once per retry.
    EXPECT_EQ(err.count("another build of this folder is running"), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("scripts/build.sh --target run-programs") && test.exitCode() == 0) << err.toStdString();
}

TEST_F(AmbrelServiceTest, BuildTakesCMakesJobCountAndShowsItsProgressOnOneLineOnlyOnATerminal)
{
    // After each step the build waits until the test has seen it.
    const QString clone = writeBuildClone(
        "#!/bin/sh\necho \"$* level=${CMAKE_BUILD_PARALLEL_LEVEL:-}\" >cmake-args\n"
        "step() { echo \"$1\"; for i in $(seq 1200); do [ -e seen-$2 ] && break; sleep 0.05; done; }\n"
        "step '[1/2] Building CXX object one.o' 1\nstep '[2/2] Linking CXX executable bin/one' 2\n");
    // A row gives CMAKE_BUILD_PARALLEL_LEVEL (empty for unset), whether build.sh runs on a
    // terminal, and how cmake's recorded arguments must begin.
    struct Row
    {
        const char *level;
        bool terminal;
        const char *args;
    };
    // Unset, build.sh passes --parallel with no number, which leaves the count to cmake, so the
    // args read "--build build --parallel level="; set to 3, no --parallel is passed and cmake
    // sees level=3.
    for (const Row &row : {Row{"", false, "--build build --parallel "}, Row{"3", true, "--build build level=3"}}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", clone + "/bin:" + env.value("PATH"));
        // TERM is set in both rows, so only the missing terminal keeps the first row quiet.
        env.insert("TERM", "xterm");
        env.remove("CMAKE_BUILD_PARALLEL_LEVEL");
        if (*row.level)
            env.insert("CMAKE_BUILD_PARALLEL_LEVEL", row.level);
        QProcess build;
        build.setProcessEnvironment(env);
        build.setProcessChannelMode(QProcess::MergedChannels);
        const QString command = "bash " + clone + "/scripts/build.sh";
        // Clears the step markers of the previous row, or the cmake script would not wait.
        QProcess::execute("rm", {"-f", clone + "/seen-1", clone + "/seen-2"});
        // script (-q quiet, -e the command's exit code, -c the command, /dev/null as its log)
        // gives build.sh a pseudo-terminal, which turns its newlines into \r\n.
        if (row.terminal)
            build.start("script", {"-qec", command + " --announce 'building what changed'", "/dev/null"});
        else
            build.start("bash", {"-c", command});
        // On a terminal the note and each step show while the build goes on.
        QByteArray out;
        // The announce note ends with the terminal's newline, then each step overwrites the line:
        // carriage return, the step, and the erase-to-end-of-line sequence.
        const QByteArray steps[] = {"what changed\r\n\r[1/2] Building CXX object one.o\x1b[K",
                                    "\r[2/2] Linking CXX executable bin/one\x1b[K"};
        for (int step = 1; step <= 2; ++step) {
            // Each step must show before the test lets cmake go on, so progress appears while the
            // build runs and not only at its end.
            EXPECT_TRUE(!row.terminal || waitUntil([&] { return out.append(build.readAll()).contains(steps[step - 1]); }, 30000))
                << step;
            dir.write(QStringLiteral("clone/seen-%1").arg(step), "");
        }
        ASSERT_TRUE(build.waitForFinished(30000)) << row.level;
        out.append(build.readAll());
        QFile args(clone + "/cmake-args");
        EXPECT_TRUE(args.open(QIODevice::ReadOnly) && args.readAll().startsWith(row.args)) << row.level;
        EXPECT_EQ(build.exitCode(), 0) << row.level;
        if (row.terminal) {
            EXPECT_TRUE(out.contains("\r[1/2] Building CXX object one.o\x1b[K\r[2/2] Linking CXX executable bin/one\x1b[K"))
                << out.toStdString();
            // The progress line is cleared at the end, leaving the terminal on an empty line.
            EXPECT_TRUE(out.endsWith("\r\x1b[K")) << out.toStdString();
        } else {
            // Off a terminal the build prints nothing at all.
            EXPECT_EQ(out, QByteArray()) << out.toStdString();
        }
    }
}

TEST_F(AmbrelServiceTest, BuildOfACopiedFolderStartsAfreshRatherThanBuildingTheOriginal)
{
    // The cmake script records every call, so the test sees whether build.sh configured afresh.
    const QString clone = writeBuildClone("#!/bin/sh\necho \"$*\" >>cmake-calls\n");
    dir.write("clone/build/CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=" + dir.filePath("original").toUtf8() + "\n");
    QProcess build;
    // sh -c receives the clone as $0, so PATH and the script path both point into it.
    build.start("bash", {"-c", "PATH=\"$0/bin:$PATH\" bash \"$0\"/scripts/build.sh", clone});
    ASSERT_TRUE(build.waitForFinished(30000));
    QFile calls(clone + "/cmake-calls");
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    // The first call configures from scratch with -S . -B build instead of building the copied
    // tree.
    EXPECT_TRUE(calls.readAll().startsWith("-S . -B build"));
    EXPECT_FALSE(QFile::exists(clone + "/build/CMakeCache.txt"));
    // stderr names the folder the old build/ was made for, here dir's original.
    EXPECT_TRUE(build.readAllStandardError().contains("build/ was made for " + dir.filePath("original").toUtf8()));
}

TEST_F(AmbrelServiceTest, RunDisplayOutlivesASignalToTheWholeProcessGroup)
{
    // Ctrl-C and `timeout` signal the whole group: the command's own shut-down still has its
    // display, which goes once the command has ended. Signalled, timeout signals its whole group;
    // that happens once the command has set its trap and said so.
    for (const QString signal : {"INT", "TERM"}) {
        // timeout sends its signal at 120 s or when it is itself signalled; the trap then waits
        // 0.5 s, prints alive only if the display's socket still exists, prints the display
        // number, kills the sleep and exits 0.
        QProcess run;
        // ready is written to stderr only after the trap is set, so the signal below never lands
        // before it.
        run.start("timeout", {"-s", signal, "120", "bash", QStringLiteral(AMBREL_SOURCE_DIR "/scripts/with-xvfb.sh"), "bash",
                              "-c",
                              "trap 'sleep 0.5; [ -S /tmp/.X11-unix/X${DISPLAY#:} ] && echo alive; echo ${DISPLAY#:}; "
                              "kill $!; exit 0' " + signal + "; sleep 60 & echo ready >&2; wait"});
        ASSERT_TRUE(run.waitForStarted()) << qPrintable(signal);
        QByteArray err;
        EXPECT_TRUE(waitUntil([&] { return err.append(run.readAllStandardError()).contains("ready\n"); }, 60000)) << qPrintable(signal);
        ::kill(pid_t(run.processId()), signal == "INT" ? SIGINT : SIGTERM);
        // The whole chain must end within 20 s once the command has exited.
        ASSERT_TRUE(run.waitForFinished(20000)) << qPrintable(signal);
        const QStringList out = QString::fromLocal8Bit(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Exactly two lines: alive, and the display number used to find its socket.
        ASSERT_EQ(out.size(), 2) << qPrintable(signal + ": " + out.join('|'));
        EXPECT_EQ(out[0], "alive") << qPrintable(signal);
        // After the command has ended, the display's socket under /tmp/.X11-unix goes.
        EXPECT_TRUE(waitUntil([&] { return !QFile::exists("/tmp/.X11-unix/X" + out[1]); })) << qPrintable(signal);
    }
}

TEST_F(AmbrelServiceTest, UnreadableScriptStopsTheStart)
{
    // A script that is not JSON stops the start instead of running with defaults.
    EXPECT_FALSE(service.start(dir.path(), "{not json"));
    service.process().waitForFinished(10000);
    ASSERT_EQ(service.process().state(), QProcess::NotRunning);
    // The service exits with code 2 for an unreadable script.
    EXPECT_EQ(service.process().exitCode(), 2);
}

// --- bad input ---

TEST_F(AmbrelServiceTest, BadInputIsLoggedAndTheConnectionStaysUsable)
{
    startService();
    RawClient client(service.pelorinUrl());
    ASSERT_TRUE(client.connected());

    // In order: bytes that are no envelope, a text frame, a request of an unknown type, an
    // addPrank whose body does not parse, then a good request.
    client.send(QByteArray::fromHex("ffffffff0102"));
    client.socket.sendTextMessage(QStringLiteral("hello"));
    client.send(requestBytes(1, "NoSuchCmd.nothing", QByteArray()));
    client.send(requestBytes(2, "PrankCmd.addPrank", QByteArray::fromHex("0a05ff")));
    client.request(3, *addPrank());

    // The good request is still answered with code 1 after all the bad input on the same
    // connection.
    ASSERT_NE(client.response(3), nullptr);
    EXPECT_EQ(client.response(3)->code(), 1);
    // The unknown method gets code -1 and a reply with no type, since there is no response type to
    // name.
    ASSERT_NE(client.response(1), nullptr);
    EXPECT_EQ(client.response(1)->code(), -1);
    EXPECT_TRUE(client.response(1)->type().empty());
    ASSERT_NE(client.response(2), nullptr);
    EXPECT_EQ(client.response(2)->code(), -1);

    // Only the two frames without an envelope are logged as bad; envelopes that fail are logged as
    // requests with an error.
    const QList<QJsonObject> bad = service.log("bad");
    ASSERT_EQ(bad.size(), 2);
    EXPECT_EQ(bad[0].value("error").toString(), "not an envelope");
    EXPECT_EQ(bad[1].value("error").toString(), "text message ignored");
    EXPECT_EQ(requestLine(1).value("error").toString(), "unknown method");
    EXPECT_EQ(requestLine(2).value("error").toString(), "body does not parse");
    // One connect line: the bad input never closed the connection.
    EXPECT_EQ(service.log("connect").size(), 1);
}

TEST_F(AmbrelServiceTest, OtherWebSocketPathsAreRefused)
{
    startService();
    QWebSocket socket;
    // Any WebSocket path other than the configured one is refused.
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/elsewhere").arg(service.wsPort())));
    EXPECT_TRUE(service.waitForLog([](const QJsonObject &l) { return l.value("event") == "refused"; })
                    .value("path") == "/elsewhere");
    // The refused socket ends unconnected instead of staying open.
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
}
