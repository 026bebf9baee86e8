// Enters of one voice room, asked the way a page asks them, against the simulated engine in this
// process, with the client's own log handler writing the log:
//
//   bench_voice_rooms [--enters N]... [--batch B] [--every MS] [--unbounded]
//       For each N (default 100, 200, 400 and 800): N enters of room r-1, B (default 25) every MS
//       (default 50) ms, on an engine that fails every join with its own error (110) and refuses
//       every leave, then the same with leaves accepted. With --unbounded the page may keep any
//       number of enters waiting and ask any number a second (what lies behind those bounds). Each run waits
//       until every enter is answered, or until for 20 s (longer than a wait's limit) nothing more
//       was answered and the log did not grow. Per run: enters answered, the leaves the engine was
//       asked (the simulated engine's journal), the log's bytes, CPU time (the process: the client
//       and the engine's thread), resident size before and at the end, and how long it took.
#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <sys/resource.h>

#include "QuadrelConfig.h"
#include "Tamsel.h"
#include "VCefProcessManager.h"
#include "VCefProtocol.h"
#include "VCefQueryManager.h"
#include "VCefRTCBusinessManager.h"
#include "VCefWidgetOSR.h"
#include "kivoARTCController.h"

#include "agora/RtcSim.h"

using agora::sim::RtcSim;

namespace {

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

qint64 cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// The log's bytes; with `voice`, but for the window's tries to reach its host (there is none
// here), a few lines a second.
qint64 logBytes(bool voice = false)
{
    qint64 total = 0;
    for (const QFileInfo &info : QDir(QStringLiteral("log/shell")).entryInfoList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile file(info.filePath());
        if (!voice || !file.open(QIODevice::ReadOnly)) {
            total += info.size();
            continue;
        }
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            if (!line.contains("connectRemoteView") && !line.contains("sltSocket"))
                total += line.size();
        }
    }
    return total;
}

// The window's answers to the enters (ids from 1000) by text, counting on from what was seen.
void countEnterAnswers(const VCefWidgetAbstract *window, int *seen, QMap<QString, int> *answers)
{
    const QList<stuCefViewRequest> queued = window->queuedRequests();
    for (; *seen < queued.size(); ++*seen) {
        if (queued[*seen].type != 7)
            continue;
        QDataStream in(queued[*seen].payload);
        qint64 id = 0;
        QString text;
        in >> id >> text;
        if (id >= 1000)
            ++(*answers)[text];
    }
}

struct Run
{
    QMap<QString, int> answers;
    int answered = 0;
    int leaves = 0;
    qint64 logBytes = 0;
    qint64 cpuMs = 0;
    qint64 startKb = 0;
    qint64 endKb = 0;
    qint64 ms = 0;
};

