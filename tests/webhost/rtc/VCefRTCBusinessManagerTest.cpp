#include "PageWindowFixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <random>

#include "LogCapture.h"
#include "Tamsel.h"
#include "VCefQueryManager.h"
#include "VCefRTCBusinessManager.h"
#include "VCefRTCSignalRelay.h"
#include "VLogLimiter.h"
#include "kivoARTCController.h"

#include "agora/RtcSim.h"

using agora::sim::RtcSim;

namespace {

// Who waits on the signals the voice queries wait for. QObject::receivers is protected; a pointer
// to it taken here reads it on a plain controller. A class derived from the controller would
// still be under construction when the engine's thread first calls it as its handler.
struct Receivers : QObject
{
    // The waits listen on the controller's relay.
    static int waitingOn(kivoARTCController *controller)
    {
        const QObject *c = VCefRTCSignalRelay::of(controller);
        const auto count = &Receivers::receivers;
        return (c->*count)(SIGNAL(sigEnterSDKRoomSuc())) + (c->*count)(SIGNAL(sigSDKRoomJoinCancelled(quint64))) +
               (c->*count)(SIGNAL(sigExitSDKRoomSuc())) + (c->*count)(SIGNAL(sigSwitchSDKRoleSuc())) +
               (c->*count)(SIGNAL(sigSDKError(int, QString)));
    }
};

const char *const kDone = R"({"state":1,"errorMsg":""})";
const char *const kRefused = R"({"state":0,"errorMsg":""})";
const char *const kBadParam = R"({"state":-1,"errorMsg":"消息参数错误"})";

// Through the client's own log handler, while it lives.
struct Logged
{
    QtMessageHandler capture = qInstallMessageHandler(nullptr);
    Logged() { initVLog(true, false); }
    ~Logged() { uninitNano(); qInstallMessageHandler(capture); }
    static QStringList lines()
    {
        QStringList lines;
        for (const QFileInfo &f : QDir("log/shell").entryInfoList({"*.log"}, QDir::Files, QDir::Name)) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly))
                lines += QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        }
        return lines;
    }
};

} // namespace

// Page windows whose replies stay queued, a controller on the simulated engine, and the voice
// queries reached through the query manager as pages reach them.
class VCefRTCBusinessManagerTest : public PageWindowFixture
{
protected:
    void SetUp() override
    {
        PageWindowFixture::SetUp();
        RtcSim::reset();
        // The lines each case counts are limited a second: none spent by the case before.
        VLogLimiter::getInstance()->reset();
        kivoARTCController::setMessageBoxSeam([](const QString &, const QString &) {});
        work.write(QStringLiteral("config/ambrel.json"), R"({"CEF_ShowDevToos": "0", "RtcAppId": "app-123"})");
        QuadrelConfig::getInstance()->reload();
        // The query manager's own voice manager comes on the next turn of the event loop; ours
        // replaces its handlers after that.
        VCefQueryManager::getInstance();
        QCoreApplication::sendPostedEvents();
        m_controller.reset(new kivoARTCController);
        m_manager.reset(new VCefRTCBusinessManager(m_controller.get()));
        m_window = makeWindow();
        RtcSim::clearJournal();
    }
    void TearDown() override
    {
        m_manager.reset();
        PageWindowFixture::TearDown();
        m_controller.reset();
        agora::rtc::IRtcEngine::release();
        kivoARTCController::setMessageBoxSeam(nullptr);
        RtcSim::reset();
        QCoreApplication::processEvents();
    }

    void ask(const QString &json, VCefWidgetAbstract *from = nullptr)
    {
        VCefQueryManager::getInstance()->onQuery(json.toUtf8(), from ? from : m_window);
    }
    // Lets the engine's pending events run and what they settle answer.
    void settle()
    {
        EXPECT_TRUE(RtcSim::waitIdle());
        settleAnd([] { return false; });
    }
    // Lets what the engine's events settle answer, looking after each turn.
    void settleAnd(const std::function<bool()> &look)
    {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            look();
        }
    }
    QList<Reply> answers(VCefWidgetAbstract *w = nullptr) { return replies(w ? w : m_window); }
    bool answeredTimes(int count, VCefWidgetAbstract *w = nullptr)
    {
        return waitUntil([&] { return answers(w).size() >= count; });
    }
    Reply answerTo(qint64 queryId, VCefWidgetAbstract *w = nullptr)
    {
        for (const Reply &r : answers(w))
            if (r.queryId == queryId)
                return r;
        return Reply();
    }
    // Asks and waits for the answer.
    Reply ask1(qint64 queryId, const QString &funcName, const QString &param = QStringLiteral("{}"))
    {
        ask(QStringLiteral(R"({"funcName":"%1","queryId":%2,"param":%3})").arg(funcName).arg(queryId).arg(param));
        waitUntil([&] { return answerTo(queryId).queryId == queryId; });
        return answerTo(queryId);
    }
    // The user set and the room joined, through the queries.
    void joined()
    {
        ASSERT_EQ(ask1(900, "rtcSetSDKUserInfo", R"({"token":"tok","userId":5})").text, kDone);
        ASSERT_EQ(ask1(901, "rtcEnterSDKRoom", R"({"roomId":"123"})").text, kDone);
        settle();
        RtcSim::clearJournal();
        m_log.clear();
    }
    // Enters 2 (from our window) and 3 (from the window returned), both waiting for the engine.
    VCefWidgetOSR *twoWaitingEnters()
    {
        VCefWidgetOSR *other = makeWindow();
        EXPECT_EQ(ask1(1, "rtcSetSDKUserInfo", R"({"token":"tok","userId":5})").text, kDone);
        RtcSim::setReturnCode("joinChannel", 0);
        ask(R"({"funcName":"rtcEnterSDKRoom","queryId":2,"param":{"roomId":"123"}})");
        ask(R"({"funcName":"rtcEnterSDKRoom","queryId":3,"param":{"roomId":"123"}})", other);
        settle();
        EXPECT_EQ(waiting(), 6);
        EXPECT_EQ(answers().size(), 1);
        return other;
    }
    int logCount(const QString &line) const { return m_log.lines().count(line); }
    int waiting() const { return Receivers::waitingOn(m_controller.get()); }

    LogCapture m_log;
    std::unique_ptr<kivoARTCController> m_controller;
    std::unique_ptr<VCefRTCBusinessManager> m_manager;
    VCefWidgetOSR *m_window = nullptr;
};

// --- registration ----------------------------------------------------------------------------

TEST_F(VCefRTCBusinessManagerTest, EveryVoiceQueryIsAnsweredForAnyWindow)
{
    const QStringList names = {
        "rtcSetSDKUserInfo", "rtcEnterSDKRoom", "rtcExitSDKRoom", "rtcSwitchSDKRole", "rtcStartRtmpStream",
        "rtcStopRtmpStream", "rtcSetMuteLocalAudioStream", "rtcSetMuteRemoteAudioStream",
        "rtcSetMuteAllRemoteAudioStreams", "rtcSetEnableLoopbackRecording", "rtcGetCurrentSpeakerDevice",
        "rtcGetSpeakList", "rtcSetSpeakDevice", "rtcGetCurrentMicDevice", "rtcGetMicList", "rtcSetMicDevice",
        "rtcSetSpeakerVoice", "rtcSetMicVoice", "rtcSetMicDeviceVoice", "rtcGetMicDeviceVoice", "rtcSetANS",
        "rtcGetANS", "rtcSetAGC", "rtcGetAGC", "rtcSetAEC", "rtcGetAEC"};
    for (int i = 0; i < names.size(); ++i)
        ask(QStringLiteral(R"({"funcName":"%1","queryId":%2,"param":{}})").arg(names[i]).arg(i + 1));
    ASSERT_TRUE(answeredTimes(names.size()));
    settle();
    const QList<Reply> got = answers();
    ASSERT_EQ(got.size(), names.size());
    QSet<qint64> ids;
    for (const Reply &r : got) {
        ids.insert(r.queryId);
        EXPECT_TRUE(QJsonDocument::fromJson(r.text.toUtf8()).isObject()) << r.text.toStdString();
        EXPECT_FALSE(r.text.contains("消息")) << names.value(int(r.queryId) - 1).toStdString() << r.text.toStdString();
    }
    EXPECT_EQ(ids.size(), names.size());
}

