/*
 * Simulated engine in which most calls follow one pattern under the shared state's mutex. Each
 * such call journals itself, returns a forced code if one is set, and checks initialization and
 * arguments. It then updates the shared state and queues handler events on the engine's worker
 * thread after eventDelayMs. A call with a scripted error queues onError instead of its usual
 * event. Joining completes on the worker thread, which turns the state to in before reporting;
 * leaving takes effect at once and can wait for its report.
 */
#include "SimRtcEngine.h"

#include "SimAudioDeviceManager.h"
#include "SimParameter.h"
#include "SimVideoDeviceManager.h"

#include <QByteArray>

#include <chrono>
#include <future>
#include <thread>

namespace agora {
namespace sim {

namespace {

// Null pointers are journaled as "null", which keeps them apart from empty strings.
QString text(const char *s)
{
    return s ? QString::fromUtf8(s) : QStringLiteral("null");
}

QString flag(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString num(long long n)
{
    return QString::number(n);
}

} // namespace

SimRtcEngine::SimRtcEngine() = default;

SimRtcEngine::~SimRtcEngine()
{
    m_worker.stop();
}

bool SimRtcEngine::shutDown()
{
    // Whether the caller is a worker event is checked before stopping. The result tells release
    // not to delete an engine whose thread is running this very call.
    const bool own = m_worker.onWorkerThread();
    // Tasks still queued are not run; their count is added to droppedEvents. The mutex is taken
    // only after stop, since a running task may need it.
    const int dropped = m_worker.stop();
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.dropped += dropped;
    return !own;
}

bool SimRtcEngine::postTaskLocked(std::function<void()> task, int delayMs)
{
    return m_worker.post(std::move(task), delayMs);
}

// Reads the handler without locking, so callers must already hold the mutex. It returns false
// before initialize, when there is no handler. The handler is captured at posting time.
bool SimRtcEngine::postLocked(const std::function<void(rtc::IRtcEngineEventHandler *)> &event, int delayMs)
{
    rtc::IRtcEngineEventHandler *handler = simState().handler;
    if (!handler)
        return false;
    return m_worker.post([handler, event] { event(handler); }, delayMs);
}

// Callers hold the mutex. The call is journaled first, so rejected calls appear too. A forced code
// wins over the initialization check: after setReturnCode("joinChannel", -17), joinChannel returns
// -17 without touching any state.
bool SimRtcEngine::begin(const QString &name, const QStringList &args, int *code, bool needInit)
{
    SimState &s = simState();
    s.record(name, args);
    if (s.forced(name, code))
        return false;
    if (needInit && !s.initialized) {
        *code = -rtc::ERR_NOT_INITIALIZED;
        return false;
    }
    *code = 0;
    return true;
}

// For calls whose only effects are the journal and the forced or not-initialized code.
int SimRtcEngine::plain(const QString &name, const QStringList &args)
{
    std::lock_guard<std::mutex> lock(simState().mutex);
    int code = 0;
    begin(name, args, &code);
    return code;
}

// Callers hold the mutex. When an error is scripted for the name, this queues onError after
// eventDelayMs and returns true, so the caller skips its normal event. The message is copied into
// a QByteArray so its pointer stays valid when the event runs.
bool SimRtcEngine::postScriptedError(const QString &name)
{
    SimState &s = simState();
    int code = 0;
    QString message;
    if (!s.scripted(name, &code, &message))
        return false;
    const QByteArray msg = message.toUtf8();
    postLocked([code, msg](rtc::IRtcEngineEventHandler *h) { h->onError(code, msg.constData()); }, s.eventDelayMs);
    return true;
}

int SimRtcEngine::initialize(const rtc::RtcEngineContext &context)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    int code = 0;
    // needInit is false here because this is the call that sets initialized.
    if (!begin(QStringLiteral("initialize"),
               {QStringLiteral("appId=") + text(context.appId), QStringLiteral("areaCode=") + num(context.areaCode),
                QStringLiteral("logFile=") + text(context.logConfig.filePath)},
               &code, false))
        return code;
    // A null or empty appId or a null handler leaves the state uninitialized. A second successful
    // call overwrites the handler and the settings.
    if (!context.appId || !*context.appId || !context.eventHandler)
        return -rtc::ERR_INVALID_ARGUMENT;
    s.initialized = true;
    s.handler = context.eventHandler;
    s.appId = QString::fromUtf8(context.appId);
    s.logPath = context.logConfig.filePath ? QString::fromUtf8(context.logConfig.filePath) : QString();
    s.areaCode = context.areaCode;
    return 0;
}

const char *SimRtcEngine::getVersion(int *build)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.record(QStringLiteral("getVersion"));
    if (build)
        *build = s.build;
    // The version is copied into m_version so the returned pointer stays valid until the next
    // getVersion on this engine. No forced code or initialization check applies to this call.
    m_version = s.version.toUtf8();
    return m_version.constData();
}

int SimRtcEngine::queryInterface(rtc::INTERFACE_ID_TYPE iid, void **inter)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    int code = 0;
    const bool go = begin(QStringLiteral("queryInterface"), {num(iid)}, &code);
    // A null out-pointer is refused even before a forced code is returned. Otherwise *inter is
    // cleared, so each failure leaves it null.
    if (!inter)
        return -rtc::ERR_INVALID_ARGUMENT;
    *inter = nullptr;
    if (!go)
        return code;
    // An interface marked missing fails even when its id is known.
    if (s.missingInterfaces.contains(iid))
        return -rtc::ERR_NOT_SUPPORTED;
    switch (iid) {
    // The device managers and the parameter service are new objects on each call, while the media
    // engine is this engine's own member and is the same on every call.
    case rtc::AGORA_IID_AUDIO_DEVICE_MANAGER:
        *inter = static_cast<rtc::IAudioDeviceManager *>(new SimAudioDeviceManager);
        return 0;
    case rtc::AGORA_IID_VIDEO_DEVICE_MANAGER:
        *inter = static_cast<rtc::IVideoDeviceManager *>(new SimVideoDeviceManager);
        return 0;
    case rtc::AGORA_IID_PARAMETER_ENGINE:
        *inter = static_cast<rtc::IAgoraParameter *>(new SimParameter);
        return 0;
    case rtc::AGORA_IID_MEDIA_ENGINE:
        *inter = static_cast<media::IMediaEngine *>(&m_mediaEngine);
        return 0;
    }
    // Any other interface id is refused.
    return -rtc::ERR_INVALID_ARGUMENT;
}

