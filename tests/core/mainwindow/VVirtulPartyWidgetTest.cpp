/*
 * Tests build the party window against a local HTTP server that stands in for the handshake
 * service. Configuration is written into a temporary working directory and reloaded before use. A
 * MyMessageBox test seam answers Confirm and records every box shown, so cases compare boxes as
 * title|text|wait strings. The window's first turn does the handshake and queues the start page;
 * build() waits for the window's fixed size as the sign that this turn has run. Later cases
 * reconfigure and call sdkInit directly to check how a comma-separated list of sdkinit URLs is
 * walked: which replies fall through to the next URL and which reply decides.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QTimer>

#include <httplib.h>

#include <mutex>
#include <thread>

#include "MyMessageBox.h"
#include "QuadrelConfig.h"
#include "TestSupport.h"
#include "VCefProcessManager.h"
#include "VCefProtocol.h"
#include "VCefWidgetMover.h"
#include "VHttpComm.h"
#include "VVirtulPartyWidget.h"

namespace {

// The service's "sdkinit" endpoint on loopback, on a thread of its own. Each path answers one
// way; every request target (path and raw query) is recorded in order.
class HandshakeServer
{
public:
    // Four paths, each with a fixed status and body; /brokenGood pairs a success body with status
    // 500. The port is picked free, and the loop waits until the server listens so the first
    // request is not refused.
    HandshakeServer()
    {
        answer("/good", 200, R"({"code":1,"msg":"ok","data":{"sessionId":"from-service"}})");
        answer("/refused", 200, R"({"code":0,"msg":"no"})");
        answer("/empty", 200, "");
        answer("/brokenGood", 500, R"({"code":1,"msg":"ok"})");
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    // stop() must come first: the listening thread only returns after it, so join would otherwise
    // block.
    ~HandshakeServer()
    {
        m_server.stop();
        m_thread.join();
    }
    // The path is appended verbatim, so it can carry a query such as "?stale=1".
    QString url(const char *path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    QStringList targets()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_targets;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_targets.clear();
    }

private:
    // Handlers run on the server's thread, so each target is recorded under the mutex that
    // targets() and clear() also take.
    void answer(const char *path, int status, const std::string &body)
    {
        m_server.Post(path, [this, status, body](const httplib::Request &req, httplib::Response &res) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_targets.append(QString::fromStdString(req.target));
            }
            res.status = status;
            res.set_content(body, "application/json");
        });
    }

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    QStringList m_targets;
};

// The exact query the window sends: the version and device values come from the config that
// configure() writes, and the rest is fixed by the window.
const char *kQuery = "appId=PC005&bigVersion=2.3.0&version=1.0.7&deviceId=dev-1&deviceType=4&product=pc_voice";

} // namespace

class VVirtulPartyWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every box is answered Confirm at once, so no box blocks a case.
        MyMessageBox::setTestSeam([](MyMessageBox &) { return MyMessageBox::Answer::Confirm; });
        MyMessageBox::clearShownBoxes();
    }
    void TearDown() override
    {
        // The window is deleted before the process manager singleton is destroyed, and the seam is
        // removed after both.
        window.reset();
        VCefProcessManager::destroyInstance();
        MyMessageBox::setTestSeam({});
        closeBoxes();
    }
    // The boxes that do not wait stay open until closed, as a person would.
    static void closeBoxes()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<MyMessageBox *>(w))
                box->close();
    }
    // The version and device values written here produce kQuery. The config is reloaded so the
    // next handshake reads the new sdkinit list.
    void configure(const QString &sdkinit)
    {
        work.write(QStringLiteral("config/ambrel.json"),
                   QStringLiteral(R"({"sdkinit": "%1", "appVersion": "2.3.0", "ProductVersion": "1.0.7",
                                      "deviceId": "dev-1", "HttpTimeoutMs": "3000",
                                      "CefUrls": {"virtualpartyopenlive": "http://pages.test/live.html"}})")
                       .arg(sdkinit)
                       .toUtf8());
        QuadrelConfig::getInstance()->reload();
    }
    // Builds the window and lets its first turn (handshake and start page) run.
    void build()
    {
        window.reset(new VVirtulPartyWidget);
        // The window reaches 1034x906 only after its first turn; the case waits up to 10 s for
        // that size.
        ASSERT_TRUE(waitUntil([&] { return window->size() == QSize(1034, 906); }, 10000));
    }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto &box : MyMessageBox::shownBoxes())
            texts.append(box.title + "|" + box.text + "|" + (box.wait ? "wait" : "nowait"));
        return texts;
    }
    // Text of the first queued LoadUrl request, or an empty string if none was queued.
    QString queuedUrl() const
    {
        for (const auto &req : window->queuedRequests())
            if (req.type == VCefProtocol::LoadUrl)
                return VCefProtocol::pageCommandText(req.payload);
        return QString();
    }

    TempWorkDir work;
    HandshakeServer service;
    std::unique_ptr<VVirtulPartyWidget> window;
};

// --- the handshake request -------------------------------------------------------------------

TEST_F(VVirtulPartyWidgetTest, ServiceSeesTheQueryItemsInOrder)
{
    // The configured URL's own query ("stale=1") is dropped and replaced by kQuery.
    configure(service.url("/good?stale=1"));
    build();
    EXPECT_EQ(service.targets(), QStringList{QStringLiteral("/good?") + kQuery});
    EXPECT_TRUE(MyMessageBox::shownBoxes().isEmpty());
    // On success the sessionId from the reply's data is stored in the config.
    EXPECT_EQ(QuadrelConfig::getInstance()->getConfig("sessionId"), QStringLiteral("from-service"));
}

// --- falling through the URL list ------------------------------------------------------------

TEST_F(VVirtulPartyWidgetTest, EmptyBodyFallsThroughToTheNextUrlWhichDecides)
{
    configure(service.url("/empty") + "," + service.url("/good"));
    build();
    // build() already ran one handshake, so targets are cleared to count only the direct sdkInit:
    // /empty then /good makes 2 requests and succeeds.
    service.clear();
    EXPECT_TRUE(window->sdkInit());
    EXPECT_EQ(service.targets().size(), 2);
    // An empty body falls through again, and the refusal from the last URL makes sdkInit false.
    configure(service.url("/empty") + "," + service.url("/refused"));
    EXPECT_FALSE(window->sdkInit());
}

TEST_F(VVirtulPartyWidgetTest, BodyWithTheErrorFlagTriesTheNextUrlButIsParsedWhenLast)
{
    // Status 500 sets the error flag, so the next URL is tried even though the body says code 1,
    // and /refused decides false. Configured alone, the same reply is last, so its body is parsed
    // and gives true.
    configure(service.url("/brokenGood") + "," + service.url("/refused"));
    build();
    service.clear();
    EXPECT_FALSE(window->sdkInit());
    EXPECT_EQ(service.targets().size(), 2);
    configure(service.url("/brokenGood"));
    EXPECT_TRUE(window->sdkInit());
}

TEST_F(VVirtulPartyWidgetTest, EarlierBodyIsForgottenWhenTheLastUrlAnswersEmpty)
{
    // The last URL answers empty and the earlier 500 body is not used, so the handshake fails.
    configure(service.url("/brokenGood") + "," + service.url("/empty"));
    build();
    EXPECT_FALSE(window->sdkInit());
}

TEST_F(VVirtulPartyWidgetTest, EmptyPartsOfTheListAreTriedLikeAnyUrl)
{
    // The empty first part counts as an attempt but sends nothing, so only one request reaches the
    // service.
    configure("," + service.url("/good"));
    build();
    service.clear();
    EXPECT_TRUE(window->sdkInit());
    EXPECT_EQ(service.targets().size(), 1);
    // An empty last part decides, and it fails.
    configure(service.url("/empty") + ",");
    EXPECT_FALSE(window->sdkInit());
}

// --- failures and the start page -------------------------------------------------------------

TEST_F(VVirtulPartyWidgetTest, EmptySdkinitShowsBothBoxesAndStillLoadsThePage)
{
    // An empty list shows the config box, then the network box, both without waiting. No request
    // is sent, yet the start page is still queued with a userId query and the mover is created.
    configure("");
    build();
    EXPECT_EQ(boxTexts(), (QStringList{QString::fromUtf8("提示|请检查配置文件！|nowait"),
                                       QString::fromUtf8("提示|请检查网络！|nowait")}));
    EXPECT_TRUE(service.targets().isEmpty());
    EXPECT_TRUE(queuedUrl().startsWith("http://pages.test/live.html?userId=")) << queuedUrl().toStdString();
    EXPECT_NE(window->mover(), nullptr);
}

TEST_F(VVirtulPartyWidgetTest, RefusedHandshakeShowsTheNetworkBox)
{
    // A refusal shows only the network box, and the page is still queued.
    configure(service.url("/refused"));
    build();
    EXPECT_EQ(boxTexts(), QStringList{QString::fromUtf8("提示|请检查网络！|nowait")});
    EXPECT_FALSE(queuedUrl().isEmpty());
    // Given up as the program ends: no box.
    closeBoxes();
    MyMessageBox::clearShownBoxes();
    // While ending is set, initPage gives up the handshake without a box; the flag is cleared
    // again so later cases are unaffected.
    VHttpComm::setEnding(true);
    window->initPage();
    VHttpComm::setEnding(false);
    EXPECT_TRUE(boxTexts().isEmpty());
}

// --- closing ---------------------------------------------------------------------------------

TEST_F(VVirtulPartyWidgetTest, ClosingTheWindowQuitsTheEventLoop)
{
    configure(service.url("/good"));
    build();
    QWidget other;
    other.show();
    window->show();
    // The close is posted so that it runs inside exec(). Another top-level window stays visible,
    // so the loop must be quit by the close itself, not by the last window going.
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
    // Fail-safe only: a loop that never quits ends the test with 3.
    QTimer failSafe;
    failSafe.setSingleShot(true);
    // Exit code 3 only if nothing else quits the loop within 10 s.
    QObject::connect(&failSafe, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    failSafe.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(other.isVisible());
}

TEST_F(VVirtulPartyWidgetTest, CloseCefWidgetQuitsWithoutDeletingTheWindow)
{
    configure(service.url("/good"));
    build();
    QPointer<VVirtulPartyWidget> guard(window.get());
    // closeCefWidget quits the loop. Pending deferred deletes are then run, so a deleteLater on
    // the window would already have happened; the guard shows it did not.
    QTimer::singleShot(0, window.get(), [this] { window->closeCefWidget(); });
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    failSafe.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard.isNull());
}