TEST_F(VCefRTCBusinessManagerTest, QueriesAfterTheManagerIsGoneFindAnEmptyHandler)
{
    m_manager.reset();
    ask(R"({"funcName":"rtcGetANS","queryId":4})");
    ASSERT_EQ(answers().size(), 1);
    EXPECT_EQ(answers()[0].text, QStringLiteral(R"({"state":-1,"errorMsg":"消息处理逻辑为空"})"));
}

// --- entering --------------------------------------------------------------------------------

TEST_F(VCefRTCBusinessManagerTest, EnterBeforeTheUserIsSetIsRefusedAtOnce)
{
    const Reply r = ask1(3, "rtcEnterSDKRoom", R"({"roomId":"123"})");
    EXPECT_EQ(r.text, QStringLiteral(R"({"state":-1,"errorMsg":"SDK进房失败"})"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(RtcSim::calls().contains("joinChannel"));
    // The refused wait leaves nothing connected.
    EXPECT_EQ(waiting(), 0);
    ASSERT_EQ(ask1(4, "rtcSetSDKUserInfo", R"({"token":"tok","userId":5})").text, kDone);
    ASSERT_EQ(ask1(5, "rtcEnterSDKRoom", R"({"roomId":"123"})").text, kDone);
    settle();
    EXPECT_EQ(logCount("lambda:joinEnterSDKRoom Success"), 1);
    EXPECT_EQ(answers().size(), 3);
}

TEST_F(VCefRTCBusinessManagerTest, EnterJoinsAsTheUserAndIsAnsweredAfterTheJoinEvent)
{
    ASSERT_EQ(ask1(1, "rtcSetSDKUserInfo", R"({"token":"tok-9","userId":77})").text, kDone);
    // The engine takes the join but reports nothing until told to.
    RtcSim::setReturnCode("joinChannel", 0);
    ask(R"({"funcName":"rtcEnterSDKRoom","queryId":2,"param":{"roomId":"r-1"}})");
    settle();
    EXPECT_EQ(answers().size(), 1);
    EXPECT_TRUE(RtcSim::journal().contains("joinChannel(token=tok-9, channelId=r-1, info=null, uid=77)"));
    EXPECT_EQ(waiting(), 3);

    ASSERT_TRUE(RtcSim::post([](agora::rtc::IRtcEngineEventHandler *h) { h->onJoinChannelSuccess("r-1", 77, 3); }));
    ASSERT_TRUE(answeredTimes(2));
    EXPECT_EQ(answerTo(2).text, kDone);
    EXPECT_TRUE(answerTo(2).ok);
    EXPECT_EQ(logCount("lambda:joinEnterSDKRoom Success"), 1);
    EXPECT_EQ(waiting(), 0);
}

TEST_F(VCefRTCBusinessManagerTest, EnterForTheJoinedRoomIsConfirmedWithoutTheEngine)
{
    joined();
    EXPECT_EQ(ask1(7, "rtcEnterSDKRoom", R"({"roomId":"123"})").text, kDone);
    EXPECT_FALSE(RtcSim::calls().contains("joinChannel"));
    EXPECT_EQ(waiting(), 0);
}

TEST_F(VCefRTCBusinessManagerTest, AnEngineErrorAnswersTheWaitingEnterWithItsCodeAndText)
{
    RtcSim::scriptError("joinChannel", 110, QStringLiteral("token \"expired\""));
    ASSERT_EQ(ask1(1, "rtcSetSDKUserInfo", R"({"token":"tok","userId":5})").text, kDone);
    const Reply r = ask1(2, "rtcEnterSDKRoom", R"({"roomId":"123"})");
    EXPECT_EQ(r.text, QStringLiteral(R"({"state":110,"errorMsg":"token \"expired\""})"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(QJsonDocument::fromJson(r.text.toUtf8()).object().value("errorMsg").toString(),
              QStringLiteral("token \"expired\""));
    EXPECT_EQ(logCount("lambda:joinEnterSDKRoom failed"), 1);
    EXPECT_EQ(waiting(), 0);
    // No report of the join the error ended is awaited: the room asked for again is joined.
    RtcSim::clearScriptedErrors();
    EXPECT_EQ(ask1(3, "rtcEnterSDKRoom", R"({"roomId":"123"})").text, kDone);
}

TEST_F(VCefRTCBusinessManagerTest, OneEventSettlesEveryWaitingEnter)
{
    VCefWidgetOSR *other = twoWaitingEnters();
    ASSERT_TRUE(RtcSim::post([](agora::rtc::IRtcEngineEventHandler *h) { h->onJoinChannelSuccess("123", 5, 1); }));
    ASSERT_TRUE(answeredTimes(2));
    ASSERT_TRUE(answeredTimes(1, other));
    EXPECT_EQ(answerTo(2).text, kDone);
    EXPECT_EQ(answerTo(3, other).text, kDone);
    EXPECT_EQ(waiting(), 0);
}

TEST_F(VCefRTCBusinessManagerTest, AnyEngineErrorSettlesEveryWaitingEnter)
{
    VCefWidgetOSR *other = twoWaitingEnters();
    ASSERT_TRUE(RtcSim::post([](agora::rtc::IRtcEngineEventHandler *h) { h->onError(1003, "camera busy"); }));
    ASSERT_TRUE(answeredTimes(2));
    ASSERT_TRUE(answeredTimes(1, other));
    EXPECT_EQ(answerTo(2).text, QStringLiteral(R"({"state":1003,"errorMsg":"camera busy"})"));
    EXPECT_EQ(answerTo(3, other).text, QStringLiteral(R"({"state":1003,"errorMsg":"camera busy"})"));
    EXPECT_EQ(logCount("lambda:joinEnterSDKRoom failed"), 2);
    EXPECT_EQ(waiting(), 0);
}

// --- leaving ---------------------------------------------------------------------------------

TEST_F(VCefRTCBusinessManagerTest, ExitOutsideARoomIsConfirmedTwiceAndAnswered)
{
    const Reply r = ask1(8, "rtcExitSDKRoom");
    EXPECT_EQ(r.text, kDone);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(logCount("[ARTC] kivoARTCController::exitSDKRoom exitSDKRoom noEnterRoom"), 2);
    EXPECT_EQ(logCount("lambda:joinExitSDKRoom Success"), 1);
    EXPECT_FALSE(RtcSim::calls().contains("leaveChannel"));
}

TEST_F(VCefRTCBusinessManagerTest, AnEnterAskedRightAfterAnExitKeepsItsJoin)
{
    ASSERT_EQ(ask1(1, "rtcSetSDKUserInfo", R"({"token":"tok","userId":5})").text, kDone);
    // Both arrive in one read, before the event loop turns: the exit's confirming call must not
    // cancel the join the enter has started.
    RtcSim::setReturnCode("joinChannel", 0);
    ask(R"({"funcName":"rtcExitSDKRoom","queryId":2})");
    ask(R"({"funcName":"rtcEnterSDKRoom","queryId":3,"param":{"roomId":"r-1"}})");
    settle();
    EXPECT_FALSE(RtcSim::calls().contains("leaveChannel"));
    ASSERT_TRUE(RtcSim::post([](agora::rtc::IRtcEngineEventHandler *h) { h->onJoinChannelSuccess("r-1", 5, 3); }));
    ASSERT_TRUE(answeredTimes(3));
    EXPECT_EQ(answerTo(2).text, kDone);
    EXPECT_EQ(answerTo(3).text, kDone);
}

TEST_F(VCefRTCBusinessManagerTest, ExitFromTheRoomIsAnsweredAfterTheLeaveEvent)
{
    joined();
    const Reply r = ask1(9, "rtcExitSDKRoom");
    EXPECT_EQ(r.text, kDone);
    EXPECT_FALSE(RtcSim::inChannel());
    EXPECT_EQ(RtcSim::calls().count("leaveChannel"), 1);
    EXPECT_EQ(waiting(), 0);
}

TEST_F(VCefRTCBusinessManagerTest, ExitRefusedOrFailingIsAnsweredWithItsError)
{
    joined();
    RtcSim::setReturnCode("leaveChannel", -7);
    Reply r = ask1(10, "rtcExitSDKRoom");
    EXPECT_EQ(r.text, QStringLiteral(R"({"state":-1,"errorMsg":"SDK退房失败"})"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(waiting(), 0);
    RtcSim::clearReturnCodes();
    RtcSim::scriptError("leaveChannel", 5, QStringLiteral("bye"));
    r = ask1(11, "rtcExitSDKRoom");
    EXPECT_EQ(r.text, QStringLiteral(R"({"state":5,"errorMsg":"bye"})"));
    EXPECT_EQ(logCount("lambda:joinExitSDKRoom failed"), 1);
}

TEST_F(VCefRTCBusinessManagerTest, AnExitWhoseLeaveIsNeverReportedHoldsNoLaterAnswer)
{
    joined();
    // The engine takes the leave and the next join, and reports neither by itself.
    RtcSim::setReturnCode("leaveChannel", 0);
    RtcSim::setReturnCode("joinChannel", 0);
    ask(R"({"funcName":"rtcExitSDKRoom","queryId":2})");
    ask(R"({"funcName":"rtcEnterSDKRoom","queryId":3,"param":{"roomId":"456"}})");
    settle();
    EXPECT_EQ(answers().size(), 2); // those of joining
    ASSERT_TRUE(RtcSim::post([](agora::rtc::IRtcEngineEventHandler *h) { h->onJoinChannelSuccess("456", 5, 3); }));
    // The join answers the enter; the exit asked before it, whose leave the engine accepted, is
    // answered first.
    ASSERT_TRUE(answeredTimes(4));
    EXPECT_EQ(answers()[2].queryId, 2);
    EXPECT_EQ(answers()[2].text, kDone);
    EXPECT_EQ(answers()[3].queryId, 3);
    EXPECT_EQ(answers()[3].text, kDone);
    EXPECT_EQ(waiting(), 0);
}

// --- switching rooms -------------------------------------------------------------------------

// Room switches played against an engine that reports after a delay: each query gets one answer,
// true when given, and the client ends in the last room asked for, ready for the next enter.
TEST_F(VCefRTCBusinessManagerTest, RoomSwitchesAreAnsweredTruthfullyWhateverTheTiming)
{
    const int delay = 200;
    const QString done = kDone;
    const QString cancelled = QStringLiteral(R"({"state":-2,"errorMsg":"SDK进房已取消"})");
    const QString refused = QStringLiteral(R"({"state":-1,"errorMsg":"SDK进房失败"})");
    // Steps other than a room: a role switch (answered only when the engine confirms it), the
    // page loaded again, an enter for no room.
    const QString role = QStringLiteral("@role");
    const QString reload = QStringLiteral("@reload");
    const QString noRoom = QStringLiteral("@none");
    struct Step
    {
        QString room; // empty: exit
        int gapMs;    // before the next step; 0: both in one read; -1: the engine reports all it
                      // has before the client looks (the reports wait in its queue)
        QString answer; // empty: none
        bool atOnce = false; // answered before the next step is asked
    };
    const QString leaveError = QStringLiteral(R"({"state":5,"errorMsg":"bye"})");
    const QString roleError = QStringLiteral(R"({"state":7,"errorMsg":"role failed"})");
    struct Row
    {
        const char *name;
        QString startRoom; // entered first, with no delay
        QList<Step> steps;
        QString endRoom;
        bool leaveReportsError = false; // the engine reports an error instead of the leave
        bool leaveRefused = false;      // the engine refuses every leave
        bool roleReportsError = false;  // the engine reports an error instead of the role change
        bool joinNeverReported = false; // the engine takes every join and never reports it
        int joinReportLagMs = 0;        // the engine is in the room this long before it reports
        bool joinReportsError = false;  // the engine reports its own error instead of every join
        int waitLimitMs = VCefRTCBusinessManager::kWaitLimitMs;
        bool leaveReportedAtOnce = false; // before the leave call returns
    };
    const QString joinError = QStringLiteral(R"({"state":110,"errorMsg":"join failed"})");
    const QList<Row> rows = {
        {"exit, enter at once", "r-1", {{"", 0, done}, {"r-2", 0, done}}, "r-2"},
        {"exit, enter 100 ms later", "r-1", {{"", 100, done}, {"r-2", 0, done}}, "r-2"},
        {"exit, enter as the leave is reported", "r-1", {{"", delay, done}, {"r-2", 0, done}}, "r-2"},
        {"enter, exit while joining", "", {{"r-3", delay / 4, cancelled}, {"", 0, done}}, ""},
        {"enter, enter while joining, exit, enter", "",
         {{"r-3", 0, cancelled}, {"r-4", 0, cancelled}, {"", 0, done}, {"r-5", 0, done}}, "r-5"},
        {"exit, exit", "r-1", {{"", 0, done}, {"", 0, done}}, ""},
        {"the same room twice while joining", "", {{"r-3", 0, done}, {"r-3", 0, refused}}, "r-3"},
        {"the same room again once in it", "", {{"r-3", 2 * delay, done}, {"r-3", 0, done}}, "r-3"},
        // The room left is entered again while the leave is under way: it is joined again.
        {"exit, enter the same room 100 ms later", "r-1", {{"", 100, done}, {"r-1", 0, done}}, "r-1"},
        // A refused switch moves the room asked for, not the room the client is in.
        {"a refused switch twice, then the room the client is in", "r-1",
         {{"r-2", 0, refused}, {"r-2", 0, refused}, {"r-1", 0, done}}, "r-1"},
        {"exit, then the same new room twice while the leave is under way", "r-1",
         {{"", 20, done}, {"r-2", 20, done}, {"r-2", 0, refused}}, "r-2"},
        {"a leave reported as an error, exit, enter the same room", "r-1",
         {{"", delay + 100, leaveError}, {"", 0, done}, {"r-1", 0, done}}, "r-1", true},
        {"enter, enter another room while joining", "", {{"r-3", 20, cancelled}, {"r-4", 0, done}}, "r-4"},
        // A join the engine will not leave is not cancelled: what would have left it is refused.
        {"enter, enter another room and exit while joining, the leave refused", "",
         {{"r-3", 20, done}, {"r-4", 0, refused}, {"", 0, QStringLiteral(R"({"state":-1,"errorMsg":"SDK退房失败"})")}},
         "r-3", false, true},
        // The leave's report still waits to be handled when the join, and the second enter's
        // answer at once, have come: the exit is still answered first.
        {"exit, the same room twice, reports waiting", "r-1", {{"", -1, done}, {"r-1", -1, done}, {"r-1", 0, done}}, "r-1"},
        // An engine error fails the enter of a join under way, and that join is left: the client
        // never goes on into a room the page was told it did not enter.
        {"every leave reported as an error: exit, enter another room 50 ms later", "r-1",
         {{"", 50, leaveError}, {"r-2", 0, leaveError}}, "", true},
        {"a role switch answered by an error: role, exit, enter another room 50 ms later", "r-1",
         {{role, 0, QString()}, {"", 50, roleError}, {"r-2", 0, roleError}}, "", false, false, true},
        {"enter another room while joining, every leave reported as an error", "",
         {{"r-3", 20, cancelled}, {"r-1", 0, leaveError}}, "", true},
        // The error reporting the leave of a join under way: no report of that join is to come.
        {"every leave reported as an error: enter, exit while joining, the room again after the error", "",
         {{"r-3", 20, cancelled}, {"", 600, done}, {"r-3", 0, done}}, "r-3", true},
        // The join is reported, an enter for another room refused, then the error comes: the join
        // is still left, though the room last asked for has moved.
        {"a join reported, an enter refused, then the error of an earlier leave", "",
         {{"r-3", 0, cancelled}, {"r-1", -1, leaveError}, {"r-3", 0, refused}}, "", true},
        // A refusal is answered at once, not held behind a join the engine never reports.
        {"a refusal behind a join the engine never reports", "",
         {{"r-3", 0, cancelled}, {noRoom, 0, refused, true}, {"", 0, done}}, "", false, false, false, true},
        // The join is reported after the page was loaded again: its answer is not the new page's.
        {"a page reloaded while its enter waits", "", {{"r-3", 20, QString()}, {reload, delay + 50, QString()}, {"", 0, done}}, ""},
        {"engine error with a refused leave", "", {{"@push", 0, done}, {"r-1", 0, done}}, "r-1", false, true},
        // A join report on its way as the room is left and asked for again is not the new join's.
        {"a join reported late, its room left for another and asked for again meanwhile", "",
         {{"r-3", 1000, cancelled}, {"r-4", 0, cancelled}, {"r-3", 2200, cancelled}, {"", 0, done}}, "", false, false, false, false, 2000},
        // Each enter is answered with the engine's error: one as the engine takes the next join,
        // the last at its limit.
        {"every join reported as an error and every leave refused: the room three times", "",
         {{"r-1", 0, joinError}, {"r-1", 0, joinError}, {"r-1", 0, joinError}}, "", false, true, false, false, 0, true, 1000},
        {"two engine errors during a join whose leave is refused", "", {{"@push", 0, done}, {"@push", 0, done}, {"r-1", 0, done}}, "r-1", false, true},
        {"enter, exit while joining with the leave reported at once, the room again", "",
         {{"r-3", 20, cancelled}, {"", 20, done}, {"r-3", 0, done}}, "r-3", false, false, false, false, 0, false,
         VCefRTCBusinessManager::kWaitLimitMs, true},
    };
    ASSERT_EQ(ask1(1, "rtcSetSDKUserInfo", R"({"token":"tok","userId":5})").text, kDone);
    int pushes = 0; // each to a URL of its own, so none is taken for a repeat
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        VCefWidgetOSR *page = makeWindow();
        int reloadedAt = -1; // the page's queued requests when it was loaded again
        int reloadStep = 0;  // and the step that did it
        const auto send = [&](int id, const QString &room) {
            if (room == reload) {
                reloadedAt = page->queuedRequests().size();
                reloadStep = id;
                page->loadUrl(QStringLiteral("http://pages.test/room.html"));
                return;
            }
            ask(room.isEmpty() ? QStringLiteral(R"({"funcName":"rtcExitSDKRoom","queryId":%1})").arg(id)
                : room == role ? QStringLiteral(R"({"funcName":"rtcSwitchSDKRole","queryId":%1,"param":{"roleType":1}})").arg(id)
                : room == "@push" ? QStringLiteral(R"({"funcName":"rtcStartRtmpStream","queryId":%1,"param":{"url":"rtmp://p/%2"}})").arg(id).arg(++pushes)
                               : QStringLiteral(R"({"funcName":"rtcEnterSDKRoom","queryId":%1,"param":{"roomId":"%2"}})")
                                     .arg(id)
                                     .arg(room == noRoom ? QString() : room),
                page);
        };
        const auto sendAndWait = [&](int id, const QString &room) {
            send(id, room);
            waitUntil([&] { return answerTo(id, page).queryId == id; });
            return answerTo(id, page).text;
        };
        RtcSim::setEventDelayMs(0);
        int asked = 0;
        if (!row.startRoom.isEmpty()) {
            ASSERT_EQ(sendAndWait(100, row.startRoom), done);
            settle();
            ++asked;
        }
        RtcSim::setEventDelayMs(delay);
        RtcSim::scriptError("startRtmpStreamWithoutTranscoding", 9, QStringLiteral("rtmp failed")); // "@push" meets it
        if (row.leaveReportsError)
            RtcSim::scriptError("leaveChannel", 5, QStringLiteral("bye"));
        if (row.leaveRefused)
            RtcSim::setReturnCode("leaveChannel", -7);
        if (row.roleReportsError)
            RtcSim::scriptError("setClientRole", 7, QStringLiteral("role failed"));
        if (row.joinNeverReported)
            RtcSim::setReturnCode("joinChannel", 0);
        if (row.joinReportsError)
            RtcSim::scriptError("joinChannel", 110, QStringLiteral("join failed"));
        RtcSim::setJoinReportLagMs(row.joinReportLagMs);
        RtcSim::setLeaveReportedAtOnce(row.leaveReportedAtOnce);
        m_manager->setWaitLimitMs(row.waitLimitMs);
        for (int i = 0; i < row.steps.size(); ++i) {
            send(i + 1, row.steps[i].room);
            if (row.steps[i].atOnce) {
                EXPECT_TRUE(waitUntil([&] { return answerTo(i + 1, page).queryId == i + 1; })) << "step " << i + 1 << " held";
            }
            if (row.steps[i].gapMs > 0) {
                waitUntil([] { return false; }, row.steps[i].gapMs);
            } else if (row.steps[i].gapMs < 0) {
                EXPECT_TRUE(RtcSim::waitIdle());
            }
        }
        int roles = 0;
        for (const Step &step : row.steps) {
            asked += step.answer.isEmpty() ? 0 : 1;
            roles += step.room == role ? 1 : 0;
        }
        EXPECT_TRUE(answeredTimes(asked, page));
        settle();
        RtcSim::clearScriptedErrors();
        RtcSim::clearReturnCodes();
        RtcSim::setJoinReportLagMs(0);
        RtcSim::setLeaveReportedAtOnce(false);
        for (int i = 0; i < row.steps.size(); ++i)
            EXPECT_EQ(answerTo(i + 1, page).text.toStdString(), row.steps[i].answer.toStdString()) << "step " << i + 1;
        // The answers come in the order asked, so the last success the page saw is where it is;
        // after an engine error, in no room.
        QString told;
        for (const Reply &r : answers(page)) {
            if (r.text == done)
                told = r.queryId == 100 ? row.startRoom : row.steps.value(int(r.queryId) - 1).room;
            else if (r.text != refused && r.text != cancelled && !r.text.contains(QStringLiteral("SDK退房失败")))
                told.clear();
        }
        // The page loaded again gets nothing asked before.
        if (reloadedAt >= 0) {
            const QList<stuCefViewRequest> sent = page->queuedRequests();
            for (int i = reloadedAt; i < sent.size(); ++i) {
                if (sent[i].type != 7)
                    continue;
                QDataStream in(sent[i].payload);
                qint64 id = 0;
                in >> id;
                EXPECT_FALSE(id >= 1 && id < reloadStep) << "the reloaded page got the answer to step " << id;
            }
        }
        EXPECT_EQ(told.toStdString(), row.endRoom.toStdString()) << "the page was last told";
        // No refused leave left a room the page was told it is in muted.
        if (!told.isEmpty()) {
            EXPECT_EQ(lastOf(RtcSim::journal().filter("muteAllRemoteAudioStreams(")).toStdString(), "muteAllRemoteAudioStreams(false)");
        }
        EXPECT_EQ(RtcSim::channel().toStdString(), row.endRoom.toStdString());
        EXPECT_EQ(RtcSim::inChannel(), !row.endRoom.isEmpty());
        // The next enter works: at once for the room the client is in, through a join otherwise.
        const QString next = row.endRoom.isEmpty() ? QStringLiteral("r-9") : row.endRoom;
        EXPECT_EQ(sendAndWait(200, next), done);
        EXPECT_EQ(RtcSim::channel(), next);
        // A role switch the engine confirms settles those it never confirmed as well.
        if (roles > 0) {
            EXPECT_EQ(sendAndWait(202, role), done);
            asked += roles + 1;
        }
        EXPECT_EQ(sendAndWait(201, QString()), done);
        settle();
        EXPECT_FALSE(RtcSim::inChannel());
        QSet<qint64> ids;
        for (const Reply &r : answers(page))
            ids.insert(r.queryId);
        EXPECT_EQ(answers(page).size(), asked + 2);
        EXPECT_EQ(ids.size(), asked + 2);
    }
    EXPECT_EQ(waiting(), 0);
}

// Random sequences of enters, exits and role switches against an engine that reports after 0 to
// 30 ms, checked against the engine's own state as each answer is given (the test looks before
// every event the client handles): each enter and exit is answered once; state 1 holds when it
// is given (an enter: the engine is in that room; an exit: in none, not joining either) unless a
// later enter or exit was asked by then; other answers are the known refusals or the engine error
// of the sequence; the answers other than refusals come in the order asked; and the engine ends
// in the room of the last state-1 answer, or in none when an engine error was answered after it.
// Half the sequences start in a room; a quarter meet one engine fault (an error reported instead
// of a join, leave or role change, one of these calls refused, or a push's error, leaves refused). A failing sequence is printed
// with its seed and number, so it can be replayed or written as a row above.
TEST_F(VCefRTCBusinessManagerTest, RandomRoomSequencesAreAnsweredAsTheEngineStands)
{
    const QStringList refusals = {QStringLiteral(R"({"state":-1,"errorMsg":"SDK进房失败"})"),
                                  QStringLiteral(R"({"state":-1,"errorMsg":"SDK退房失败"})")};
    const QString cancelled = QStringLiteral(R"({"state":-2,"errorMsg":"SDK进房已取消"})");
    struct Fault
    {
        const char *call;
        int code;
        const char *message; // null: the call returns the code; otherwise the engine reports it
        bool leaveRefused = false; // and every leave is refused
    };
    const Fault faultKinds[] = {{"joinChannel", 110, "join failed"},  {"leaveChannel", 5, "leave failed"},
                                {"setClientRole", 7, "role failed"},  {"joinChannel", -17, nullptr},
                                {"leaveChannel", -7, nullptr},        {"setClientRole", -3, nullptr}, {"startRtmpStreamWithoutTranscoding", 9, "rtmp failed", true},
                                {"joinChannel", 110, "join failed", true}};
    const quint32 seeds[] = {1, 7, 27, 102, 124, 2024};
    const int perSeed = 50;
    enum Kind { Enter, Exit, Role };
    struct Request
    {
        Kind kind;
        QString room; // enter
        int role;     // role switch
        int gapMs;    // before the next request; -1: the engine reports all it has before the
                      // client looks
    };
    ASSERT_EQ(ask1(1, "rtcSetSDKUserInfo", R"({"token":"tok","userId":5})").text, kDone);
    m_manager->setWaitLimitMs(2000);
    // Runs `look` before every event the client handles, so an answer is judged as the engine
    // stands when it is given.
    struct BeforeEachEvent : QObject
    {
        std::function<void()> look;
        bool eventFilter(QObject *, QEvent *) override
        {
            if (look) {
                const std::function<void()> now = look;
                look = nullptr; // not again from within
                now();
                look = now;
            }
            return false;
        }
    } beforeEachEvent;
    QCoreApplication::instance()->installEventFilter(&beforeEachEvent);
    int failed = 0;
    int played = 0;
    for (const quint32 seed : seeds) {
        std::mt19937 random(seed);
        const auto below = [&random](int n) { return int(random() % quint32(n)); };
        for (int number = 0; number < perSeed && failed < 5; ++number) {
            const int delay = below(31);
            const QString startRoom = below(2) == 0 ? QString() : QStringLiteral("r-%1").arg(1 + below(3));
            const int faultPick = below(4) == 0 ? below(int(sizeof(faultKinds) / sizeof(faultKinds[0]))) : -1;
            QList<Request> requests;
            const int count = 2 + below(5);
            const int pushAt = faultPick >= 0 && QByteArray(faultKinds[faultPick].call).startsWith("startRtmp") ? below(count) : -1;
            for (int i = 0; i < count; ++i) {
                const int pick = below(10);
                const Kind kind = pick < 5 ? Enter : pick < 8 ? Exit : Role;
                // A third in one read with the next, a sixth with the engine's reports waiting;
                // otherwise up to just after the event.
                const int gap = below(6);
                requests.append({kind, QStringLiteral("r-%1").arg(1 + below(3)), 1 + below(2),
                                 gap < 2 ? 0 : gap == 2 ? -1 : below(delay + 11)});
            }
            QString text = QStringLiteral("seed %1 sequence %2, event delay %3 ms, ").arg(seed).arg(number).arg(delay);
            text += startRoom.isEmpty() ? QStringLiteral("out,") : QStringLiteral("in %1,").arg(startRoom);
            if (faultPick >= 0) {
                const Fault &f = faultKinds[faultPick];
                text += f.message ? QStringLiteral(" %1 reported as error %2,").arg(f.call).arg(f.code)
                                  : QStringLiteral(" %1 returns %2,").arg(f.call).arg(f.code);
                text += f.leaveRefused ? QStringLiteral(" every leave refused,") : QString();
                text += pushAt < 0 ? QString() : QStringLiteral(" pushed with request %1,").arg(pushAt + 1);
            }
            for (const Request &r : requests)
                text += QStringLiteral(" %1 +%2 ms;")
                            .arg(r.kind == Enter ? QStringLiteral("enter ") + r.room
                                                 : r.kind == Exit ? QStringLiteral("exit")
                                                                  : QStringLiteral("role %1").arg(r.role))
                            .arg(r.gapMs);

            VCefWidgetOSR *page = makeWindow();
            QStringList faults;
            RtcSim::setEventDelayMs(0);
            if (!startRoom.isEmpty()) {
                ask(QStringLiteral(R"({"funcName":"rtcEnterSDKRoom","queryId":98,"param":{"roomId":"%1"}})").arg(startRoom), page);
                if (!waitUntil([&] { return answerTo(98, page).queryId == 98; }) || answerTo(98, page).text != kDone)
                    faults << QStringLiteral("the start room was not entered");
                EXPECT_TRUE(RtcSim::waitIdle());
                settleAnd([] { return false; });
            }
            QString engineError;
            if (faultPick >= 0) {
                const Fault &f = faultKinds[faultPick];
                if (f.message) {
                    RtcSim::scriptError(f.call, f.code, QString::fromLatin1(f.message));
                    engineError = QStringLiteral(R"({"state":%1,"errorMsg":"%2"})").arg(f.code).arg(f.message);
                } else {
                    RtcSim::setReturnCode(f.call, f.code);
                }
                if (f.leaveRefused)
                    RtcSim::setReturnCode("leaveChannel", -5);
            }
            RtcSim::setEventDelayMs(delay);
            int sent = 0;        // requests asked so far
            int seen = 0;        // replies looked at so far
            int lastMoved = 0;   // index + 1 of the latest enter or exit asked
            int lastInOrder = 0; // index + 1 of the latest answer other than a refusal
            QString told = startRoom; // where the answers put the page; empty: in no room
            QMap<qint64, int> answered;
            // Looks at the replies that came since the last look, as the engine stands now.
            const auto look = [&] {
                const QList<Reply> got = answers(page);
                for (; seen < got.size(); ++seen) {
                    const Reply &r = got[seen];
                    const int index = int(r.queryId) - 1;
                    if (r.queryId >= 97 && r.queryId <= 99) // the push, the start, the exit that ends the sequence
                        continue;
                    if (index < 0 || index >= requests.size()) {
                        faults << QStringLiteral("an answer to unknown query %1").arg(r.queryId);
                        continue;
                    }
                    const Request &req = requests[index];
                    if (++answered[r.queryId] > 1)
                        faults << QStringLiteral("request %1 answered again: %2").arg(index + 1).arg(r.text);
                    if (req.kind == Role)
                        continue;
                    if (refusals.contains(r.text))
                        continue;
                    if (index + 1 < lastInOrder)
                        faults << QStringLiteral("request %1 answered %2 after request %3").arg(index + 1).arg(r.text).arg(lastInOrder);
                    lastInOrder = index + 1;
                    if (r.text != kDone) {
                        if (r.text == cancelled && req.kind == Enter)
                            continue;
                        if (engineError.isEmpty() || r.text != engineError)
                            faults << QStringLiteral("request %1 answered %2").arg(index + 1).arg(r.text);
                        // An engine error leaves the client in no room: the exit's leave went
                        // on, the enter's join is left.
                        told.clear();
                        continue;
                    }
                    told = req.kind == Enter ? req.room : QString();
                    // A later enter or exit may have moved the engine already.
                    if (lastMoved > index + 1)
                        continue;
                    const QString engine = RtcSim::channel();
                    const bool in = RtcSim::inChannel();
                    if (req.kind == Enter && !(in && engine == req.room))
                        faults << QStringLiteral("enter %1 (request %2) answered state 1 while the engine is %3 %4")
                                      .arg(req.room).arg(index + 1).arg(in ? "in" : "joining or out:").arg(engine);
                    if (req.kind == Exit && !engine.isEmpty())
                        faults << QStringLiteral("exit (request %1) answered state 1 while the engine is %2 %3")
                                      .arg(index + 1).arg(in ? "in" : "joining").arg(engine);
                }
                return false;
            };
            beforeEachEvent.look = look;
            for (const Request &req : requests) {
                if (sent == pushAt)
                    ask(QStringLiteral(R"({"funcName":"rtcStartRtmpStream","queryId":97,"param":{"url":"rtmp://p/%1"}})").arg(played), page);
                ++sent;
                if (req.kind != Role)
                    lastMoved = sent;
                const QString id = QString::number(sent);
                ask(req.kind == Enter ? QStringLiteral(R"({"funcName":"rtcEnterSDKRoom","queryId":%1,"param":{"roomId":"%2"}})").arg(id, req.room)
                    : req.kind == Exit ? QStringLiteral(R"({"funcName":"rtcExitSDKRoom","queryId":%1})").arg(id)
                                       : QStringLiteral(R"({"funcName":"rtcSwitchSDKRole","queryId":%1,"param":{"roleType":%2}})")
                                             .arg(id).arg(req.role),
                    page);
                if (req.gapMs > 0) {
                    waitUntil(look, req.gapMs);
                } else if (req.gapMs < 0) {
                    EXPECT_TRUE(RtcSim::waitIdle());
                }
            }
            // Every enter and exit gets its answer; then nothing more comes.
            const auto allAnswered = [&] {
                look();
                for (int i = 0; i < requests.size(); ++i)
                    if (requests[i].kind != Role && !answered.contains(i + 1))
                        return false;
                return true;
            };
            if (!waitUntil(allAnswered, 20000))
                faults << QStringLiteral("an enter or exit was never answered");
            EXPECT_TRUE(RtcSim::waitIdle());
            settleAnd(look);
            const QString engine = RtcSim::inChannel() ? RtcSim::channel()
                                   : RtcSim::channel().isEmpty() ? QString()
                                                                 : QStringLiteral("joining ") + RtcSim::channel();
            if (engine != told)
                faults << QStringLiteral("the page was last told \"%1\", the engine ends in \"%2\"").arg(told, engine);

            // Out again, for the next sequence; a late second answer would still show.
            RtcSim::clearScriptedErrors();
            RtcSim::clearReturnCodes();
            RtcSim::setEventDelayMs(0);
            ask(R"({"funcName":"rtcExitSDKRoom","queryId":99})", page);
            if (!waitUntil([&] { return answerTo(99, page).queryId == 99; }, 20000))
                faults << QStringLiteral("the closing exit was never answered");
            EXPECT_TRUE(RtcSim::waitIdle());
            settleAnd(look);
            beforeEachEvent.look = nullptr;
            if (RtcSim::inChannel())
                faults << QStringLiteral("still in %1 after the closing exit").arg(RtcSim::channel());
            delete page;
            ++played;
            if (!faults.isEmpty()) {
                ++failed;
                ADD_FAILURE() << text.toStdString() << "\n  " << faults.join("\n  ").toStdString();
            }
        }
    }
    QCoreApplication::instance()->removeEventFilter(&beforeEachEvent);
    EXPECT_EQ(played, int(sizeof(seeds) / sizeof(seeds[0])) * perSeed);
}

// --- switching the role ----------------------------------------------------------------------

TEST_F(VCefRTCBusinessManagerTest, RoleSwitchIsAnsweredOnTheEnginesConfirmation)
{
    joined();
    const Reply r = ask1(12, "rtcSwitchSDKRole", R"({"roleType":1})");
    EXPECT_EQ(r.text, kDone);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(RtcSim::role(), 1);
    EXPECT_EQ(waiting(), 0);
}

TEST_F(VCefRTCBusinessManagerTest, RefusedRoleSwitchAnswersStateZero)
{
    const Reply r = ask1(13, "rtcSwitchSDKRole", R"({"roleType":1})");
    EXPECT_EQ(r.text, kRefused);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(waiting(), 0);
}

TEST_F(VCefRTCBusinessManagerTest, RoleSwitchWaitsOnlyForItsConfirmation)
{
    joined();
    RtcSim::scriptError("setClientRole", 9, QStringLiteral("no"));
    const int before = answers().size();
    ask(R"({"funcName":"rtcSwitchSDKRole","queryId":14,"param":{"roleType":2}})");
    settle();
    EXPECT_EQ(answers().size(), before);
    EXPECT_EQ(waiting(), 1);
}

// A page flooding role switches (never confirmed outside a channel) or enters of a new room each
// (taken by the engine and never reported) keeps only a few waits on the engine; the rest is
// refused at once, the waits answered at their limit, and a plain query after it at once.
TEST_F(VCefRTCBusinessManagerTest, APagesWaitsOnTheEngineAreBoundedAndAnswered)
{
    ASSERT_EQ(ask1(1, "rtcSetSDKUserInfo", R"({"token":"tok","userId":5})").text, kDone);
    m_manager->setWaitLimitMs(300);
    RtcSim::setReturnCode("joinChannel", 0);
    const struct
    {
        const char *funcName;
        const char *param;
        int waits; // receivers of the relay's signals while the flood waits
    } rows[] = {{"rtcSwitchSDKRole", R"({"roleType":1})", VCefRTCBusinessManager::kWaitsPerPage},
                {"rtcEnterSDKRoom", R"({"roomId":"r-%1"})", 3}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.funcName);
        const int before = answers().size();
        const int flood = 40;
        for (int i = 0; i < flood; ++i)
            ask(QStringLiteral(R"({"funcName":"%1","queryId":%2,"param":%3})").arg(row.funcName).arg(100 + i).arg(QString::fromLatin1(row.param).arg(i)));
        settleAnd([] { return false; });
        EXPECT_LE(waiting(), row.waits);
        EXPECT_GE(answers().size(), before + flood - VCefRTCBusinessManager::kWaitsPerPage);
        EXPECT_TRUE(answeredTimes(before + flood));
        EXPECT_EQ(waiting(), 0);
        EXPECT_EQ(ask1(2, "rtcGetAGC").text, QStringLiteral(R"({"state":1,"errorMsg":"","data":0})"));
    }
}

// --- windows closed while waiting ------------------------------------------------------------

TEST_F(VCefRTCBusinessManagerTest, AnExitWhoseWindowClosesStillLeavesTwiceAndAnswersNothing)
{
    joined();
    VCefWidgetOSR *leaving = makeWindow();
    // Taken, not yet reported.
    RtcSim::setReturnCode("leaveChannel", 0);
    ask(R"({"funcName":"rtcExitSDKRoom","queryId":15})", leaving);
    settle();
    delete leaving;
    ASSERT_TRUE(RtcSim::post([](agora::rtc::IRtcEngineEventHandler *h) { h->onLeaveChannel({}); }));
    settle();
    EXPECT_EQ(logCount("lambda:joinExitSDKRoom Success"), 1);
    // the second exit, outside the room by now
    EXPECT_EQ(logCount("[ARTC] kivoARTCController::exitSDKRoom exitSDKRoom noEnterRoom"), 1);
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(answers().size(), 2); // those of joining
}

// --- results ---------------------------------------------------------------------------------

TEST_F(VCefRTCBusinessManagerTest, ResultAnswersFollowTheController)
{
    EXPECT_EQ(ask1(20, "rtcSetMuteLocalAudioStream", R"({"mute":true})").text, kDone);
    EXPECT_EQ(ask1(21, "rtcSetMuteRemoteAudioStream", R"({"mute":true,"uid":77})").text, kDone);
    EXPECT_EQ(ask1(22, "rtcSetMuteAllRemoteAudioStreams", R"({"mute":false})").text, kDone);
    EXPECT_EQ(ask1(23, "rtcSetEnableLoopbackRecording", R"({"bLoopback":true})").text, kDone);
    EXPECT_EQ(RtcSim::journal().mid(0, 3), (QStringList{"muteLocalAudioStream(true)", "muteRemoteAudioStream(77, true)",
                                                        "muteAllRemoteAudioStreams(false)"}));
    EXPECT_TRUE(m_controller->getLoopbackRecording());
    RtcSim::setReturnCode("muteLocalAudioStream", -2);
    const Reply r = ask1(24, "rtcSetMuteLocalAudioStream", R"({"mute":false})");
    EXPECT_EQ(r.text, kRefused);
    EXPECT_FALSE(r.ok);
}

TEST_F(VCefRTCBusinessManagerTest, RtmpStartTakesTheOtherUidsOnlyAsAnArray)
{
    ASSERT_EQ(ask1(1, "rtcSetSDKUserInfo", R"({"token":"tok","userId":5})").text, kDone);
    EXPECT_EQ(ask1(2, "rtcStartRtmpStream", R"({"url":"rtmp://m","transcodingEnabled":true,"otherUids":[7]})").text,
              kDone);
    EXPECT_EQ(lastOf(RtcSim::journal()), QStringLiteral("startRtmpStreamWithTranscoding(rtmp://m, size=0x0, "
                                                       "videoBitrate=1, audioChannels=1, users=[5:16x16@0,0 7:16x16@0,0])"));
    EXPECT_EQ(ask1(3, "rtcStopRtmpStream", R"({"clear":true})").text, kDone);
    EXPECT_EQ(ask1(4, "rtcStartRtmpStream", R"({"url":"rtmp://m","transcodingEnabled":true,"otherUids":7})").text,
              kDone);
    EXPECT_EQ(lastOf(RtcSim::journal()), QStringLiteral("startRtmpStreamWithTranscoding(rtmp://m, size=0x0, "
                                                       "videoBitrate=1, audioChannels=1, users=[5:16x16@0,0])"));
    const Reply empty = ask1(5, "rtcStartRtmpStream", R"({"url":"","transcodingEnabled":false})");
    EXPECT_EQ(empty.text, kRefused);
}

// --- devices ---------------------------------------------------------------------------------

TEST_F(VCefRTCBusinessManagerTest, DeviceListsAreJsonArraysInTheEnginesOrder)
{
    EXPECT_EQ(ask1(30, "rtcGetSpeakList").text,
              QStringLiteral("{\"state\":1,\"errorMsg\":\"\",\"data\":"
                             "[{\"deviceId\":\"{sim-speaker-1}\",\"deviceName\":\"\\u626c\\u58f0\\u5668 (Sim Audio)\"},"
                             "{\"deviceId\":\"{sim-speaker-2}\",\"deviceName\":\"\\u8033\\u673a (Sim Headset)\"}]\n}"));
    RtcSim::setRecordingDevices({{QStringLiteral("USB \"Mic\" \\ 2"), QStringLiteral("m2")}});
    const Reply mics = ask1(31, "rtcGetMicList");
    EXPECT_EQ(mics.text, QStringLiteral("{\"state\":1,\"errorMsg\":\"\",\"data\":"
                                        "[{\"deviceId\":\"m2\",\"deviceName\":\"USB \\\"Mic\\\" \\\\ 2\"}]\n}"));
    const QJsonObject parsed = QJsonDocument::fromJson(mics.text.toUtf8()).object();
    EXPECT_EQ(parsed.value("data").toArray().at(0).toObject().value("deviceName").toString(),
              QStringLiteral("USB \"Mic\" \\ 2"));
}

TEST_F(VCefRTCBusinessManagerTest, AnEmptyDeviceListIsNull)
{
    RtcSim::setPlaybackDevices({});
    const Reply r = ask1(32, "rtcGetSpeakList");
    EXPECT_EQ(r.text, QStringLiteral("{\"state\":1,\"errorMsg\":\"\",\"data\":null\n}"));
    EXPECT_TRUE(r.ok);
}

TEST_F(VCefRTCBusinessManagerTest, CurrentDeviceNamesAreJsonStrings)
{
    EXPECT_EQ(ask1(33, "rtcGetCurrentMicDevice").text,
              QStringLiteral("{\"state\":1,\"errorMsg\":\"\",\"data\":\"\\u9ea6\\u514b\\u98ce (Sim Audio)\"}"));
    RtcSim::setPlaybackDevices({{QStringLiteral("Desk \"Pro\"\n1"), QStringLiteral("dev-9")}});
    RtcSim::setCurrentPlaybackDevice(QStringLiteral("dev-9"));
    const Reply r = ask1(34, "rtcGetCurrentSpeakerDevice");
    EXPECT_EQ(r.text, QStringLiteral("{\"state\":1,\"errorMsg\":\"\",\"data\":\"Desk \\\"Pro\\\"\\n1\"}"));
    EXPECT_EQ(QJsonDocument::fromJson(r.text.toUtf8()).object().value("data").toString(),
              QStringLiteral("Desk \"Pro\"\n1"));
    // No current device: still a string, so the reply keeps its data member.
    RtcSim::setCurrentPlaybackDevice(QString());
    EXPECT_EQ(ask1(35, "rtcGetCurrentSpeakerDevice").text, QStringLiteral(R"({"state":1,"errorMsg":"","data":""})"));
}

TEST_F(VCefRTCBusinessManagerTest, DevicesAreChosenById)
{
    EXPECT_EQ(ask1(36, "rtcSetSpeakDevice", R"({"deviceId":"{sim-speaker-2}"})").text, kDone);
    EXPECT_EQ(RtcSim::currentPlaybackDevice(), QStringLiteral("{sim-speaker-2}"));
    EXPECT_EQ(ask1(37, "rtcSetMicDevice", R"({"deviceId":"{sim-mic-2}"})").text, kDone);
    EXPECT_EQ(RtcSim::currentRecordingDevice(), QStringLiteral("{sim-mic-2}"));
    RtcSim::setReturnCode("setRecordingDevice", -2);
    EXPECT_EQ(ask1(38, "rtcSetMicDevice", R"({"deviceId":"{sim-mic-1}"})").text, kRefused);
}

// --- volumes ---------------------------------------------------------------------------------

TEST_F(VCefRTCBusinessManagerTest, MicVolumesTakeNumbersAndTextsHoldingThem)
{
    EXPECT_EQ(ask1(40, "rtcSetMicVoice", R"({"volume":50})").text, kDone);
    EXPECT_EQ(ask1(41, "rtcSetMicVoice", R"({"volume":"50"})").text, kDone);
    EXPECT_EQ(ask1(42, "rtcSetMicVoice", R"({"volume":"loud"})").text, kDone);
    EXPECT_EQ(RtcSim::journal(), (QStringList{"adjustRecordingSignalVolume(50)", "adjustRecordingSignalVolume(50)",
                                              "adjustRecordingSignalVolume(0)"}));
    EXPECT_EQ(ask1(43, "rtcSetMicDeviceVoice", R"({"volume":"70"})").text, kDone);
    EXPECT_EQ(RtcSim::recordingDeviceVolume(), 70);
    EXPECT_EQ(ask1(44, "rtcSetMicDeviceVoice", R"({"volume":60})").text, kDone);
    EXPECT_EQ(ask1(45, "rtcGetMicDeviceVoice").text, QStringLiteral(R"({"state":1,"errorMsg":"","data":60})"));
}

TEST_F(VCefRTCBusinessManagerTest, SpeakerVolumeTakesOnlyANumber)
{
    EXPECT_EQ(ask1(46, "rtcSetSpeakerVoice", R"({"volume":30})").text, kDone);
    EXPECT_EQ(RtcSim::journal().value(0), QStringLiteral("adjustPlaybackSignalVolume(30)"));
    RtcSim::clearJournal();
    const Reply r = ask1(47, "rtcSetSpeakerVoice", R"({"volume":"30"})");
    EXPECT_EQ(r.text, kBadParam);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(RtcSim::journal().isEmpty());
}

// --- audio processing ------------------------------------------------------------------------

TEST_F(VCefRTCBusinessManagerTest, AudioProcessingFlagsAreSetAndReadBack)
{
    EXPECT_EQ(ask1(50, "rtcGetANS").text, QStringLiteral(R"({"state":1,"errorMsg":"","data":0})"));
    EXPECT_EQ(ask1(51, "rtcSetANS", R"({"bANS":true})").text, kDone);
    EXPECT_EQ(ask1(52, "rtcGetANS").text, QStringLiteral(R"({"state":1,"errorMsg":"","data":1})"));
    EXPECT_EQ(ask1(53, "rtcSetAGC", R"({"bAGC":true})").text, kDone);
    EXPECT_EQ(ask1(54, "rtcGetAGC").text, QStringLiteral(R"({"state":1,"errorMsg":"","data":1})"));
    EXPECT_EQ(ask1(55, "rtcSetAEC", R"({"bAEC":false})").text, kDone);
    EXPECT_EQ(ask1(56, "rtcGetAEC").text, QStringLiteral(R"({"state":1,"errorMsg":"","data":0})"));
    EXPECT_TRUE(RtcSim::parameters().contains("{\"che.audio.ans.enable\":true}"));
}

// --- wrongly typed members -------------------------------------------------------------------

TEST_F(VCefRTCBusinessManagerTest, WronglyTypedMembersAreAnsweredWithoutReachingTheEngine)
{
    const QStringList queries = {
        R"({"funcName":"rtcEnterSDKRoom","queryId":60,"param":{"roomId":{"a":1}}})",
        R"({"funcName":"rtcSetMuteLocalAudioStream","queryId":61,"param":{"mute":"yes"}})",
        R"({"funcName":"rtcSetMicVoice","queryId":62,"param":"volume"})",
        R"({"funcName":"rtcStartRtmpStream","queryId":63,"param":{"url":"rtmp://m","otherUids":["a"]}})",
        R"({"funcName":"rtcSetSDKUserInfo","queryId":64,"param":{"userId":[5]}})",
    };
    for (const QString &q : queries)
        ask(q);
    ASSERT_EQ(answers().size(), queries.size());
    for (int i = 0; i < queries.size(); ++i) {
        EXPECT_EQ(answers()[i].queryId, 60 + i);
        EXPECT_EQ(answers()[i].text, kBadParam);
        EXPECT_FALSE(answers()[i].ok);
    }
    EXPECT_TRUE(RtcSim::journal().isEmpty());
    EXPECT_EQ(waiting(), 0);
}

// --- the log ---------------------------------------------------------------------------------

// A page flooding voice queries gets every answer, while the client's log takes only so many of
// the lines they bring (the engine's reports of them too) in any second, and counts the rest.
TEST_F(VCefRTCBusinessManagerTest, AVoiceQueryFloodIsAnsweredWhileItsLinesAreLimitedAndCounted)
{
    joined();
    const struct
    {
        QStringList funcNames;
        QString marker; // in each line the flood brings
        int perQuery;   // lines each query brings; 0: not one number
        QString counted; // in the count lines
        int perSecond;
    } rows[] = {
        {{"rtcSetMicVoice"}, "kivoARTCController::setMicVoice", 3, "kivoARTCController::setMicVoice",
         3 * VLogLimiter::kLinesPerSecond},
    };
    const Logged logged;
    const QRegularExpression count(R"(^\S+ \S+ \[I\] \[\d+\] (.*) \.\.\. \((\d+) similar lines left out\)$)");
    const int flood = 300;
    int seen = 0; // the log's lines before the row
    for (const auto &row : rows) {
        SCOPED_TRACE(row.marker.toStdString());
        VLogLimiter::getInstance()->reset();
        const int before = answers().size();
        for (int i = 0; i < flood; ++i)
            ask(QStringLiteral(R"({"funcName":"%1","queryId":%2,"param":{"volume":50,"roleType":1,"mute":true,"roomId":"123"}})")
                    .arg(row.funcNames[i % row.funcNames.size()]).arg(2000 + i));
        std::vector<qint64> written;
        qint64 leftOut = 0;
        QStringList lines;
        const auto read = [&] {
            lines = Logged::lines();
            written.clear();
            leftOut = 0;
            for (const QString &line : lines.mid(seen)) {
                const QRegularExpressionMatch counted = count.match(line);
                if (counted.hasMatch() && counted.captured(1).contains(row.counted))
                    leftOut += counted.captured(2).toLongLong();
                else if (!counted.hasMatch() && line.contains(row.marker))
                    written.push_back(QDateTime::fromString(line.left(23), "yyyy-MM-dd hh:mm:ss.zzz").toMSecsSinceEpoch());
            }
            return answers().size() == before + flood &&
                   (row.perQuery ? qint64(written.size()) + leftOut == row.perQuery * flood : leftOut > 0);
        };
        EXPECT_TRUE(waitUntil(read)) << answers().size() - before << " answers, " << written.size() << " + " << leftOut;
        seen = lines.size();
        EXPECT_GT(leftOut, 0);
        // Any second spans at most two of the limiter's.
        std::sort(written.begin(), written.end());
        for (size_t first = 0, last = 0; last < written.size(); ++last) {
            while (written[last] - written[first] >= 1000)
                ++first;
            ASSERT_LE(last - first + 1, size_t(2 * row.perSecond)) << written.size() << " lines";
        }
    }
}

// A page's ordinary requests within a second have all their lines written: every join and leave
// the engine is asked for when a page reads its devices, enters three rooms and exits twice.
TEST_F(VCefRTCBusinessManagerTest, AFewEntersAndExitsWithinASecondWriteAllTheirLines)
{
    const Logged logged;
    // Each enter as a page makes it: the user, the room, the microphone on, the volumes.
    const QStringList enter = {"rtcSetSDKUserInfo", "rtcEnterSDKRoom", "rtcSetMuteLocalAudioStream", "rtcSetMicVoice",
                               "rtcSetSpeakerVoice"};
    int asked = 0;
    for (const char *devices : {"rtcGetMicList", "rtcGetSpeakList", "rtcGetCurrentMicDevice", "rtcGetCurrentSpeakerDevice"})
        ask(QStringLiteral(R"({"funcName":"%1","queryId":%2,"param":{}})").arg(devices).arg(asked++));
    for (int i = 0; i < 5; ++i)
        for (const QString &funcName : i < 3 ? enter : QStringList{"rtcExitSDKRoom"})
            ask(QStringLiteral(R"({"funcName":"%1","queryId":%2,"param":{"token":"tok","userId":5,"roomId":"r-%3","mute":false,"volume":50}})")
                    .arg(funcName).arg(asked++).arg(i));
    ASSERT_TRUE(answeredTimes(asked));
    settle();
    const QStringList calls = Logged::lines().filter("[ARTC_CALL]");
    for (const QString call : {"joinChannel", "leaveChannel"}) {
        EXPECT_EQ(calls.filter(QRegularExpression(" -> " + call + "( |$)")).size(), RtcSim::calls().count(call)) << call.toStdString();
        EXPECT_GT(RtcSim::calls().count(call), 0) << call.toStdString();
    }
}