int SimRtcEngine::setParameters(const char *parameters)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    int code = 0;
    if (!begin(QStringLiteral("setParameters"), {text(parameters)}, &code))
        return code;
    // The text joins the same list as SimParameter's.
    if (!parameters)
        return -rtc::ERR_INVALID_ARGUMENT;
    s.keepParameter(QString::fromUtf8(parameters));
    return 0;
}

int SimRtcEngine::setChannelProfile(rtc::CHANNEL_PROFILE_TYPE profile)
{
    return plain(QStringLiteral("setChannelProfile"), {num(profile)});
}

int SimRtcEngine::setClientRole(rtc::CLIENT_ROLE_TYPE role)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    int code = 0;
    if (!begin(QStringLiteral("setClientRole"), {num(role)}, &code))
        return code;
    // The role is stored whether or not the engine is in a channel, but a change is reported only
    // while fully in, not while joining. For example, audience to broadcaster queues
    // onClientRoleChanged(audience, broadcaster) after eventDelayMs, unless an error is scripted.
    if (role != rtc::CLIENT_ROLE_BROADCASTER && role != rtc::CLIENT_ROLE_AUDIENCE)
        return -rtc::ERR_INVALID_ARGUMENT;
    const int old = s.role;
    s.role = role;
    if (s.channelState == SimState::In && !postScriptedError(QStringLiteral("setClientRole"))) {
        postLocked([old, role](rtc::IRtcEngineEventHandler *h) {
            h->onClientRoleChanged(static_cast<rtc::CLIENT_ROLE_TYPE>(old), role);
        }, s.eventDelayMs);
    }
    return 0;
}

