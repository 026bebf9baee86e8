/*
 * Keeps the simulated engine's settings and a record of the calls it received in one process-wide
 * object, reached only through simState(). resetSettings restores every test setting and empties
 * both records, but leaves the engine fields alone: handler, channel, uid and the counters. record
 * and keepParameter append to lists that never grow past kKeptCalls. forced and scripted look up
 * per-call overrides by call name.
 */
#include "SimState.h"

namespace agora {
namespace sim {

SimState &simState()
{
    // Never destroyed: an engine still alive at process exit may be released by another
    // static's destructor after this one would have gone.
    static SimState *state = new SimState;
    return *state;
}

SimState::SimState()
{
    // The header's member defaults leave out the device lists and the version, so construction
    // uses the same reset a test calls.
    resetSettings();
}

void SimState::resetSettings()
{
    createFails = false;
    eventDelayMs = 0;
    joinReportLagMs = 0;
    leaveReportedAtOnce = false;
    returnCodes.clear();
    errors.clear();
    missingInterfaces.clear();
    version = QStringLiteral("4.2.1");
    build = 123;
    playback = {{QStringLiteral("扬声器 (Sim Audio)"), QStringLiteral("{sim-speaker-1}")},
                {QStringLiteral("耳机 (Sim Headset)"), QStringLiteral("{sim-speaker-2}")}};
    recording = {{QStringLiteral("麦克风 (Sim Audio)"), QStringLiteral("{sim-mic-1}")},
                 {QStringLiteral("耳机麦克风 (Sim Headset)"), QStringLiteral("{sim-mic-2}")}};
    video = {{QStringLiteral("Sim Camera"), QStringLiteral("sim-camera-1")},
             {QStringLiteral("Sim Virtual Camera"), QStringLiteral("sim-camera-2")}};
    // Each current device starts as the first of its list. All three lists are filled just above,
    // so first() never meets an empty list.
    currentPlayback = playback.first().id;
    currentRecording = recording.first().id;
    currentVideo = video.first().id;
    recordingVolume = 100;
    journal.clear();
    parameters.clear();
}

namespace {
void keepNewest(QStringList &list, const QString &entry)
{
    // Once the list holds kKeptCalls entries the oldest one is dropped first, so the size never
    // passes that count.
    if (list.size() >= RtcSim::kKeptCalls)
        list.removeFirst();
    list << entry;
}
} // namespace

void SimState::record(const QString &name, const QStringList &args)
{
    // A call "join" with args {"ch", "7"} is kept as "join(ch, 7)". With no args it becomes
    // "join()".
    keepNewest(journal, name + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

void SimState::keepParameter(const QString &text)
{
    keepNewest(parameters, text);
}

bool SimState::forced(const QString &name, int *code) const
{
    // When no code is set for the name, *code is left untouched and false is returned. scripted
    // treats *code and *message the same way.
    const auto it = returnCodes.constFind(name);
    if (it == returnCodes.constEnd())
        return false;
    *code = it.value();
    return true;
}

bool SimState::scripted(const QString &name, int *code, QString *message) const
{
    const auto it = errors.constFind(name);
    if (it == errors.constEnd())
        return false;
    *code = it.value().first;
    *message = it.value().second;
    return true;
}

} // namespace sim
} // namespace agora
