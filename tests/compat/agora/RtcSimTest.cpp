/*
 * Tests drive the simulated voice engine through its public engine interface and check two things:
 * the codes each call returns, and the events a Recorder handler receives. Each fixture case
 * resets the simulator, creates an engine, and initializes it with the recorder as its event
 * handler; TearDown releases the engine and resets again. Events are delivered later, on another
 * thread, so a case calls RtcSim::waitIdle before it reads recorder.events(). The static RtcSim
 * controls (scripted errors, forced return codes, event delay, device lists, interface
 * availability) are set before the calls they should affect. The last case instead loads the same
 * kinds of settings from a JSON file that an environment variable names when the engine is
 * created.
 */
#include "TestSupport.h"

#include "agora/IAgoraParameter.h"
#include "agora/IAudioDeviceManager.h"
#include "agora/IRtcEngine.h"
#include "agora/RtcSim.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using agora::sim::RtcSim;
using agora::sim::SimDevice;
namespace rtc = agora::rtc;

namespace {

// Records what the engine reports, and on which thread.
class Recorder : public rtc::IRtcEngineEventHandler
{
public:
    // Each callback formats its arguments into one string, e.g. "join room1 7", so whole sequences
    // can be compared as vectors; the elapsed argument is ignored.
    void onJoinChannelSuccess(const char *channel, rtc::uid_t uid, int) override { add("join " + std::string(channel) + " " + std::to_string(uid)); }
    void onLeaveChannel(const rtc::RtcStats &) override { add("leave"); }
    // Roles are recorded as their numeric enum values, old then new; setting broadcaster from the
    // starting role gives "role 2>1".
    void onClientRoleChanged(rtc::CLIENT_ROLE_TYPE o, rtc::CLIENT_ROLE_TYPE n) override { add("role " + std::to_string(o) + ">" + std::to_string(n)); }
    void onError(int err, const char *msg) override { add("error " + std::to_string(err) + " " + msg); }

    // Returns a copy taken under the lock, because the engine thread may still be appending while
    // the test reads.
    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> lock(m);
        return m_events;
    }
    // Set as soon as any event arrives on the thread that built this Recorder; the channel test
    // expects it to stay false.
    std::atomic<bool> onCallerThread{false};
    // Captured at construction, so for a fixture member it is the test's own thread.
    QThread *caller = QThread::currentThread();

private:
    void add(const std::string &e)
    {
        if (QThread::currentThread() == caller)
            onCallerThread = true;
        std::lock_guard<std::mutex> lock(m);
        m_events.push_back(e);
    }
    std::mutex m;
    std::vector<std::string> m_events;
};

} // namespace

// Fixture: every case gets a fresh, initialized engine whose events go to recorder.
class RtcSimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reset before creating, so state left by an earlier case cannot leak into this one.
        RtcSim::reset();
        engine = createAgoraRtcEngine();
        ASSERT_NE(engine, nullptr);
        rtc::RtcEngineContext context;
        context.eventHandler = &recorder;
        context.appId = "app";
        ASSERT_EQ(engine->initialize(context), 0);
    }
    void TearDown() override
    {
        // The engine is released before the reset, so the simulator is cleared only after the
        // engine is gone.
        rtc::IRtcEngine::release();
        RtcSim::reset();
    }
    // queryInterface writes the interface into p; p starts as nullptr, so an unanswered query
    // yields null. The caller releases what it gets.
    rtc::IAudioDeviceManager *audio()
    {
        void *p = nullptr;
        engine->queryInterface(rtc::AGORA_IID_AUDIO_DEVICE_MANAGER, &p);
        return static_cast<rtc::IAudioDeviceManager *>(p);
    }

    Recorder recorder;
    rtc::IRtcEngine *engine = nullptr;
};

// Channel: events come later, from the engine's own thread.
TEST_F(RtcSimTest, JoinRoleAndLeaveAnswerWithEventsOnTheEngineThread)
{
    ASSERT_EQ(engine->joinChannel("t", "room1", nullptr, 7), 0);
    // A second join while the first is still in place is refused with the negated error code, and
    // it produces no event.
    EXPECT_EQ(engine->joinChannel("t", "room2", nullptr, 7), -rtc::ERR_JOIN_CHANNEL_REJECTED);
    ASSERT_TRUE(RtcSim::waitIdle());
    EXPECT_TRUE(RtcSim::inChannel());
    EXPECT_EQ(engine->setClientRole(rtc::CLIENT_ROLE_BROADCASTER), 0);
    // Role 9 lies outside the enum, so the call is refused and no role event follows.
    EXPECT_EQ(engine->setClientRole(static_cast<rtc::CLIENT_ROLE_TYPE>(9)), -rtc::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(engine->leaveChannel(), 0);
    ASSERT_TRUE(RtcSim::waitIdle());
    // Exactly three events: the refused join and the invalid role added nothing.
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"join room1 7", "role 2>1", "leave"}));
    EXPECT_FALSE(recorder.onCallerThread);
}