int SimRtcEngine::joinChannel(const char *token, const char *channelId, const char *info, rtc::uid_t uid)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    int code = 0;
    if (!begin(QStringLiteral("joinChannel"),
               {QStringLiteral("token=") + text(token), QStringLiteral("channelId=") + text(channelId),
                QStringLiteral("info=") + text(info), QStringLiteral("uid=") + num(uid)},
               &code))
        return code;
    if (!channelId || !*channelId)
        return -rtc::ERR_INVALID_ARGUMENT;
    // Joining and in both count as not out, so a second join before leaving is rejected.
    if (s.channelState != SimState::Out)
        return -rtc::ERR_JOIN_CHANNEL_REJECTED;
    s.channelState = SimState::Joining;
    s.channel = QString::fromUtf8(channelId);
    // A uid of 0 is turned into 10001.
    s.uid = uid ? uid : 10001;
    // A scripted error still returns 0 but leaves the caller out of the channel, with only onError
    // reported.
    if (postScriptedError(QStringLiteral("joinChannel"))) {
        // Out of every channel, as after a leave.
        s.channelState = SimState::Out;
        s.channel.clear();
        return 0;
    }
    const QByteArray channel(channelId);
    const rtc::uid_t joined = s.uid;
    const int delay = s.eventDelayMs;
    // Each join gets a new attempt number, and the queued task reports only if the state is still
    // joining with that number. Example: join (attempt 1), leave, then join (attempt 2) before the
    // first task runs. Task 1 sees attempt 2 and returns, so only the second join is reported.
    const uint64_t attempt = ++s.joinAttempt;
    // The state turns to "in" on the engine's thread, just before the event.
    postTaskLocked([channel, joined, delay, attempt] {
        SimState &st = simState();
        rtc::IRtcEngineEventHandler *h = nullptr;
        int lagMs = 0;
        {
            std::lock_guard<std::mutex> l(st.mutex);
            if (st.channelState != SimState::Joining || st.joinAttempt != attempt)
                return;
            st.channelState = SimState::In;
            h = st.handler;
            lagMs = st.joinReportLagMs;
        }
        // The lag is slept with the mutex released, so calls on other threads go on while this
        // thread is busy. The report is also made outside the lock, so the handler can call back
        // into the engine.
        if (lagMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(lagMs));
        if (h)
            h->onJoinChannelSuccess(channel.constData(), joined, delay);
    }, delay);
    return 0;
}

int SimRtcEngine::leaveChannel()
{
    SimState &s = simState();
    std::promise<void> reported;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        int code = 0;
        if (!begin(QStringLiteral("leaveChannel"), {}, &code))
            return code;
        // Leaving while out succeeds with no event.
        if (s.channelState == SimState::Out)
            return 0;
        // Unlike joining, the state turns out at once, so a pending join task finds it no longer
        // joining and stays silent.
        s.channelState = SimState::Out;
        s.channel.clear();
        if (postScriptedError(QStringLiteral("leaveChannel")))
            return 0;
        rtc::RtcStats stats;
        // Fixed stats for the leave report.
        stats.duration = 1;
        stats.userCount = 1;
        // By default the report is queued after eventDelayMs and the call returns at once.
        if (!s.leaveReportedAtOnce) {
            postLocked([stats](rtc::IRtcEngineEventHandler *h) { h->onLeaveChannel(stats); }, s.eventDelayMs);
            return 0;
        }
        // With the report at once, it is queued with no delay and the call waits on the promise
        // after the lock is released, so the handler can call into the engine. When nothing could
        // be posted because there is no handler, the call returns without waiting.
        if (!postLocked([stats, &reported](rtc::IRtcEngineEventHandler *h) {
                h->onLeaveChannel(stats);
                reported.set_value();
            }, 0))
            return 0;
    }
    reported.get_future().wait();
    return 0;
}

int SimRtcEngine::enableAudio()
{
    return plain(QStringLiteral("enableAudio"), {});
}

int SimRtcEngine::setAudioProfile(rtc::AUDIO_PROFILE_TYPE profile, rtc::AUDIO_SCENARIO_TYPE scenario)
{
    return plain(QStringLiteral("setAudioProfile"), {num(profile), num(scenario)});
}

int SimRtcEngine::muteLocalAudioStream(bool mute)
{
    return plain(QStringLiteral("muteLocalAudioStream"), {flag(mute)});
}

int SimRtcEngine::muteRemoteAudioStream(rtc::uid_t uid, bool mute)
{
    return plain(QStringLiteral("muteRemoteAudioStream"), {num(uid), flag(mute)});
}

