// Audio: muting, devices, volumes and the audio-processing switches.
#include "kivoARTCController.h"

#include "ARTCDeviceBuffer.h"
#include "VLogText.h"

#include "agora/IAgoraParameter.h"
#include "agora/IAudioDeviceManager.h"

#include <QtDebug>

#include <algorithm>
#include <cstring>

namespace {

int clampVolume(int volume)
{
    return std::max(0, std::min(100, volume));
}

} // namespace

// Returns true only when the engine reports 0. Returns false without calling anything when no
// engine is loaded. The cached m_localMuted changes only on success, so it keeps the last state
// the engine accepted.
bool kivoARTCController::setMuteLocalAudioStream(bool mute)
{
    const char *label = "kivoARTCController::setMuteLocalAudioStream";
    qInfo().noquote() << "[ARTC]" << label << QStringLiteral("muteLocalAudioStream：bMute=%1").arg(mute);
    // The engine pointer is read once into a local, so the null check and the call below use the
    // same value.
    agora::rtc::IRtcEngine *engine = m_engine.load();
    if (!engine)
        return false;
    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "muteLocalAudioStream" << "mute:" << mute;
    const int code = engine->muteLocalAudioStream(mute);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "muteLocalAudioStream result" << mute << code;
    // On a nonzero code the previous cached value is kept, for example true stays true after a
    // failed unmute.
    m_localMuted = code == 0 ? mute : m_localMuted;
    return code == 0;
}

// Unlike the all-remote and local variants, no per-uid state is cached here; the result is only
// the engine's code compared with 0.
bool kivoARTCController::setMuteRemoteAudioStream(unsigned int uid, bool mute)
{
    const char *label = "kivoARTCController::setMuteRemoteAudioStream";
    qInfo().noquote() << "[ARTC]" << label
                      << QStringLiteral("muteRemoteAudioStream：uid=%1, bMute=%2").arg(uid).arg(mute);
    agora::rtc::IRtcEngine *engine = m_engine.load();
    if (!engine)
        return false;
    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "muteRemoteAudioStream" << "uid:" << uid << "mute:" << mute;
    const int code = engine->muteRemoteAudioStream(uid, mute);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "muteRemoteAudioStream result" << uid << mute << code;
    return code == 0;
}

bool kivoARTCController::setMuteAllRemoteAudioStreams(bool mute)
{
    const char *label = "kivoARTCController::setMuteAllRemoteAudioStreams";
    qInfo().noquote() << "[ARTC]" << label << QStringLiteral("muteAllRemoteAudioStreams：bMute=%1").arg(mute);
    agora::rtc::IRtcEngine *engine = m_engine.load();
    if (!engine)
        return false;
    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "muteAllRemoteAudioStreams" << "mute:" << mute;
    const int code = engine->muteAllRemoteAudioStreams(mute);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "muteAllRemoteAudioStreams result" << mute << code;
    // Kept in step with the engine like m_localMuted: it is updated only when the call returns 0.
    m_remoteMuted = code == 0 ? mute : m_remoteMuted;
    return code == 0;
}

bool kivoARTCController::setEnableLoopbackRecording(bool enabled)
{
    const char *label = "kivoARTCController::setEnableLoopbackRecording";
    qInfo().noquote() << "[ARTC]" << label << QStringLiteral("enableLoopbackRecording：bLoopback=%1").arg(enabled);
    agora::rtc::IRtcEngine *engine = m_engine.load();
    if (!engine)
        return false;
    // The requested value is stored before the call, so m_loopback holds it even when the engine
    // then returns a nonzero code. With no engine, nothing is stored.
    m_loopback = enabled;
    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "enableLoopbackRecording" << "enabled:" << enabled;
    // No device name is passed, only the on/off flag.
    const int code = engine->enableLoopbackRecording(enabled, nullptr);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "enableLoopbackRecording result" << enabled << code;
    return code == 0;
}