Run enters(int count, int batch, int everyMs, bool leavesRefused, bool unbounded)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("config"));
    QFile config(QStringLiteral("config/ambrel.json"));
    config.open(QIODevice::WriteOnly);
    config.write(R"({"CEF_ShowDevToos": "0", "RtcAppId": "app-bench"})");
    config.close();
    QuadrelConfig::getInstance()->reload();
    initVLog(true, false);

    RtcSim::reset();
    RtcSim::scriptError(QStringLiteral("joinChannel"), 110, QStringLiteral("join failed"));
    if (leavesRefused)
        RtcSim::setReturnCode(QStringLiteral("leaveChannel"), -5);
    auto controller = std::make_unique<kivoARTCController>();
    auto manager = std::make_unique<VCefRTCBusinessManager>(controller.get());
    if (unbounded)
        manager->setPageBounds(count, count);
    auto window = std::make_unique<VCefWidgetOSR>();
    const auto ask = [&](const QString &json) { VCefQueryManager::getInstance()->onQuery(json.toUtf8(), window.get()); };
    ask(QStringLiteral(R"({"funcName":"rtcSetSDKUserInfo","queryId":1,"param":{"token":"tok","userId":5}})"));

    Run run;
    run.startKb = residentKb();
    const qint64 logStart = logBytes(true);
    const qint64 cpuStart = cpuMs();
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        for (int i = 0; i < batch && sent < count; ++i, ++sent)
            ask(QStringLiteral(R"({"funcName":"rtcEnterSDKRoom","queryId":%1,"param":{"roomId":"r-1"}})").arg(1000 + sent));
        if (sent == count)
            pace.stop();
    });
    pace.start(everyMs);
    QElapsedTimer quiet;
    quiet.start();
    int seenAnswers = -1;
    qint64 seenLog = -1;
    int seenQueued = 0;
    while (sent < count || (run.answered < count && quiet.elapsed() < 20000)) {
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
        countEnterAnswers(window.get(), &seenQueued, &run.answers);
        run.answered = 0;
        for (int n : run.answers)
            run.answered += n;
        const qint64 log = logBytes();
        if (run.answered != seenAnswers || log > seenLog + 8192) {
            seenAnswers = run.answered;
            seenLog = log;
            quiet.restart();
        }
    }
    run.cpuMs = cpuMs() - cpuStart;
    run.ms = clock.elapsed();
    run.logBytes = logBytes(true) - logStart;
    run.endKb = residentKb();
    run.leaves = RtcSim::calls().count(QStringLiteral("leaveChannel"));

    window.reset();
    manager.reset();
    controller.reset();
    agora::rtc::IRtcEngine::release();
    QCoreApplication::processEvents();
    uninitNano();
    QDir::setCurrent(previous);
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> counts;
    int batch = 25;
    int everyMs = 50;
    bool unbounded = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--enters") && i + 1 < args.size())
            counts << args[++i].toInt();
        else if (args[i] == QLatin1String("--batch") && i + 1 < args.size())
            batch = args[++i].toInt();
        else if (args[i] == QLatin1String("--every") && i + 1 < args.size())
            everyMs = args[++i].toInt();
        else if (args[i] == QLatin1String("--unbounded"))
            unbounded = true;
        else
            batch = 0;
    }
    if (counts.isEmpty())
        counts = {100, 200, 400, 800};
    if (batch <= 0 || everyMs <= 0 || std::any_of(counts.begin(), counts.end(), [](int n) { return n <= 0; })) {
        std::fprintf(stderr, "usage: bench_voice_rooms [--enters N]... [--batch B] [--every MS] [--unbounded]\n");
        return 2;
    }
    // No web host: the windows' messages stay queued, where their answers are counted.
    kivoARTCController::setMessageBoxSeam([](const QString &, const QString &) {});
    for (int kind : {0, 1})
        VCefProcessManager::getInstance()->processItem(kind)->setProgram(QStringLiteral("sh -c \"exec cat >/dev/null 2>&1\""));
    // The query manager's own voice manager comes on the next turn; each run's replaces its handlers.
    VCefQueryManager::getInstance();
    QCoreApplication::sendPostedEvents();

    std::printf("enters of one room, %d every %d ms; the engine fails every join (110)%s\n", batch, everyMs,
                unbounded ? "; the page's bounds lifted" : "");
    std::printf("%-9s %6s %9s %7s %12s %10s %16s %9s\n", "leaves", "enters", "answered", "leaves", "log bytes",
                "CPU ms", "resident MB", "took s");
    for (int count : counts) {
        for (bool refused : {true, false}) {
            const Run r = enters(count, batch, everyMs, refused, unbounded);
            std::printf("%-9s %6d %9d %7d %12lld %10lld %7lld -> %-6lld %9.1f\n", refused ? "refused" : "accepted", count,
                        r.answered, r.leaves, static_cast<long long>(r.logBytes), static_cast<long long>(r.cpuMs),
                        static_cast<long long>(r.startKb / 1024), static_cast<long long>(r.endKb / 1024),
                        double(r.ms) / 1000.0);
            for (auto it = r.answers.begin(); it != r.answers.end(); ++it)
                std::printf("    %5d x %s\n", it.value(), qPrintable(it.key()));
            std::fflush(stdout);
        }
    }
    VCefProcessManager::destroyInstance();
    kivoARTCController::setMessageBoxSeam(nullptr);
    return 0;
}
