/*
 * Implements the test controls together with the SDK's creation and release entry points, all on
 * the single shared SimState reached through simState(). Each setter and getter takes that state's
 * mutex for one read or write. post, postFrame and waitIdle hand work to the current
 * SimRtcEngine's worker thread. createAgoraRtcEngine keeps at most one engine at a time and
 * returns the same one until release clears it. release stops the worker before it resets the
 * session fields.
 */
#include "agora/RtcSim.h"

#include "SimRtcEngine.h"
#include "SimState.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

#include <vector>

using agora::sim::SimRtcEngine;
using agora::sim::SimState;
using agora::sim::simState;

agora::rtc::IRtcEngine *createAgoraRtcEngine()
{
    // The file is read on every call, so each creation merges it into the current settings again.
    // An unreadable file only logs a warning, and creation goes on with the settings already in
    // place.
    const QByteArray file = qgetenv("AMBREL_RTC_SIM");
    if (!file.isEmpty() && !agora::sim::RtcSim::loadFile(QString::fromLocal8Bit(file)))
        qWarning() << "[RTCSIM] cannot read the engine settings" << file;
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The call is journaled even when creation is made to fail.
    s.record(QStringLiteral("createAgoraRtcEngine"));
    if (s.createFails)
        return nullptr;
    // A second call while an engine exists returns that same engine instead of a new one.
    if (!s.engine)
        s.engine = new SimRtcEngine;
    return s.engine;
}

namespace agora {
namespace rtc {

void IRtcEngine::release(bool sync)
{
    SimState &s = simState();
    SimRtcEngine *engine = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Recorded even when no engine exists.
        s.record(QStringLiteral("release"), {sync ? QStringLiteral("true") : QStringLiteral("false")});
        // Taking the pointer and clearing s.engine under one lock makes later post, postFrame,
        // waitIdle and create calls see no engine while this one shuts down.
        engine = s.engine;
        s.engine = nullptr;
    }
    if (!engine)
        return;
    // The worker is joined outside the lock: a running event may still call the engine.
    const bool deletable = engine->shutDown();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Session fields go back to their idle values only after the worker has stopped. reset()
        // leaves them alone because it touches only the settings.
        s.initialized = false;
        s.handler = nullptr;
        s.observer = nullptr;
        s.channelState = SimState::Out;
        s.channel.clear();
        s.role = CLIENT_ROLE_AUDIENCE;
        ++s.released;
    }
    // Released from one of its own events the engine stays allocated: its thread is still in use.
    if (deletable)
        delete engine;
}

} // namespace rtc

namespace sim {

void RtcSim::reset()
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.resetSettings();
}

namespace {

// Turns a JSON array of name/id objects into devices. A value that is not an array gives an empty
// list, and a missing key gives an empty string.
QList<SimDevice> devicesOf(const QJsonValue &value)
{
    QList<SimDevice> devices;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        devices << SimDevice{o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("id")).toString()};
    }
    return devices;
}

} // namespace

bool RtcSim::loadFile(const QString &path)
{
    // The file is read and parsed before the lock is taken, and any open or parse failure returns
    // before a single setting changes.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Only keys present in the file change anything; absent keys keep their current values.
    if (o.contains(QStringLiteral("createFails")))
        s.createFails = o.value(QStringLiteral("createFails")).toBool();
    if (o.contains(QStringLiteral("eventDelayMs")))
        s.eventDelayMs = o.value(QStringLiteral("eventDelayMs")).toInt();
    if (o.contains(QStringLiteral("version")))
        s.version = o.value(QStringLiteral("version")).toString();
    if (o.contains(QStringLiteral("build")))
        s.build = o.value(QStringLiteral("build")).toInt();
    // Return codes, scripted errors and missing interfaces are added to what is already set rather
    // than replacing it, so a file cannot clear an earlier setReturnCode. Device lists, by
    // contrast, replace the whole list.
    const QJsonObject codes = o.value(QStringLiteral("returnCodes")).toObject();
    for (auto it = codes.begin(); it != codes.end(); ++it)
        s.returnCodes.insert(it.key(), it.value().toInt());
    const QJsonObject errors = o.value(QStringLiteral("errors")).toObject();
    for (auto it = errors.begin(); it != errors.end(); ++it) {
        const QJsonObject e = it.value().toObject();
        s.errors.insert(it.key(), {e.value(QStringLiteral("code")).toInt(), e.value(QStringLiteral("msg")).toString()});
    }
    const QJsonArray missing = o.value(QStringLiteral("missingInterfaces")).toArray();
    for (const QJsonValue &v : missing)
        s.missingInterfaces.insert(v.toInt());
    if (o.contains(QStringLiteral("playbackDevices")))
        s.playback = devicesOf(o.value(QStringLiteral("playbackDevices")));
    if (o.contains(QStringLiteral("recordingDevices")))
        s.recording = devicesOf(o.value(QStringLiteral("recordingDevices")));
    if (o.contains(QStringLiteral("videoDevices")))
        s.video = devicesOf(o.value(QStringLiteral("videoDevices")));
    if (o.contains(QStringLiteral("currentPlaybackDevice")))
        s.currentPlayback = o.value(QStringLiteral("currentPlaybackDevice")).toString();
    if (o.contains(QStringLiteral("currentRecordingDevice")))
        s.currentRecording = o.value(QStringLiteral("currentRecordingDevice")).toString();
    if (o.contains(QStringLiteral("recordingDeviceVolume")))
        s.recordingVolume = o.value(QStringLiteral("recordingDeviceVolume")).toInt();
    return true;
}

