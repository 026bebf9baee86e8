#pragma once

#include "ARTCVideoProfile.h"
#include "ARTCVideoSettings.h"
#include "VARTCVideoFrameCallback.h"
#include "VideoFrameItem.h"
#include "stuRtcUserInfo.h"

#include "agora/IRtcEngine.h"
#include "agora/IRtcEngineEventHandler.h"

#include <QList>
#include <QMap>
#include <mutex>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// Device name and device id, in the order the engine enumerates them.
typedef QList<QPair<QString, QString>> ARTCDeviceList;

// The one process-wide wrapper of the voice engine, and at the same time its event handler.
// Operations run on the GUI thread; the engine calls the handler on its own thread, whose
// signals reach GUI-thread receivers queued. The work is split by concern over
// kivoARTCController*.cpp (set-up, rooms, audio, push, effects, video, events, statistics
// texts).
class kivoARTCController : public QObject, public agora::rtc::IRtcEngineEventHandler
{
    Q_OBJECT
public:
    static kivoARTCController *getInstance();
    // Runs the whole engine set-up. The client uses getInstance; tests build their own.
    kivoARTCController();
    ~kivoARTCController() override;

    // Shows the two set-up failure boxes instead of a blocking QMessageBox (title, text).
    // An empty function restores the box.
    static void setMessageBoxSeam(std::function<void(const QString &, const QString &)> seam);

    // Log-only operations outside the engine's handler interface.
    virtual void onApiCallExecuted(int err, const char *api, const char *result);
    virtual void onRemoteAudioMixingBegin();
    virtual void onRemoteAudioMixingEnd();
    virtual void onStreamMessage(agora::rtc::uid_t uid, int streamId, const char *data, size_t length);
    virtual void onMediaEngineLoadSuccess();
    virtual void onMediaEngineStartCallSuccess();
    virtual void onStreamInjectedStatus(const char *url, agora::rtc::uid_t uid, int status);

    void release();
    QString version();

    // Rooms and roles.
    bool isReady() const;
    void setSDKUserInfo(const stuRtcUserInfo &info);
    bool enterSDKRoom(const QString &roomId);
    bool exitSDKRoom();
    bool switchSDKRole(int role);
    void startVoice();
    void stopVoice();
    bool setPcmDump(bool on);
    QString lastRoomId() const;
    // The number of the latest enterSDKRoom or exitSDKRoom call. Each call takes the next number
    // as it starts, so a caller reading this just before a call knows that call's number.
    quint64 roomRequest() const { return m_roomRequest; }
    // An engine error fails the enter of room request `request` for roomId: its join, under way or
    // reported since, is left before the enter is answered, so the client is not in a room the
    // page is told it did not enter. True when there was nothing to leave (the join was left, or
    // the engine has taken a later join since, so it had ended) or the engine accepted the leave;
    // false when the engine refused it, now or at an earlier error, so that join goes on and the
    // enter must not be answered failed. One try per join: a later error does not ask again.
    bool leaveFailedJoin(const QString &roomId, quint64 request);
    // The enter of room request `request` for roomId reached its wait's limit. False when the engine
    // reported its join (the answer is on its way). Otherwise its join is left, one try, and if the
    // engine refuses, given up: a report of it is not taken, and the room's voice stays muted. True:
    // the enter is answered failed.
    bool giveUpJoin(const QString &roomId, quint64 request);
    // The latest room request whose join is done: the join of the room it asked for was reported
    // (or it found the client in that room). An enter waiting since an earlier request for that
    // room is then done too.
    quint64 joinedRoomRequest() const;

    // Audio devices, volumes and processing.
    bool setMuteLocalAudioStream(bool mute);
    bool setMuteRemoteAudioStream(unsigned int uid, bool mute);
    bool setMuteAllRemoteAudioStreams(bool mute);
    bool setEnableLoopbackRecording(bool enabled);
    QString getCurrentSpeakerDevice();
    QString getCurrentMicDevice();
    const ARTCDeviceList &getSpeakList();
    const ARTCDeviceList &getMicList();
    bool setSpeakDevice(const QString &deviceId);
    bool setMicDevice(const QString &deviceId);
    bool setSpeakerVoice(int volume);
    bool setMicVoice(int volume);
    bool setMicDeviceVoice(int volume);
    int getMicDeviceVoice();
    void setANS(bool on);
    void setAGC(bool on);
    void setAEC(bool on);
    bool getANS() const { return m_ans; }
    bool getAGC() const { return m_agc; }
    bool getAEC() const { return m_aec; }
    void setForceAEC(bool forced);
    bool getMicSilent() const { return m_micSilent; }
    bool getLoopbackRecording() const { return m_loopback; }
    int setOnlyReportMicVolume(bool on);

