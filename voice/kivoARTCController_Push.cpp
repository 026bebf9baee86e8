// RTMP push (with and without transcoding) and cross-channel media relay.
#include "kivoARTCController.h"

#include "VLogText.h"

#include <QtDebug>

#include <vector>

bool kivoARTCController::startRtmpStream(const QString &url, bool transcodingEnabled, const QSet<unsigned int> &otherUids)
{
    const char *label = "kivoARTCController::startRtmpStream";
    agora::rtc::IRtcEngine *engine = m_engine.load();
    // Both checks refuse before any state is touched: without an engine, an app id and a nonzero
    // own uid, nothing is stored.
    if (!isReady() || !engine) {
        qInfo().noquote() << "[ARTC]" << label << "startRtmpStream null";
        return false;
    }
    if (url.isEmpty()) {
        qInfo().noquote() << "[ARTC]" << label << "startRtmpStream isEmpty";
        return false;
    }
    // A URL already stored for the same mode counts as pushing, so the engine is not asked again.
    // After stopRtmpStream(false) the URLs stay stored, so restarting with the same URL returns
    // true here without a new engine call.
    if ((transcodingEnabled && url == m_mixPushUrl) || (!transcodingEnabled && url == m_singlePushUrl)) {
        qInfo().noquote() << "[ARTC]" << label << "startRtmpStream ignore by repeat"
                          << VLogText::cut(url, VLogText::Page) << transcodingEnabled;
        return true;
    }
    qInfo().noquote() << "[ARTC]" << label << "startRtmpStream" << VLogText::cut(url, VLogText::Page)
                      << transcodingEnabled;
    if (transcodingEnabled) {
        // Stored before setMixInfo runs, so that a repeat request arriving while it runs is seen
        // as a repeat.
        m_mixPushUrl = url;
        const bool ok = setMixInfo(url, otherUids);
        // A refused start keeps no URL, so that asking again really starts again.
        if (!ok)
            m_mixPushUrl.clear();
        return ok;
    }
    m_singlePushUrl = url;
    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "startRtmpStreamWithoutTranscoding" << "url:"
                      << VLogText::cut(url, VLogText::Page);
    // The temporary QByteArray lives until the end of this full expression, so the char pointer
    // stays valid for the whole call.
    const int code = engine->startRtmpStreamWithoutTranscoding(url.toUtf8().constData());
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "startRtmpStreamWithoutTranscoding result" << code;
    if (code != 0)
        m_singlePushUrl.clear();
    return code == 0;
}

bool kivoARTCController::setMixInfo(const QString &url, const QSet<unsigned int> &otherUids)
{
    const char *label = "kivoARTCController::setMixInfo";
    agora::rtc::IRtcEngine *engine = m_engine.load();
    if (!isReady() || !engine) {
        qInfo().noquote() << "[ARTC]" << label << "setMixInfo null";
        return false;
    }
    qInfo().noquote() << "[ARTC]" << label << "setMixInfo" << otherUids;
    // The transcoding that mixOf returns points into this vector, so the vector must stay alive
    // and unresized until the engine call below returns.
    std::vector<agora::rtc::TranscodingUser> users;
    const agora::rtc::LiveTranscoding transcoding = mixOf(otherUids, users);
    const int code = engine->startRtmpStreamWithTranscoding(url.toUtf8().constData(), transcoding);
    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "startRtmpStreamWithTranscoding" << "url:"
                      << VLogText::cut(url, VLogText::Page)
                      << "transcoding.transcodingUsers:" << static_cast<const void *>(users.data())
                      << "transcoding.audioChannels:" << 1;
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "startRtmpStreamWithTranscoding result" << code;
    if (code == 0) {
        // Remembered so that restoreVoice can rebuild the same mix through updateMix after a
        // refused leave.
        m_mixOn = true;
        m_mixUids = otherUids;
    }
    return code == 0;
}