namespace {

// The current playback or recording device's name, the shared shape of the two operations.
struct CurrentDeviceCalls
{
    // The calling method's name, used as the source in every log line.
    const char *label;
    const char *call;       // getPlaybackDevice / getRecordingDevice
    const char *infoCall;   // getPlaybackDeviceInfo / getRecordingDeviceInfo
    const char *infoResult; // "getPlaybackDevice getPlaybackDeviceInfo result" ...
    // Fills the buffer with the current device's id; its return code is only logged.
    int (agora::rtc::IAudioDeviceManager::*get)(char *);
    // Given the id buffer, fills the second buffer with the device's name.
    int (agora::rtc::IAudioDeviceManager::*info)(char *, char *);
};

// Yields an empty string when the engine or manager is missing or the current device id comes back
// empty. Otherwise it yields whatever the info call leaves in the name buffer; that call's code is
// only logged.
QString currentDevice(agora::rtc::IRtcEngine *engine, agora::rtc::IAudioDeviceManager *manager,
                      const CurrentDeviceCalls &c)
{
    QString name;
    if (!engine) {
        qInfo().noquote() << "[ARTC]" << c.label << c.call << "IRtcEngine null";
        return name;
    }
    if (!manager) {
        qInfo().noquote() << "[ARTC]" << c.label << c.call << "IAudioDeviceManager null";
        return name;
    }
    qInfo().noquote() << "[ARTC]" << c.label << c.call;
    // A fresh buffer; its text is logged before the call to show the starting contents.
    ARTCDeviceBuffer id;
    qInfo().noquote() << "[ARTC_CALL]" << c.label << "->" << c.call << "arrayDeviceId:" << id.text();
    int code = (manager->*c.get)(id.data);
    const QString deviceId = id.text();
    qInfo().noquote() << "[ARTC_RET]" << c.label << "->" << QString::fromUtf8(c.call) + QStringLiteral(" result")
                      << deviceId << code;
    // Emptiness of the id, not the get call's code, decides whether the name is looked up.
    if (!deviceId.isEmpty()) {
        ARTCDeviceBuffer deviceName;
        qInfo().noquote() << "[ARTC_CALL]" << c.label << "->" << c.infoCall << "arrayDeviceId:" << deviceId
                          << "arrayDeviceName:" << deviceName.text();
        code = (manager->*c.info)(id.data, deviceName.data);
        name = deviceName.text();
        qInfo().noquote() << "[ARTC_RET]" << c.label << "->" << c.infoResult << name << code;
    }
    // Each path that reached the manager releases it once here, pairing the queryEngine done by
    // the caller.
    manager->release();
    return name;
}

} // namespace

QString kivoARTCController::getCurrentSpeakerDevice()
{
    // Built once on the first call and shared by later calls; it pairs the playback getters with
    // their log labels.
    static const CurrentDeviceCalls calls = {
        "kivoARTCController::getCurrentSpeakerDevice", "getPlaybackDevice", "getPlaybackDeviceInfo",
        "getPlaybackDevice getPlaybackDeviceInfo result", &agora::rtc::IAudioDeviceManager::getPlaybackDevice,
        &agora::rtc::IAudioDeviceManager::getPlaybackDeviceInfo};
    agora::rtc::IRtcEngine *engine = m_engine.load();
    return currentDevice(engine, queryEngine<agora::rtc::IAudioDeviceManager>(agora::rtc::AGORA_IID_AUDIO_DEVICE_MANAGER),
                         calls);
}

QString kivoARTCController::getCurrentMicDevice()
{
    static const CurrentDeviceCalls calls = {
        "kivoARTCController::getCurrentMicDevice", "getRecordingDevice", "getRecordingDeviceInfo",
        "getRecordingDevice getRecordingDeviceInfo result", &agora::rtc::IAudioDeviceManager::getRecordingDevice,
        &agora::rtc::IAudioDeviceManager::getRecordingDeviceInfo};
    agora::rtc::IRtcEngine *engine = m_engine.load();
    return currentDevice(engine, queryEngine<agora::rtc::IAudioDeviceManager>(agora::rtc::AGORA_IID_AUDIO_DEVICE_MANAGER),
                         calls);
}