int SimRtcEngine::muteAllRemoteAudioStreams(bool mute)
{
    return plain(QStringLiteral("muteAllRemoteAudioStreams"), {flag(mute)});
}

int SimRtcEngine::enableAudioVolumeIndication(int interval, int smooth, bool reportVad)
{
    return plain(QStringLiteral("enableAudioVolumeIndication"), {num(interval), num(smooth), flag(reportVad)});
}

int SimRtcEngine::enableLoopbackRecording(bool enabled, const char *deviceName)
{
    return plain(QStringLiteral("enableLoopbackRecording"), {flag(enabled), text(deviceName)});
}

namespace {

// Volumes outside the engine's range are refused.
int ranged(int code, int volume, int max)
{
    // Checked after plain, so the call is journaled and a forced code still wins. With max 400, a
    // volume of 400 is accepted, while 401 or -1 gives -ERR_INVALID_ARGUMENT.
    if (code == 0 && (volume < 0 || volume > max))
        return -rtc::ERR_INVALID_ARGUMENT;
    return code;
}

} // namespace

int SimRtcEngine::adjustPlaybackSignalVolume(int volume)
{
    return ranged(plain(QStringLiteral("adjustPlaybackSignalVolume"), {num(volume)}), volume, 400);
}

int SimRtcEngine::adjustRecordingSignalVolume(int volume)
{
    return ranged(plain(QStringLiteral("adjustRecordingSignalVolume"), {num(volume)}), volume, 400);
}

int SimRtcEngine::adjustAudioMixingPlayoutVolume(int volume)
{
    return ranged(plain(QStringLiteral("adjustAudioMixingPlayoutVolume"), {num(volume)}), volume, 100);
}

int SimRtcEngine::setAudioEffectPreset(rtc::AUDIO_EFFECT_PRESET preset)
{
    return plain(QStringLiteral("setAudioEffectPreset"), {num(preset)});
}

int SimRtcEngine::setLocalVoicePitch(double pitch)
{
    const int code = plain(QStringLiteral("setLocalVoicePitch"), {QString::number(pitch)});
    // A pitch outside 0.5 to 2.0, ends included, is refused after the call is journaled.
    return (code == 0 && (pitch < 0.5 || pitch > 2.0)) ? -rtc::ERR_INVALID_ARGUMENT : code;
}

int SimRtcEngine::setLocalVoiceEqualization(rtc::AUDIO_EQUALIZATION_BAND_FREQUENCY bandFrequency, int bandGain)
{
    return plain(QStringLiteral("setLocalVoiceEqualization"), {num(bandFrequency), num(bandGain)});
}

int SimRtcEngine::setLocalVoiceReverb(rtc::AUDIO_REVERB_TYPE reverbKey, int value)
{
    return plain(QStringLiteral("setLocalVoiceReverb"), {num(reverbKey), num(value)});
}

int SimRtcEngine::startAudioMixing(const char *filePath, bool loopback, bool replace, int cycle)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    int code = 0;
    if (!begin(QStringLiteral("startAudioMixing"), {text(filePath), flag(loopback), flag(replace), num(cycle)}, &code))
        return code;
    // A null or empty path is refused, and no scripted error applies to this call.
    if (!filePath || !*filePath)
        return -rtc::ERR_INVALID_ARGUMENT;
    // Playing.
    postLocked([](rtc::IRtcEngineEventHandler *h) { h->onAudioMixingStateChanged(710, 0); }, s.eventDelayMs);
    return 0;
}

int SimRtcEngine::stopAudioMixing()
{
    return plain(QStringLiteral("stopAudioMixing"), {});
}

int SimRtcEngine::startLastmileProbeTest(const rtc::LastmileProbeConfig &config)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    int code = 0;
    if (!begin(QStringLiteral("startLastmileProbeTest"),
               {flag(config.probeUplink), flag(config.probeDownlink), num(config.expectedUplinkBitrate),
                num(config.expectedDownlinkBitrate)},
               &code))
        return code;
    rtc::LastmileProbeResult result;
    result.state = 1;
    // Bitrates are divided by 1000 for the reported bandwidth, so 500000 gives 500. Quality and
    // result are queued in that order with the same delay.
    result.uplinkReport.availableBandwidth = config.expectedUplinkBitrate / 1000;
    result.downlinkReport.availableBandwidth = config.expectedDownlinkBitrate / 1000;
    result.rtt = 20;
    postLocked([](rtc::IRtcEngineEventHandler *h) { h->onLastmileQuality(1); }, s.eventDelayMs);
    postLocked([result](rtc::IRtcEngineEventHandler *h) { h->onLastmileProbeResult(result); }, s.eventDelayMs);
    return 0;
}