TEST_F(RtcSimTest, RoleChangeOutsideAChannelBringsNoEvent)
{
    // Outside a channel the role is stored (role() reads 1 afterwards), but no role-change event
    // is sent.
    EXPECT_EQ(engine->setClientRole(rtc::CLIENT_ROLE_BROADCASTER), 0);
    ASSERT_TRUE(RtcSim::waitIdle());
    EXPECT_TRUE(recorder.events().empty());
    EXPECT_EQ(RtcSim::role(), 1);
}

TEST_F(RtcSimTest, ScriptedErrorReplacesTheJoinEvent)
{
    // The error is scripted by method name: the join still returns 0, but an error event replaces
    // the join event and the channel is never entered.
    RtcSim::scriptError(QStringLiteral("joinChannel"), 110, QStringLiteral("token expired"));
    ASSERT_EQ(engine->joinChannel("t", "room1", nullptr, 7), 0);
    ASSERT_TRUE(RtcSim::waitIdle());
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"error 110 token expired"}));
    EXPECT_FALSE(RtcSim::inChannel());
    EXPECT_TRUE(RtcSim::channel().isEmpty());
}

TEST_F(RtcSimTest, ForcedCodeIsReturnedAndNothingHappens)
{
    // A forced code is returned without any effect or event, yet the journal still records the
    // call with its arguments, a null info shown as "null".
    RtcSim::setReturnCode(QStringLiteral("joinChannel"), -3);
    EXPECT_EQ(engine->joinChannel("t", "room1", nullptr, 7), -3);
    ASSERT_TRUE(RtcSim::waitIdle());
    EXPECT_TRUE(recorder.events().empty());
    EXPECT_EQ(lastOf(RtcSim::journal()), QStringLiteral("joinChannel(token=t, channelId=room1, info=null, uid=7)"));
}

TEST_F(RtcSimTest, EventDelayKeepsOrderAndReleaseDropsWhatIsPending)
{
    // With a 60 s delay the join event is still queued when the engine is released. Release drops
    // it (droppedEvents counts 1), and post fails once no engine exists.
    RtcSim::setEventDelayMs(60000);
    ASSERT_EQ(engine->joinChannel("t", "room1", nullptr, 7), 0);
    rtc::IRtcEngine::release();
    EXPECT_EQ(RtcSim::droppedEvents(), 1);
    EXPECT_TRUE(recorder.events().empty());
    EXPECT_FALSE(RtcSim::engineExists());
    EXPECT_FALSE(RtcSim::post([](rtc::IRtcEngineEventHandler *h) { h->onError(1, "x"); }));
}

// Devices and volumes.
TEST_F(RtcSimTest, DeviceSelectionAcceptsOnlyKnownIds)
{
    // Each device is a name/id pair; selecting a device and looking one up both go by id.
    RtcSim::setPlaybackDevices({{QStringLiteral("A"), QStringLiteral("id-a")}, {QStringLiteral("B"), QStringLiteral("id-b")}});
    rtc::IAudioDeviceManager *m = audio();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->setPlaybackDevice("id-b"), 0);
    EXPECT_EQ(RtcSim::currentPlaybackDevice(), QStringLiteral("id-b"));
    // An unknown id is refused and the current device stays "id-b".
    EXPECT_EQ(m->setPlaybackDevice("nope"), -rtc::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(RtcSim::currentPlaybackDevice(), QStringLiteral("id-b"));
    char name[rtc::MAX_DEVICE_ID_LENGTH] = {};
    EXPECT_EQ(m->getPlaybackDeviceInfo(const_cast<char *>("id-a"), name), 0);
    EXPECT_STREQ(name, "A");
    m->release();
}

TEST_F(RtcSimTest, LongDeviceNamesAreCutToTheBuffer)
{
    // A 600-character name must be cut to fit the caller's buffer. The buffer is filled with 'x'
    // first, so a missing terminator would show as a longer strlen; 511 characters plus the
    // terminator is expected.
    const QString longName(600, QLatin1Char('n'));
    RtcSim::setRecordingDevices({{longName, QStringLiteral("id")}});
    rtc::IAudioDeviceManager *m = audio();
    rtc::IAudioDeviceCollection *c = m->enumerateRecordingDevices();
    ASSERT_EQ(c->getCount(), 1);
    char name[rtc::MAX_DEVICE_ID_LENGTH];
    char id[rtc::MAX_DEVICE_ID_LENGTH];
    std::memset(name, 'x', sizeof name);
    ASSERT_EQ(c->getDevice(0, name, id), 0);
    EXPECT_EQ(std::strlen(name), 511u);
    EXPECT_STREQ(id, "id");
    // Only one device exists, so index 1 is out of range.
    EXPECT_EQ(c->getDevice(1, name, id), -rtc::ERR_INVALID_ARGUMENT);
    c->release();
    m->release();
}