namespace {

// The list is cleared first, so a missing engine, manager or collection leaves the caller with an
// empty list. Entries are appended in index order as (name, id) pairs. An entry is appended even
// when getDevice returns a nonzero code.
void fillDeviceList(ARTCDeviceList &list, agora::rtc::IRtcEngine *engine, agora::rtc::IAudioDeviceManager *manager,
                    const char *label, const char *call,
                    agora::rtc::IAudioDeviceCollection *(agora::rtc::IAudioDeviceManager::*enumerate)())
{
    list.clear();
    const QString prefix = QString::fromUtf8(call);
    if (!engine) {
        qInfo().noquote() << "[ARTC]" << label << prefix + QStringLiteral(" IRtcEngine null");
        return;
    }
    if (!manager) {
        qInfo().noquote() << "[ARTC]" << label << prefix + QStringLiteral(" IAudioDeviceManager null");
        return;
    }
    qInfo().noquote() << "[ARTC]" << label << prefix;
    agora::rtc::IAudioDeviceCollection *collection = (manager->*enumerate)();
    if (!collection) {
        qInfo().noquote() << "[ARTC]" << label << prefix + QStringLiteral(" result null");
        manager->release();
        return;
    }
    // A count of 0 or less runs no iterations; the list stays empty and the final log shows that
    // count.
    const int count = collection->getCount();
    for (int index = 0; index < count; ++index) {
        ARTCDeviceBuffer name;
        ARTCDeviceBuffer id;
        const int code = collection->getDevice(index, name.data, id.data);
        qInfo().noquote() << "[ARTC]" << label
                          << (prefix + QStringLiteral(" result index=%1,deviceName=%2,deviceId=%3"))
                                 .arg(index)
                                 .arg(name.text(), id.text())
                          << code;
        list.append(qMakePair(name.text(), id.text()));
    }
    qInfo().noquote() << "[ARTC]" << label << (prefix + QStringLiteral(" result count=%1")).arg(count);
    // The collection is released before the manager it came from.
    collection->release();
    manager->release();
}

} // namespace

// Returns a reference to the member list, which is refilled on every call. A reference kept from
// an earlier call shows the newest contents.
const ARTCDeviceList &kivoARTCController::getSpeakList()
{
    fillDeviceList(m_speakerList, m_engine.load(),
                   queryEngine<agora::rtc::IAudioDeviceManager>(agora::rtc::AGORA_IID_AUDIO_DEVICE_MANAGER),
                   "kivoARTCController::getSpeakList", "enumeratePlaybackDevices",
                   &agora::rtc::IAudioDeviceManager::enumeratePlaybackDevices);
    return m_speakerList;
}

const ARTCDeviceList &kivoARTCController::getMicList()
{
    fillDeviceList(m_micList, m_engine.load(),
                   queryEngine<agora::rtc::IAudioDeviceManager>(agora::rtc::AGORA_IID_AUDIO_DEVICE_MANAGER),
                   "kivoARTCController::getMicList", "enumerateRecordingDevices",
                   &agora::rtc::IAudioDeviceManager::enumerateRecordingDevices);
    return m_micList;
}

namespace {

// Returns true only when the setter returns 0. With no engine or manager it returns false before
// any device call. The manager is released after the call.
bool selectDevice(agora::rtc::IRtcEngine *engine, agora::rtc::IAudioDeviceManager *manager, const char *label,
                  const char *call, const QString &deviceId,
                  int (agora::rtc::IAudioDeviceManager::*set)(const char *))
{
    const QString prefix = QString::fromUtf8(call);
    if (!engine) {
        qInfo().noquote() << "[ARTC]" << label << prefix + QStringLiteral(" IRtcEngine null");
        return false;
    }
    if (!manager) {
        qInfo().noquote() << "[ARTC]" << label << prefix + QStringLiteral(" IAudioDeviceManager null");
        return false;
    }
    qInfo().noquote() << "[ARTC]" << label
                      << (prefix + QStringLiteral(" deviceId=%1")).arg(VLogText::cut(deviceId, VLogText::Page));
    // Converts the id into the char buffer form that the device manager's setters take.
    const ARTCDeviceBuffer id(deviceId);
    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << call << "arrayDeviceId:" << id.text();
    const int code = (manager->*set)(id.data);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << prefix + QStringLiteral(" result") << id.text() << code;
    manager->release();
    return code == 0;
}

} // namespace

bool kivoARTCController::setSpeakDevice(const QString &deviceId)
{
    return selectDevice(m_engine.load(),
                        queryEngine<agora::rtc::IAudioDeviceManager>(agora::rtc::AGORA_IID_AUDIO_DEVICE_MANAGER),
                        "kivoARTCController::setSpeakDevice", "setPlaybackDevice", deviceId,
                        &agora::rtc::IAudioDeviceManager::setPlaybackDevice);
}