agora::rtc::LiveTranscoding kivoARTCController::mixOf(const QSet<unsigned int> &otherUids,
                                                      std::vector<agora::rtc::TranscodingUser> &users) const
{
    agora::rtc::LiveTranscoding transcoding;
    // Zero size and a bitrate of 1 make an audio-only mix. Each user gets a token 16 by 16 region.
    transcoding.width = 0;
    transcoding.height = 0;
    transcoding.videoBitrate = 1; // no picture, audio only
    transcoding.audioChannels = 1;

    const unsigned int own = ownUid();
    // Room for every other uid plus self, so the push_backs below never reallocate.
    users.reserve(static_cast<size_t>(otherUids.size()) + 1);
    agora::rtc::TranscodingUser self;
    self.uid = own;
    self.width = 16;
    self.height = 16;
    // Own uid always comes first. Other uids follow in set order, with own uid skipped, so it
    // appears once. Example: own 7 and others {7, 9, 12} give users 7, 9, 12 and a userCount of 3.
    users.push_back(self);
    for (unsigned int uid : otherUids) {
        if (uid == own)
            continue;
        agora::rtc::TranscodingUser user;
        user.uid = uid;
        user.width = 16;
        user.height = 16;
        users.push_back(user);
    }
    transcoding.userCount = static_cast<unsigned int>(users.size());
    // This is a raw pointer into the caller's vector, so the returned struct is only usable while
    // that vector lives.
    transcoding.transcodingUsers = users.data();
    return transcoding;
}

void kivoARTCController::updateMix(const QSet<unsigned int> &otherUids)
{
    const char *label = "kivoARTCController::setMixInfo";
    agora::rtc::IRtcEngine *engine = m_engine.load();
    // Unlike setMixInfo, only the engine is checked here, so this also runs from restoreVoice
    // during a leave.
    if (!engine)
        return;
    std::vector<agora::rtc::TranscodingUser> users;
    const agora::rtc::LiveTranscoding transcoding = mixOf(otherUids, users);
    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "updateRtmpTranscoding" << "transcoding.transcodingUsers:"
                      << static_cast<const void *>(users.data());
    const int code = engine->updateRtmpTranscoding(transcoding);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "updateRtmpTranscoding result" << code;
    // The flag follows the result: a refused update marks the mix as off.
    m_mixOn = code == 0;
}

bool kivoARTCController::stopMixInfo()
{
    const char *label = "kivoARTCController::stopMixInfo";
    agora::rtc::IRtcEngine *engine = m_engine.load();
    if (!isReady() || !engine) {
        qInfo().noquote() << "[ARTC]" << label << "stopMixInfo null";
        return false;
    }
    qInfo().noquote() << "[ARTC]" << label << "stopMixInfo";
    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "updateRtmpTranscoding" << "transcoding:"
                      << "new LiveTranscoding";
    // A default-constructed LiveTranscoding carries no users, and sending it is how this method
    // ends the mix.
    const agora::rtc::LiveTranscoding transcoding;
    const int code = engine->updateRtmpTranscoding(transcoding);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "updateRtmpTranscoding stop result" << code;
    // Only a successful update clears the flag. A failure leaves it as it was, so a mix that was
    // never on stays off.
    m_mixOn = m_mixOn && code != 0;
    return code == 0;
}

// Returns true whenever the engine is ready, whatever the stop calls return. Their codes are only
// logged.
bool kivoARTCController::stopRtmpStream(bool clearUrls)
{
    const char *label = "kivoARTCController::stopRtmpStream";
    agora::rtc::IRtcEngine *engine = m_engine.load();
    if (!isReady() || !engine) {
        qInfo().noquote() << "[ARTC]" << label << "stopRtmpStream null";
        return false;
    }
    if (!m_singlePushUrl.isEmpty()) {
        qInfo().noquote() << "[ARTC]" << label << "stopRtmpStream singlePushUrl"
                          << VLogText::cut(m_singlePushUrl, VLogText::Page) << "  is Clear url: "
                          << clearUrls;
        qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "stopRtmpStream" << "url:"
                          << VLogText::cut(m_singlePushUrl, VLogText::Page);
        // Each stored URL is stopped separately, and a mode with no stored URL is skipped.
        const int code = engine->stopRtmpStream(m_singlePushUrl.toUtf8().constData());
        qInfo().noquote() << "[ARTC_RET]" << label << "->" << "stopRtmpStream singlePushUrl result" << code;
        if (clearUrls)
            m_singlePushUrl.clear();
    }
    if (!m_mixPushUrl.isEmpty()) {
        qInfo().noquote() << "[ARTC]" << label << "stopRtmpStream mixPushUrl"
                          << VLogText::cut(m_mixPushUrl, VLogText::Page) << "  is Clear url: "
                          << clearUrls;
        qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "stopRtmpStream" << "url:"
                          << VLogText::cut(m_mixPushUrl, VLogText::Page);
        const int code = engine->stopRtmpStream(m_mixPushUrl.toUtf8().constData());
        qInfo().noquote() << "[ARTC_RET]" << label << "->" << "stopRtmpStream mixPushUrl result" << code;
        // Cleared even when stopRtmpStream fails, unlike stopMixInfo, which keeps the flag on
        // failure.
        m_mixOn = false;
        if (clearUrls)
            m_mixPushUrl.clear();
    }
    return true;
}