TEST_F(RtcSimTest, VolumesOutsideTheEngineRangeAreRefused)
{
    rtc::IAudioDeviceManager *m = audio();
    // Recording volume 256 is refused while 80 is kept and read back. Playback signal 401 and
    // mixing volume -1 are also refused.
    EXPECT_EQ(m->setRecordingDeviceVolume(256), -rtc::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(m->setRecordingDeviceVolume(80), 0);
    int v = 0;
    EXPECT_EQ(m->getRecordingDeviceVolume(&v), 0);
    EXPECT_EQ(v, 80);
    m->release();
    EXPECT_EQ(engine->adjustPlaybackSignalVolume(401), -rtc::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(engine->adjustAudioMixingPlayoutVolume(100), 0);
    EXPECT_EQ(engine->adjustAudioMixingPlayoutVolume(-1), -rtc::ERR_INVALID_ARGUMENT);
}

TEST_F(RtcSimTest, ParametersAreKeptAndMissingInterfacesAnswerNull)
{
    // The parameter interface and the engine's own setParameters feed the same list, in call
    // order.
    void *p = nullptr;
    ASSERT_EQ(engine->queryInterface(rtc::AGORA_IID_PARAMETER_ENGINE, &p), 0);
    auto *parameter = static_cast<rtc::IAgoraParameter *>(p);
    parameter->setParameters("{\"a\":1}");
    parameter->release();
    engine->setParameters("{\"b\":2}");
    EXPECT_EQ(RtcSim::parameters(), QStringList({"{\"a\":1}", "{\"b\":2}"}));
    RtcSim::setInterfaceAvailable(rtc::AGORA_IID_AUDIO_DEVICE_MANAGER, false);
    // p is preset to a non-null value, so the check proves that a refused query clears it.
    p = reinterpret_cast<void *>(1);
    EXPECT_NE(engine->queryInterface(rtc::AGORA_IID_AUDIO_DEVICE_MANAGER, &p), 0);
    EXPECT_EQ(p, nullptr);
}

TEST_F(RtcSimTest, JournalAndParametersKeepOnlyTheNewestCalls)
{
    // kKeptCalls + 5 calls are made; the journal and the parameter list both keep only the newest
    // kKeptCalls, so strings "0" to "4" drop out and "5" is the oldest kept.
    for (int i = 0; i < RtcSim::kKeptCalls + 5; ++i)
        engine->setParameters(QByteArray::number(i).constData());
    const QString last = QString::number(RtcSim::kKeptCalls + 4);
    EXPECT_EQ(RtcSim::journal().size(), RtcSim::kKeptCalls);
    EXPECT_EQ(lastOf(RtcSim::journal()), "setParameters(" + last + ")");
    EXPECT_EQ(RtcSim::parameters().size(), RtcSim::kKeptCalls);
    EXPECT_EQ(RtcSim::parameters().value(0), "5");
}

// The settings file of whole-program runs.
TEST(RtcSimFileTest, SettingsFileSetsDevicesCodesAndErrors)
{
    // This is not a fixture case, so it resets the simulator itself.
    RtcSim::reset();
    TempWorkDir dir;
    dir.write(QStringLiteral("sim.json"), R"({"eventDelayMs": 5, "version": "9.9", "build": 7,
        "returnCodes": {"enableAudio": -4},
        "errors": {"joinChannel": {"code": 17, "msg": "bad"}},
        "playbackDevices": [{"name": "S", "id": "s1"}],
        "currentPlaybackDevice": "s1", "recordingDeviceVolume": 42})");
    // The variable is read when the engine is created and unset right afterwards, so no later case
    // picks up the file.
    qputenv("AMBREL_RTC_SIM", dir.filePath(QStringLiteral("sim.json")).toLocal8Bit());
    rtc::IRtcEngine *engine = createAgoraRtcEngine();
    qunsetenv("AMBREL_RTC_SIM");
    ASSERT_NE(engine, nullptr);
    int build = 0;
    // Version and build come from the file and can be read before initialize.
    EXPECT_STREQ(engine->getVersion(&build), "9.9");
    EXPECT_EQ(build, 7);
    Recorder recorder;
    rtc::RtcEngineContext context;
    context.eventHandler = &recorder;
    context.appId = "app";
    ASSERT_EQ(engine->initialize(context), 0);
    EXPECT_EQ(engine->enableAudio(), -4);
    EXPECT_EQ(RtcSim::currentPlaybackDevice(), QStringLiteral("s1"));
    EXPECT_EQ(RtcSim::recordingDeviceVolume(), 42);
    engine->joinChannel("t", "r", nullptr, 1);
    ASSERT_TRUE(RtcSim::waitIdle());
    // The scripted join error from the file replaces the join event, just as scriptError does.
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"error 17 bad"}));
    rtc::IRtcEngine::release();
    RtcSim::reset();
    // loadFile reports false for a file that does not exist.
    EXPECT_FALSE(RtcSim::loadFile(dir.filePath(QStringLiteral("missing.json"))));
}