// Assigns one field under the state's mutex, and the value expression is evaluated while the lock
// is held.
#define SIM_SET(member, value)                                                                                          \
    do {                                                                                                               \
        SimState &s = simState();                                                                                      \
        std::lock_guard<std::mutex> lock(s.mutex);                                                                     \
        s.member = value;                                                                                              \
    } while (0)

// Must be a whole function body. It returns the expression by value while the lock is still held,
// so the copy is made before the lock_guard is destroyed.
#define SIM_GET(expr)                                                                                                  \
    SimState &s = simState();                                                                                          \
    std::lock_guard<std::mutex> lock(s.mutex);                                                                         \
    return expr

void RtcSim::setCreateFails(bool fails) { SIM_SET(createFails, fails); }
void RtcSim::setEventDelayMs(int delayMs) { SIM_SET(eventDelayMs, delayMs); }
void RtcSim::setJoinReportLagMs(int lagMs) { SIM_SET(joinReportLagMs, lagMs); }
void RtcSim::setLeaveReportedAtOnce(bool atOnce) { SIM_SET(leaveReportedAtOnce, atOnce); }
void RtcSim::setReturnCode(const QString &call, int code) { SIM_SET(returnCodes[call], code); }
// The extra parentheses keep the comma inside QMap<QString, int> from splitting the macro
// arguments.
void RtcSim::clearReturnCodes() { SIM_SET(returnCodes, (QMap<QString, int>())); }
void RtcSim::scriptError(const QString &call, int code, const QString &message)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.errors[call] = std::make_pair(code, message);
}
void RtcSim::clearScriptedErrors()
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.errors.clear();
}
void RtcSim::setVersion(const QString &version, int build)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.version = version;
    s.build = build;
}
void RtcSim::setInterfaceAvailable(rtc::INTERFACE_ID_TYPE iid, bool available)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Missing interfaces form a set: marking one unavailable twice has no extra effect, and making
    // an unlisted one available does nothing.
    if (available)
        s.missingInterfaces.remove(iid);
    else
        s.missingInterfaces.insert(iid);
}
void RtcSim::setPlaybackDevices(const QList<SimDevice> &devices) { SIM_SET(playback, devices); }
void RtcSim::setRecordingDevices(const QList<SimDevice> &devices) { SIM_SET(recording, devices); }
void RtcSim::setVideoDevices(const QList<SimDevice> &devices) { SIM_SET(video, devices); }
void RtcSim::setCurrentPlaybackDevice(const QString &id) { SIM_SET(currentPlayback, id); }
void RtcSim::setCurrentRecordingDevice(const QString &id) { SIM_SET(currentRecording, id); }
void RtcSim::setRecordingDeviceVolume(int volume) { SIM_SET(recordingVolume, volume); }
void RtcSim::clearJournal() { SIM_SET(journal, QStringList()); }