bool kivoARTCController::setMicDevice(const QString &deviceId)
{
    return selectDevice(m_engine.load(),
                        queryEngine<agora::rtc::IAudioDeviceManager>(agora::rtc::AGORA_IID_AUDIO_DEVICE_MANAGER),
                        "kivoARTCController::setMicDevice", "setRecordingDevice", deviceId,
                        &agora::rtc::IAudioDeviceManager::setRecordingDevice);
}

// The volume is first clamped, for example 150 to 100 and -5 to 0. The playback signal volume gets
// the clamped value. The audio-mixing playout volume is then set to 0 when the clamped value is 0
// and to 100 otherwise: 40 gives playback 40 and mixing 100. The return value reflects only the
// playback call; the mixing call's code is only logged.
bool kivoARTCController::setSpeakerVoice(int volume)
{
    const char *label = "kivoARTCController::setSpeakerVoice";
    const int v = clampVolume(volume);
    qInfo().noquote() << "[ARTC]" << label
                      << QStringLiteral("adjustPlaybackSignalVolume：volumeOriginal=%1,volume=%2").arg(volume).arg(v);
    agora::rtc::IRtcEngine *engine = m_engine.load();
    if (!engine)
        return false;
    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "adjustPlaybackSignalVolume" << "volume:" << v;
    const int code = engine->adjustPlaybackSignalVolume(v);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "adjustPlaybackSignalVolume result" << v << code;
    // A zero volume also silences mixed-in audio; any other value restores mixing to full, without
    // scaling it to v.
    if (v == 0) {
        qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "adjustAudioMixingPlayoutVolume" << "volume:" << 0;
        const int mix = engine->adjustAudioMixingPlayoutVolume(0);
        qInfo().noquote() << "[ARTC_RET]" << label << "->" << "adjustAudioMixingPlayoutVolume 0 result" << mix;
    } else {
        const int mix = engine->adjustAudioMixingPlayoutVolume(100);
        qInfo().noquote() << "[ARTC_RET]" << label << "->" << "adjustAudioMixingPlayoutVolume 100 result" << mix;
    }
    return code == 0;
}

bool kivoARTCController::setMicVoice(int volume)
{
    const char *label = "kivoARTCController::setMicVoice";
    const int v = clampVolume(volume);
    qInfo().noquote() << "[ARTC]" << label
                      << QStringLiteral("adjustRecordingSignalVolume：volumeOriginal=%1,volume=%2").arg(volume).arg(v);
    // Set from the clamped value before the engine check, so it is updated even when the method
    // then returns false.
    m_micSilent = v == 0;
    agora::rtc::IRtcEngine *engine = m_engine.load();
    if (!engine)
        return false;
    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "adjustRecordingSignalVolume" << "volume:" << v;
    const int code = engine->adjustRecordingSignalVolume(v);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "adjustRecordingSignalVolume result" << v << code;
    return code == 0;
}

// Sets the recording device's own volume through the device manager, whereas setMicVoice adjusts
// the engine's recording signal. Returns false when the engine or manager is missing. Otherwise it
// returns whether the call gave 0, releasing the manager after the call.
bool kivoARTCController::setMicDeviceVoice(int volume)
{
    const char *label = "kivoARTCController::setMicDeviceVoice";
    const int v = clampVolume(volume);
    qInfo().noquote() << "[ARTC]" << label
                      << QStringLiteral("setRecordingDeviceVolume：volumeOriginal=%1,volume=%2").arg(volume).arg(v);
    if (!m_engine.load()) {
        qInfo().noquote() << "[ARTC]" << label << "setRecordingDeviceVolume IRtcEngine null";
        return false;
    }
    agora::rtc::IAudioDeviceManager *manager =
        queryEngine<agora::rtc::IAudioDeviceManager>(agora::rtc::AGORA_IID_AUDIO_DEVICE_MANAGER);
    if (!manager) {
        qInfo().noquote() << "[ARTC]" << label << "setRecordingDeviceVolume IAudioDeviceManager null";
        return false;
    }
    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "setRecordingDeviceVolume" << "volume:" << v;
    const int code = manager->setRecordingDeviceVolume(v);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "setRecordingDeviceVolume result" << v << code;
    manager->release();
    return code == 0;
}

