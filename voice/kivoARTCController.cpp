/*
 * Sets up and tears down the process-wide voice engine wrapper. The constructor creates the
 * engine, initializes it with the configured app id, a dated log file and itself as event handler,
 * then turns on video and audio, keeps local video off, and takes the live-broadcast profile with
 * the audience role. A failure at creation or initialization is logged, queues an error box (or
 * the test seam) followed by an exit of the event loop, and returns early. release() ends the
 * engine and forgets any join under way; version() reads the engine's version text.
 */
#include "kivoARTCController.h"

#include "QuadrelConfig.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QMessageBox>
#include <mutex>
#include <QtDebug>

namespace {

// Guards g_messageBoxSeam, which setMessageBoxSeam writes and the queued failure lambda reads.
std::mutex g_seamLock;
std::function<void(const QString &, const QString &)> g_messageBoxSeam;

} // namespace

// Built on first call, with thread-safe initialization; its destructor runs release() at program
// exit.
kivoARTCController *kivoARTCController::getInstance()
{
    static kivoARTCController instance;
    return &instance;
}

void kivoARTCController::setMessageBoxSeam(std::function<void(const QString &, const QString &)> seam)
{
    std::lock_guard<std::mutex> locker(g_seamLock);
    g_messageBoxSeam = std::move(seam);
}

void kivoARTCController::showSetupFailure(const QString &text)
{
    // Queued: the box runs a nested event loop, and code run from it may ask for the instance
    // whose construction is still under way.
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no event loop to queue onto, so nothing is shown and
    // no exit is requested.
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [text] {
            const QString title = QStringLiteral("错误");
            std::function<void(const QString &, const QString &)> seam;
            {
                std::lock_guard<std::mutex> locker(g_seamLock);
                // Copied under the lock and called outside it, so a seam that itself calls
                // setMessageBoxSeam does not lock the non-recursive mutex twice.
                seam = g_messageBoxSeam;
            }
            if (seam) {
                seam(title, text);
            } else {
                // Nobody could answer a box on a headless platform; the exit request below still stands.
                const QString platform = QGuiApplication::platformName();
                // A QMessageBox needs a widgets application; a core or GUI-only application gets
                // no box, only the exit.
                if (qobject_cast<QApplication *>(QCoreApplication::instance()) && platform != QLatin1String("offscreen")
                    && platform != QLatin1String("minimal"))
                    QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
            }
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}

kivoARTCController::kivoARTCController() : QObject(nullptr)
{
    const char *label = "kivoARTCController::kivoARTCController";
    m_appId = QuadrelConfig::getInstance()->getAgoraAPPKey();
    qInfo().noquote() << "[ARTC]" << label << "声网sdk appId：" << m_appId;

    agora::rtc::IRtcEngine *engine = createAgoraRtcEngine();
    m_engine = engine;
    // m_engine stays null, so release() and version() do nothing for this instance.
    if (!engine) {
        qInfo().noquote() << "[ARTC]" << label << "kivoARTCController init error createAgoraRtcEngine NULL";
        showSetupFailure(QStringLiteral("SDK初始化失败"));
        return;
    }
    qInfo().noquote() << "[ARTC]" << label << "ARTCSDK版本" << version();

    const QString logDir = QStringLiteral("./log/ARTCSDK");
    QDir().mkpath(logDir);
    const QString logFile = logDir + QStringLiteral("/agorasdk_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
                            + QStringLiteral(".log");

    // These byte arrays own the UTF-8 text that context points to; they stay alive until the
    // constructor returns, which covers the initialize call that reads them.
    const QByteArray appId = m_appId.toUtf8();
    const QByteArray logPath = logFile.toUtf8();
    agora::rtc::RtcEngineContext context;
    // From here on the engine calls this object's handlers on its own thread.
    context.eventHandler = this;
    context.appId = appId.constData();
    context.logConfig.filePath = logPath.constData();

    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "initialize" << "appId" << m_appId << "areaCode"
                      << static_cast<unsigned int>(context.areaCode);
    const int code = engine->initialize(context);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "initialize code:" << code;
    // m_engine already holds the engine, so release() still releases it although set-up stopped
    // here.
    if (code != 0) {
        showSetupFailure(QStringLiteral("SDK服务初始化失败"));
        return;
    }
    qInfo().noquote() << "[ARTC]" << label << "创建ARTCController...";

    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "enableVideo";
    int ret = engine->enableVideo();
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "enableVideo code:" << ret;

    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "enableLocalVideo(false)";
    ret = engine->enableLocalVideo(false);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "enableLocalVideo code:" << ret;

    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "enableAudio";
    ret = engine->enableAudio();
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "enableAudio code:" << ret;

    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "setChannelProfile" << "profile:"
                      << "CHANNEL_PROFILE_LIVE_BROADCASTING";
    ret = engine->setChannelProfile(agora::rtc::CHANNEL_PROFILE_LIVE_BROADCASTING);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "setChannelProfile code:" << ret;

    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "setClientRole" << "role:" << "CLIENT_ROLE_AUDIENCE";
    ret = engine->setClientRole(agora::rtc::CLIENT_ROLE_AUDIENCE);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "setClientRole code:" << ret;

    // Reached only after a successful initialize; both early returns skip the video parameters and
    // the mix stop.
    initVideoParams();
    stopMixInfo();
}

kivoARTCController::~kivoARTCController()
{
    release();
    qInfo().noquote() << "[ARTC]" << "kivoARTCController::~kivoARTCController" << "删除ARTCController...";
}

void kivoARTCController::release()
{
    const char *label = "kivoARTCController::release";
    // Null when creation failed or release already ran, so a second call, such as the destructor's
    // after an explicit release, only logs.
    if (!m_engine.load()) {
        qInfo().noquote() << "[ARTC]" << label << "不用释放空的 IRtcEngine 实例...";
        return;
    }
    qInfo().noquote() << "[ARTC]" << label << "释放 IRtcEngine 实例...";
    qInfo().noquote() << "[ARTC_CALL]" << label << "->" << "release";
    // The engine's thread ends inside; no event runs after this returns.
    agora::rtc::IRtcEngine::release(false);
    qInfo().noquote() << "[ARTC_RET]" << label << "->" << "release";
    // Cleared so version() and queryEngine return nothing from now on.
    m_engine = nullptr;
    std::lock_guard<std::mutex> locker(m_stateLock);
    // With the engine gone, no report or end will ever come for a join under way, so it is
    // dropped; a Reported join is kept as it is.
    if (m_join.underWay())
        m_join = Join();
    m_staleJoinRoom.clear();
}

QString kivoARTCController::version()
{
    agora::rtc::IRtcEngine *engine = m_engine.load();
    if (!engine)
        return QString();
    // The build number is appended to the text with no separator: text "4.2" and build 123 give
    // "4.2123".
    int build = 0;
    const char *text = engine->getVersion(&build);
    qInfo().noquote() << "[ARTC_CALL]" << "kivoARTCController::version" << "->" << "getVersion" << "build:" << build;
    // Joined plainly: the engine's text may itself hold "%1".
    return QString::fromUtf8(text ? text : "") + QString::number(build);
}