    // RTMP push and media relay.
    bool startRtmpStream(const QString &url, bool transcodingEnabled, const QSet<unsigned int> &otherUids);
    bool setMixInfo(const QString &url, const QSet<unsigned int> &otherUids);
    bool stopMixInfo();
    bool stopRtmpStream(bool clearUrls);
    bool connectOtherSDKRoom(const QString &roomId, unsigned int uid);
    bool disconnectOtherSDKRoom();
    bool pauseAllChannelMediaRelay();
    bool resumeAllChannelMediaRelay();

    // Voice effects, music and the network probe.
    typedef std::array<int, 16> VoicePreset;
    void setVoiceEffect(int effectType);
    void setCustomizeVoiceEffect(int effectType);
    // Pitch value (100 = unchanged), the gains of bands 0 to 9, and the reverb values of keys
    // 2, 3, 4, 0 and 1.
    void applyVoicePreset(const VoicePreset &values);
    void startPlayMusic(const QString &path);
    void stopPlayMusic();
    bool startSpeedTest();

    // Camera and video.
    void initVideoParams();
    ARTCVideoSettings videoSettings() const { return m_videoSettings; }
    void setVideoEncParam_(ARTCVideoSettings settings);
    void applyOrientation(ARTCVideoSettings &settings, int orientationMode, int width, int height);
    void setResolution(int profileId);
    void setResMode(int mode);
    void setFPS(int fps);
    void setBitrate(int bitrate);
    int resolutionAspectClass(int profileId);
    ARTCVideoProfile getVideoSettings();
    void setVideoSettings(const ARTCVideoProfile &profile);
    void setUseVideo(bool on);
    ARTCDeviceList getCameraList();
    void setLocalCamera(const QPair<QString, QString> &camera, bool lookUp);
    void openLocalCamera(VideoFrameSink sink);
    void closeLocalCamera();
    void openRemoteCamera(const QString &userId, VideoFrameSink sink);
    void closeRemoteCamera(const QString &userId);
    bool isRemoteVideoUser(const QString &userId) const;
    bool hasRemoteVideoSizes(const QStringList &userIds) const;
    QRect remotePictureRect(unsigned int uid, int containerWidth, int containerHeight, const QRect &fallback) const;

    // Statistics texts and geometry helpers; they touch no state.
    static QString formatRtcStats(const agora::rtc::RtcStats &stats);
    static QString formatLastmileProbeResult(const agora::rtc::LastmileProbeResult &result);
    static QString formatLocalAudioStats(const agora::rtc::LocalAudioStats &stats);
    static QString formatRemoteAudioStats(const agora::rtc::RemoteAudioStats &stats);
    static QString formatAudioVolumeInfo(const agora::rtc::AudioVolumeInfo *speakers, unsigned int count);
    static QRect fitRect(int containerWidth, int containerHeight, int contentWidth, int contentHeight);
    static int swapInts(int &a, int &b);