QString RtcSim::currentPlaybackDevice() { SIM_GET(s.currentPlayback); }
QString RtcSim::currentRecordingDevice() { SIM_GET(s.currentRecording); }
QString RtcSim::currentVideoDevice() { SIM_GET(s.currentVideo); }
int RtcSim::recordingDeviceVolume() { SIM_GET(s.recordingVolume); }
QStringList RtcSim::journal() { SIM_GET(s.journal); }
QStringList RtcSim::parameters() { SIM_GET(s.parameters); }
bool RtcSim::engineExists() { SIM_GET(s.engine != nullptr); }
bool RtcSim::initialized() { SIM_GET(s.initialized); }
bool RtcSim::inChannel() { SIM_GET(s.channelState == SimState::In); }
QString RtcSim::channel() { SIM_GET(s.channel); }
int RtcSim::role() { SIM_GET(s.role); }
QString RtcSim::appId() { SIM_GET(s.appId); }
QString RtcSim::logFilePath() { SIM_GET(s.logPath); }
unsigned int RtcSim::areaCode() { SIM_GET(s.areaCode); }
bool RtcSim::observerRegistered() { SIM_GET(s.observer != nullptr); }
int RtcSim::droppedEvents() { SIM_GET(s.dropped); }
int RtcSim::releaseCount() { SIM_GET(s.released); }

QStringList RtcSim::calls()
{
    // Built from a copy of the journal taken under journal()'s own lock. An entry such as
    // "joinChannel(token=...)" gives "joinChannel". An entry without a parenthesis stays whole,
    // because indexOf gives -1 and left of a negative count returns the whole string.
    QStringList names;
    for (const QString &entry : journal())
        names << entry.left(entry.indexOf(QLatin1Char('(')));
    return names;
}

bool RtcSim::post(const std::function<void(rtc::IRtcEngineEventHandler *)> &event, int delayMs)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Both an engine and a completed initialize are needed, and postLocked further refuses when no
    // event handler is set.
    if (!s.engine || !s.initialized)
        return false;
    return s.engine->postLocked(event, delayMs);
}

bool RtcSim::postFrame(const SimFrame &frame)
{
    SimState &s = simState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Unlike post, this needs no initialize, only a registered observer. The task uses the
    // observer that was registered at posting time.
    if (!s.engine || !s.observer)
        return false;
    media::IVideoFrameObserver *observer = s.observer;
    return s.engine->postTaskLocked([observer, frame] {
        // Negative sizes count as 0 for the buffers, though the frame still reports the given
        // width and height. For a 5x3 picture with both strides 0: yStride is 5, uvStride is 3 and
        // uvRows is 2, so Y holds 16 bytes and U and V hold 7 each.
        const int w = frame.width > 0 ? frame.width : 0;
        const int h = frame.height > 0 ? frame.height : 0;
        const int yStride = frame.yStride > 0 ? frame.yStride : w;
        const int uvStride = frame.uvStride > 0 ? frame.uvStride : (w + 1) / 2;
        const int uvRows = (h + 1) / 2;
        // The extra byte keeps every buffer at least one byte long when the width or height is 0.
        // The buffers live only inside this task, so the observer's pointers are valid just for
        // the callback.
        std::vector<uint8_t> y(static_cast<size_t>(yStride) * h + 1, frame.y);
        std::vector<uint8_t> u(static_cast<size_t>(uvStride) * uvRows + 1, frame.u);
        std::vector<uint8_t> v(static_cast<size_t>(uvStride) * uvRows + 1, frame.v);
        media::VideoFrame f;
        f.type = frame.type;
        f.width = frame.width;
        f.height = frame.height;
        f.yStride = yStride;
        f.uStride = uvStride;
        f.vStride = uvStride;
        f.yBuffer = y.data();
        f.uBuffer = u.data();
        f.vBuffer = v.data();
        // uid 0 goes to the capture callback as the primary camera; any other uid goes to the
        // render callback with an empty channel id.
        if (frame.uid == 0)
            observer->onCaptureVideoFrame(media::VIDEO_SOURCE_CAMERA_PRIMARY, f);
        else
            observer->onRenderVideoFrame("", frame.uid, f);
    }, 0);
}

bool RtcSim::waitIdle(int timeoutMs)
{
    SimState &s = simState();
    // The pointer is read under the lock but waited on outside it, since queued events may need
    // the same mutex to run.
    SimRtcEngine *engine = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        engine = s.engine;
    }
    // An engine released meanwhile has nothing pending any more.
    return !engine || engine->waitIdle(timeoutMs);
}

} // namespace sim
} // namespace agora