int SimRtcEngine::stopLastmileProbeTest()
{
    return plain(QStringLiteral("stopLastmileProbeTest"), {});
}

namespace {

QString transcodingText(const rtc::LiveTranscoding &t)
{
    QStringList users;
    // Users are listed only when the array pointer is set, each as uid:widthxheight@x,y, for
    // example "7:320x180@0,0".
    for (unsigned int i = 0; t.transcodingUsers && i < t.userCount; ++i) {
        const rtc::TranscodingUser &u = t.transcodingUsers[i];
        users << QStringLiteral("%1:%2x%3@%4,%5").arg(u.uid).arg(u.width).arg(u.height).arg(u.x).arg(u.y);
    }
    return QStringLiteral("size=%1x%2, videoBitrate=%3, audioChannels=%4, users=[%5]")
        .arg(t.width).arg(t.height).arg(t.videoBitrate).arg(t.audioChannels).arg(users.join(QLatin1Char(' ')));
}

} // namespace

int SimRtcEngine::startRtmpStreamWithoutTranscoding(const char *url)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    int code = 0;
    if (!begin(QStringLiteral("startRtmpStreamWithoutTranscoding"), {text(url)}, &code))
        return code;
    if (!url || !*url)
        return -rtc::ERR_INVALID_ARGUMENT;
    // A scripted error replaces both queued state events.
    if (postScriptedError(QStringLiteral("startRtmpStreamWithoutTranscoding")))
        return 0;
    const QByteArray u(url);
    // Two state reports are queued in this order with the same delay.
    postLocked([u](rtc::IRtcEngineEventHandler *h) { h->onRtmpStreamingStateChanged(u.constData(), 1, 0); }, s.eventDelayMs);
    postLocked([u](rtc::IRtcEngineEventHandler *h) { h->onRtmpStreamingStateChanged(u.constData(), 2, 0); }, s.eventDelayMs);
    return 0;
}

int SimRtcEngine::startRtmpStreamWithTranscoding(const char *url, const rtc::LiveTranscoding &transcoding)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    int code = 0;
    if (!begin(QStringLiteral("startRtmpStreamWithTranscoding"), {text(url), transcodingText(transcoding)}, &code))
        return code;
    if (!url || !*url)
        return -rtc::ERR_INVALID_ARGUMENT;
    if (postScriptedError(QStringLiteral("startRtmpStreamWithTranscoding")))
        return 0;
    const QByteArray u(url);
    postLocked([u](rtc::IRtcEngineEventHandler *h) { h->onRtmpStreamingStateChanged(u.constData(), 1, 0); }, s.eventDelayMs);
    postLocked([u](rtc::IRtcEngineEventHandler *h) { h->onRtmpStreamingStateChanged(u.constData(), 2, 0); }, s.eventDelayMs);
    return 0;
}

int SimRtcEngine::updateRtmpTranscoding(const rtc::LiveTranscoding &transcoding)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    int code = 0;
    if (!begin(QStringLiteral("updateRtmpTranscoding"), {transcodingText(transcoding)}, &code))
        return code;
    // No checks beyond begin: any transcoding is accepted and reported.
    postLocked([](rtc::IRtcEngineEventHandler *h) { h->onTranscodingUpdated(); }, s.eventDelayMs);
    return 0;
}

int SimRtcEngine::stopRtmpStream(const char *url)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    int code = 0;
    if (!begin(QStringLiteral("stopRtmpStream"), {text(url)}, &code))
        return code;
    if (!url || !*url)
        return -rtc::ERR_INVALID_ARGUMENT;
    const QByteArray u(url);
    postLocked([u](rtc::IRtcEngineEventHandler *h) { h->onRtmpStreamingStateChanged(u.constData(), 0, 0); }, s.eventDelayMs);
    return 0;
}