    // Engine events (engine thread).
    void onJoinChannelSuccess(const char *channel, agora::rtc::uid_t uid, int elapsed) override;
    void onRejoinChannelSuccess(const char *channel, agora::rtc::uid_t uid, int elapsed) override;
    void onLeaveChannel(const agora::rtc::RtcStats &stats) override;
    void onClientRoleChanged(agora::rtc::CLIENT_ROLE_TYPE oldRole, agora::rtc::CLIENT_ROLE_TYPE newRole) override;
    void onError(int err, const char *msg) override;
    void onAudioVolumeIndication(const agora::rtc::AudioVolumeInfo *speakers, unsigned int speakerNumber,
                                 int totalVolume) override;
    void onUserJoined(agora::rtc::uid_t uid, int elapsed) override;
    void onUserOffline(agora::rtc::uid_t uid, int reason) override;
    void onConnectionLost() override;
    void onRequestToken() override;
    void onTokenPrivilegeWillExpire(const char *token) override;
    void onAudioPublishStateChanged(const char *channel, int oldState, int newState, int elapseSinceLastState) override;
    void onAudioSubscribeStateChanged(const char *channel, agora::rtc::uid_t uid, int oldState, int newState,
                                      int elapseSinceLastState) override;
    void onActiveSpeaker(agora::rtc::uid_t uid) override;
    void onAudioDeviceStateChanged(const char *deviceId, int deviceType, int deviceState) override;
    void onAudioDeviceVolumeChanged(int deviceType, int volume, bool muted) override;
    void onAudioMixingStateChanged(int state, int errorCode) override;
    void onAudioEffectFinished(int soundId) override;
    void onStreamMessageError(agora::rtc::uid_t uid, int streamId, int code, int missed, int cached) override;
    void onFirstLocalAudioFramePublished(int elapsed) override;
    void onRtmpStreamingEvent(const char *url, int eventCode) override;
    void onTranscodingUpdated() override;
    void onConnectionStateChanged(int state, int reason) override;
    void onNetworkTypeChanged(int type) override;
    void onLocalUserRegistered(agora::rtc::uid_t uid, const char *userAccount) override;
    void onUserInfoUpdated(agora::rtc::uid_t uid, const agora::rtc::UserInfo &info) override;
    void onUploadLogResult(const char *requestId, bool success, int reason) override;
    void onLocalAudioStateChanged(int state, int error) override;
    void onRemoteAudioStateChanged(agora::rtc::uid_t uid, int state, int reason, int elapsed) override;
    void onRemoteAudioStats(const agora::rtc::RemoteAudioStats &stats) override;
    void onChannelMediaRelayStateChanged(int state, int code) override;
    void onRtmpStreamingStateChanged(const char *url, int state, int errCode) override;
    void onLastmileQuality(int quality) override;
    void onLastmileProbeResult(const agora::rtc::LastmileProbeResult &result) override;
    void onVideoDeviceStateChanged(const char *deviceId, int deviceType, int deviceState) override;
    void onLocalVideoStateChanged(int state, int error) override;
    void onRemoteVideoStateChanged(agora::rtc::uid_t uid, int state, int reason, int elapsed) override;
    void onFirstLocalVideoFrame(int width, int height, int elapsed) override;
    void onFirstLocalVideoFramePublished(int elapsed) override;
    void onFirstRemoteVideoFrame(agora::rtc::uid_t uid, int width, int height, int elapsed) override;
    void onFirstRemoteVideoDecoded(agora::rtc::uid_t uid, int width, int height, int elapsed) override;
    void onUserMuteVideo(agora::rtc::uid_t uid, bool muted) override;
    void onVideoSizeChanged(agora::rtc::uid_t uid, int width, int height, int rotation) override;

signals:
    void sigSDKError(int code, QString msg);
    void sigEnterSDKRoomSuc();
    void sigExitSDKRoomSuc();
    void sigSwitchSDKRoleSuc();
    void sigLocalAudioReady(bool ready);
    void sigRemoteAudioAvailable(QString userId, bool available);
    void sigUserVoiceVolume(QString userId, int volume);
    void sigUserVoiceVolumeRemote(QStringList mapVolume);
    void sigConnectOtherRoom(int state, int errCode);
    void sigDisconnectOtherRoom(int state, int errCode);
    void sigRtmpStreamingStateChangedError(int state, int errCode);
    void sigSpeakerVolume(QString userId, int volume);
    void sigCameraReady(bool ready);
    void sigCameraOpenFailed();
    void sigRemoteVideoAvailable(QString userId, bool available, bool bStopped);
    void sigRemoteUserLeaveRoom(QString userId);
    // For the page's waiting enters, on the calling thread: room request `request`, an exit or an
    // enter for another room, ends every join asked for before it.
    void sigSDKRoomJoinCancelled(quint64 request);
    // On the calling thread: the engine took room request `request`'s join while an earlier one was
    // neither reported nor left, so the engine had ended that one (it takes no join while in one).
    void sigSDKRoomJoinEnded(quint64 request);

private:
    static void showSetupFailure(const QString &text);
    // The leave steps of exitSDKRoom; true when the engine accepted the leave. When it refused,
    // the join goes on: the voice and the mix the leave steps stopped are as they were, unless
    // `keepVoice` is false (a join given up stays muted).
    bool leaveSDKChannel(const QString &roomId, bool keepVoice = true);
    void restoreVoice(bool localMuted, bool remoteMuted, bool mixOn);
    // The mix given to the push again, a leave's stop of it taken back.
    void updateMix(const QSet<unsigned int> &otherUids);
    // The audio-only mix of the own user and otherUids; `users` holds what it points to.
    agora::rtc::LiveTranscoding mixOf(const QSet<unsigned int> &otherUids,
                                      std::vector<agora::rtc::TranscodingUser> &users) const;
    // The engine's interfaces, obtained per operation; callers release them.
    template<typename T>
    T *queryEngine(agora::rtc::INTERFACE_ID_TYPE iid) const;
    void stopLastmileProbe(const char *label, const char *resultLabel);
    // The join the client asked the engine for last, as far as the engine told: its room, the
    // room request that asked for it, and its state.
    struct Join
    {
        enum State {
            None,     // no join: never asked, or left
            Asked,    // the engine took it and has reported nothing of it yet
            Errored,  // as Asked, but an engine error came since: it may have ended the join, and
                      // the engine reports no leave of a join it ended
            GivenUp,  // its enter timed out and the engine would not leave it: still left by a
                      // later exit or enter, but a report of it is not taken
            Reported, // the engine is in the room
        };
        QString room;
        quint64 request = 0;
        State state = None;
        // An engine error's leave of it was refused: later errors do not ask again.
        bool leaveRefused = false;
        // Under way: taken, neither reported nor left.
        bool underWay() const { return state == Asked || state == Errored || state == GivenUp; }
    };
    // The room record as one reading under the lock: the join, and the room last asked for.
    struct RoomSnapshot
    {
        Join join;
        QString last;
        QString joined() const { return join.state == Join::Reported ? join.room : QString(); }
    };
    RoomSnapshot roomSnapshot() const;
    // A join report, taken: the join's room is the one the engine is in. Under the lock.
    void takeJoinLocked();
    QString lastRoomIdLocked() const;
    QPair<QString, QString> selectedCamera() const;
    unsigned int ownUid() const;