bool kivoARTCController::connectOtherSDKRoom(const QString &roomId, unsigned int uid)
{
    const char *label = "kivoARTCController::connectOtherSDKRoom";
    qInfo().noquote() << "[ARTC]" << label
                      << QStringLiteral("startOrUpdateChannelMediaRelay：roomId=%1").arg(VLogText::cut(roomId, VLogText::Page));
    agora::rtc::IRtcEngine *engine = m_engine.load();
    if (!engine)
        return false;
    // The destination's channelName points into this byte array, so it must outlive the
    // startOrUpdateChannelMediaRelay call below.
    const QByteArray channel = roomId.toUtf8();
    // The source is left default-constructed and only the destination is filled in. destCount 1
    // matches the single destination passed by address.
    agora::rtc::ChannelMediaInfo source;
    agora::rtc::ChannelMediaInfo destination;
    destination.channelName = channel.constData();
    destination.token = nullptr;
    destination.uid = uid;
    agora::rtc::ChannelMediaRelayConfiguration configuration;
    configuration.srcInfo = &source;
    configuration.destInfos = &destination;
    configuration.destCount = 1;
    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "startOrUpdateChannelMediaRelay" << "srcInfo:" << "empty"
                      << "destInfos:channelName:" << VLogText::cut(roomId, VLogText::Page) << "destInfos:token:"
                      << "" << "destInfo.uid" << uid
                      << "destCount:" << 1;
    const int code = engine->startOrUpdateChannelMediaRelay(configuration);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "startOrUpdateChannelMediaRelay result"
                      << VLogText::cut(roomId, VLogText::Page) << code;
    if (code != 0)
        return false;
    // The flag is set only when the engine accepted the relay. A refusal leaves it as it was.
    m_relayRequested = true;
    return true;
}

bool kivoARTCController::disconnectOtherSDKRoom()
{
    const char *label = "kivoARTCController::disconnectOtherSDKRoom";
    qInfo().noquote() << "[ARTC]" << label << "stopChannelMediaRelay";
    agora::rtc::IRtcEngine *engine = m_engine.load();
    if (!engine)
        return false;
    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "stopChannelMediaRelay";
    const int code = engine->stopChannelMediaRelay();
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "stopChannelMediaRelay result" << code;
    if (code != 0)
        return false;
    // The flag is cleared only after the engine accepts the stop, so a refused stop still counts
    // as relaying.
    m_relayRequested = false;
    return true;
}

bool kivoARTCController::pauseAllChannelMediaRelay()
{
    agora::rtc::IRtcEngine *engine = m_engine.load();
    if (!engine)
        return false;
    // Pause and resume leave m_relayRequested untouched: a paused relay still counts as requested.
    const int code = engine->pauseAllChannelMediaRelay();
    qInfo().noquote() << "[ARTC_CALL]" << "kivoARTCController::pauseAllChannelMediaRelay" << "->"
                      << "pauseAllChannelMediaRelay result:" << code;
    return code == 0;
}

bool kivoARTCController::resumeAllChannelMediaRelay()
{
    agora::rtc::IRtcEngine *engine = m_engine.load();
    if (!engine)
        return false;
    const int code = engine->resumeAllChannelMediaRelay();
    qInfo().noquote() << "[ARTC_CALL]" << "kivoARTCController::resumeAllChannelMediaRelay" << "->"
                      << "resumeAllChannelMediaRelay result:" << code;
    return code == 0;
}