// Returns -1 for a missing engine, a missing manager or a nonzero code; otherwise it returns the
// volume the manager wrote.
int kivoARTCController::getMicDeviceVoice()
{
    const char *label = "kivoARTCController::getMicDeviceVoice";
    if (!m_engine.load()) {
        qInfo().noquote() << "[ARTC]" << label << "getRecordingDeviceVolume IRtcEngine null";
        return -1;
    }
    agora::rtc::IAudioDeviceManager *manager =
        queryEngine<agora::rtc::IAudioDeviceManager>(agora::rtc::AGORA_IID_AUDIO_DEVICE_MANAGER);
    if (!manager) {
        qInfo().noquote() << "[ARTC]" << label << "getRecordingDeviceVolume IAudioDeviceManager null";
        return -1;
    }
    qInfo().noquote() << "[ARTC]" << label << "getRecordingDeviceVolume";
    // Starts at 0, which is also the value shown in the call log line.
    int volume = 0;
    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "getRecordingDeviceVolume" << "volume:" << 0;
    const int code = manager->getRecordingDeviceVolume(&volume);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "getRecordingDeviceVolume result" << volume << code;
    manager->release();
    return code == 0 ? volume : -1;
}

namespace {

// A null interface yields -ERR_NOT_READY without any call. Otherwise the JSON text is sent as
// UTF-8 and the interface is released. The temporary byte array lives until the end of the full
// expression, so constData stays valid for the call.
int sendParameter(agora::rtc::IAgoraParameter *parameter, const QString &text)
{
    if (!parameter)
        return -agora::rtc::ERR_NOT_READY;
    const int code = parameter->setParameters(text.toUtf8().constData());
    parameter->release();
    return code;
}

// Gives the JSON literal for a flag, unquoted, so it can be placed as a value in the parameter
// text.
QString word(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// With no engine, m_ans is left unchanged. Otherwise the flag is stored and sent as, for example,
// {"che.audio.ans.enable":true}. The result is only logged.
void kivoARTCController::setANS(bool on)
{
    if (!m_engine.load())
        return;
    m_ans = on;
    const QString text = QStringLiteral("{\"che.audio.ans.enable\":%1}").arg(word(on));
    const int code = sendParameter(queryEngine<agora::rtc::IAgoraParameter>(agora::rtc::AGORA_IID_PARAMETER_ENGINE), text);
    qInfo().noquote() << "[ARTC_CALL]" << "kivoARTCController::setANS" << "->" << "setParameters" << text << "ret:" << code;
}

void kivoARTCController::setAGC(bool on)
{
    if (!m_engine.load())
        return;
    m_agc = on;
    const QString text = QStringLiteral("{\"che.audio.agc.enable\":%1}").arg(word(on));
    const int code = sendParameter(queryEngine<agora::rtc::IAgoraParameter>(agora::rtc::AGORA_IID_PARAMETER_ENGINE), text);
    qInfo().noquote() << "[ARTC_CALL]" << "kivoARTCController::setAGC" << "->" << "setParameters" << text << "ret:" << code;
}

// m_aec keeps the caller's choice, while the engine receives m_forceAec OR on. With force set and
// on false, true is sent but m_aec stays false, so clearing the force later sends false again.
void kivoARTCController::setAEC(bool on)
{
    if (!m_engine.load())
        return;
    m_aec = on;
    const QString text = QStringLiteral("{\"che.audio.aec.enable\":%1}").arg(word(m_forceAec || on));
    const int code = sendParameter(queryEngine<agora::rtc::IAgoraParameter>(agora::rtc::AGORA_IID_PARAMETER_ENGINE), text);
    qInfo().noquote() << "[ARTC_CALL]" << "kivoARTCController::setAEC" << "->" << "setParameters" << text << "ret:" << code
                      << "bForceAEC:" << m_forceAec << "bAEC:" << on;
}

// The force flag is stored even without an engine. Re-applying the stored m_aec then sends the
// combined value. When no engine is loaded, setAEC returns early and the flag only affects a later
// setAEC.
void kivoARTCController::setForceAEC(bool forced)
{
    m_forceAec = forced;
    setAEC(m_aec);
}

// Goes through the engine's own setParameters rather than the IAgoraParameter interface used
// above. Returns -ERR_NOT_INITIALIZED with no engine, or otherwise the engine's code.
int kivoARTCController::setOnlyReportMicVolume(bool on)
{
    agora::rtc::IRtcEngine *engine = m_engine.load();
    if (!engine)
        return -agora::rtc::ERR_NOT_INITIALIZED;
    return engine->setParameters(on ? "{\"che.audio.only_report_micvolume\":true}"
                                    : "{\"che.audio.only_report_micvolume\":false}");
}