    // Read on the engine's thread too.
    std::atomic<agora::rtc::IRtcEngine *> m_engine{nullptr};
    QString m_appId;
    stuRtcUserInfo m_userInfo; // guarded by m_stateLock
    bool m_debugRecording = false;
    QString m_lastRoomId; // guarded by m_stateLock
    quint64 m_roomRequest = 0; // GUI thread only
    std::atomic<bool> m_inRoom{false};
    // Unlike m_lastRoomId its room never names a room asked for and refused, and unlike m_inRoom
    // it does not wait for the leave report: an accepted leave ends it. Guarded by m_stateLock.
    Join m_join;
    // The latest room request whose join is done; guarded by m_stateLock.
    quint64 m_joinedRequest = 0;
    // The room of the first join left before it was reported since the engine's last report: the
    // engine may have joined just before that leave, and the join's report, on its way then, comes
    // before any other (a later join cannot be made before it, nor before that leave's report).
    // Such a report is not the report of a join of that room asked since. Set before the engine is
    // asked to leave, so the leave's own report clears it; a refused leave takes it back, and takes
    // a report it dropped meanwhile (m_staleReportDropped). Guarded by m_stateLock.
    QString m_staleJoinRoom;
    bool m_staleReportDropped = false;
    // What the leave steps stop, as the engine last took it (GUI thread): a refused leave puts it
    // back.
    bool m_localMuted = false;
    bool m_remoteMuted = false;
    bool m_mixOn = false;
    QSet<unsigned int> m_mixUids;
    std::atomic<bool> m_relayRequested{false};
    ARTCDeviceList m_speakerList;
    ARTCDeviceList m_micList;
    bool m_ans = false;
    bool m_agc = false;
    bool m_aec = false;
    bool m_forceAec = false;
    bool m_micSilent = true;
    bool m_loopback = false;
    ARTCDeviceList m_cameraList;
    QPair<QString, QString> m_selectedCamera; // guarded by m_stateLock
    ARTCVideoSettings m_videoSettings;
    QString m_mixPushUrl;
    QString m_singlePushUrl;
    QMap<unsigned int, QPoint> m_remoteVideoSizes; // guarded by m_stateLock
    QSet<QString> m_remoteVideoUsers;              // guarded by m_stateLock
    VARTCVideoFrameCallback m_frameCallback;
    // Guards what the engine's thread reads or writes besides the atomics.
    mutable std::mutex m_stateLock;
};

template<typename T>
T *kivoARTCController::queryEngine(agora::rtc::INTERFACE_ID_TYPE iid) const
{
    agora::rtc::IRtcEngine *engine = m_engine.load();
    if (!engine)
        return nullptr;
    void *inter = nullptr;
    if (engine->queryInterface(iid, &inter) != 0)
        return nullptr;
    return static_cast<T *>(inter);
}