int SimRtcEngine::startOrUpdateChannelMediaRelay(const rtc::ChannelMediaRelayConfiguration &configuration)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    QStringList args;
    // The arguments are built before begin, so the journal records them even for rejected calls. A
    // null source is recorded as "default".
    args << QStringLiteral("src=") + (configuration.srcInfo ? text(configuration.srcInfo->channelName) : QStringLiteral("default"));
    for (int i = 0; configuration.destInfos && i < configuration.destCount; ++i)
        args << QStringLiteral("dest=%1/%2/%3")
                    .arg(text(configuration.destInfos[i].channelName), text(configuration.destInfos[i].token))
                    .arg(configuration.destInfos[i].uid);
    int code = 0;
    if (!begin(QStringLiteral("startOrUpdateChannelMediaRelay"), args, &code))
        return code;
    // At least one destination with a channel name is required.
    if (!configuration.destInfos || configuration.destCount < 1 || !configuration.destInfos[0].channelName)
        return -rtc::ERR_INVALID_ARGUMENT;
    // Set before the scripted-error check, so after a scripted failure stopChannelMediaRelay still
    // succeeds. The flag belongs to this engine object, not to the shared state.
    m_relaying = true;
    if (postScriptedError(QStringLiteral("startOrUpdateChannelMediaRelay")))
        return 0;
    postLocked([](rtc::IRtcEngineEventHandler *h) { h->onChannelMediaRelayStateChanged(1, 0); }, s.eventDelayMs);
    postLocked([](rtc::IRtcEngineEventHandler *h) { h->onChannelMediaRelayStateChanged(2, 0); }, s.eventDelayMs);
    return 0;
}

int SimRtcEngine::stopChannelMediaRelay()
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    int code = 0;
    if (!begin(QStringLiteral("stopChannelMediaRelay"), {}, &code))
        return code;
    // Only a start that passed its checks allows a stop, so a second stop is refused.
    if (!m_relaying)
        return -rtc::ERR_REFUSED;
    m_relaying = false;
    postLocked([](rtc::IRtcEngineEventHandler *h) { h->onChannelMediaRelayStateChanged(0, 0); }, s.eventDelayMs);
    return 0;
}

int SimRtcEngine::pauseAllChannelMediaRelay()
{
    // Pause and resume do not check whether a relay is running.
    return plain(QStringLiteral("pauseAllChannelMediaRelay"), {});
}

int SimRtcEngine::resumeAllChannelMediaRelay()
{
    return plain(QStringLiteral("resumeAllChannelMediaRelay"), {});
}

int SimRtcEngine::enableVideo()
{
    return plain(QStringLiteral("enableVideo"), {});
}

int SimRtcEngine::disableVideo()
{
    return plain(QStringLiteral("disableVideo"), {});
}

int SimRtcEngine::enableLocalVideo(bool enabled)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    int code = 0;
    if (!begin(QStringLiteral("enableLocalVideo"), {flag(enabled)}, &code))
        return code;
    // Capturing when on, stopped when off.
    const int state = enabled ? 1 : 0;
    postLocked([state](rtc::IRtcEngineEventHandler *h) { h->onLocalVideoStateChanged(state, 0); }, s.eventDelayMs);
    return 0;
}

int SimRtcEngine::setVideoEncoderConfiguration(const rtc::VideoEncoderConfiguration &c)
{
    // The configuration is journaled but neither checked nor stored.
    return plain(QStringLiteral("setVideoEncoderConfiguration"),
                 {QStringLiteral("%1x%2").arg(c.dimensions.width).arg(c.dimensions.height),
                  QStringLiteral("fps=%1").arg(c.frameRate), QStringLiteral("bitrate=%1").arg(c.bitrate),
                  QStringLiteral("minBitrate=%1").arg(c.minBitrate),
                  QStringLiteral("orientation=%1").arg(c.orientationMode),
                  QStringLiteral("mirror=%1").arg(c.mirrorMode)});
}

int SimRtcEngine::startPreview()
{
    return plain(QStringLiteral("startPreview"), {});
}

int SimRtcEngine::stopPreview()
{
    return plain(QStringLiteral("stopPreview"), {});
}

int SimRtcEngine::muteLocalVideoStream(bool mute)
{
    return plain(QStringLiteral("muteLocalVideoStream"), {flag(mute)});
}

} // namespace sim
} // namespace agora
