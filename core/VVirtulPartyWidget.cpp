/*
 * A web page window that runs an SDK handshake against the configured endpoints one event-loop
 * turn after it is built, then loads its page URL. Closing the window ends the application.
 * sdkInit posts synchronously, so the GUI thread waits on each endpoint in turn, and it stops
 * early once the program is ending.
 */
#include "VVirtulPartyWidget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include "MyMessageBox.h"
#include "QuadrelConfig.h"
#include "VHttpComm.h"

VVirtulPartyWidget::VVirtulPartyWidget(QWidget *parent) : VCefWidgetOSR(parent)
{
    // Deferred so the blocking handshake and any message box run only after the constructor has
    // returned, with the event loop turning.
    QTimer::singleShot(0, this, &VVirtulPartyWidget::initPage);
}

void VVirtulPartyWidget::initPage()
{
    const bool ok = sdkInit();
    // A termination signal gave up the handshake: the event loop ends on its next turn.
    if (VHttpComm::ending())
        return;
    // A failed handshake only warns; the page still loads below.
    if (!ok)
        MyMessageBox::showMessage(nullptr, QStringLiteral("提示"), QStringLiteral("请检查网络！"), false, QString());
    const QString url = QuadrelConfig::getInstance()->getCefUrl(QStringLiteral("virtualpartyopenlive"), QString());
    loadUrl(url);
    setMovable(true);
    resize(1034, 906);
}

bool VVirtulPartyWidget::sdkInit()
{
    QuadrelConfig *config = QuadrelConfig::getInstance();
    const QString productVersion = config->getConfig(QStringLiteral("ProductVersion"));
    const QString appVersion = config->getConfig(QStringLiteral("appVersion"));
    const QString sdkinit = config->getConfig(QStringLiteral("sdkinit"));
    if (sdkinit.isEmpty()) {
        MyMessageBox::showMessage(nullptr, QStringLiteral("提示"), QStringLiteral("请检查配置文件！"), false, QString());
        return false;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("appId"), QStringLiteral("PC005"));
    query.addQueryItem(QStringLiteral("bigVersion"), appVersion);
    query.addQueryItem(QStringLiteral("version"), productVersion);
    query.addQueryItem(QStringLiteral("deviceId"), config->getConfig(QStringLiteral("deviceId")));
    query.addQueryItem(QStringLiteral("deviceType"), QStringLiteral("4"));
    query.addQueryItem(QStringLiteral("product"), QStringLiteral("pc_voice"));
    qInfo() << "qqurey" << query.query();

    QByteArray reply;
    // The setting is a comma-separated list of endpoints tried in order. With KeepEmptyParts,
    // "a,,b" also yields an empty entry, which is tried too.
    const QStringList urls = sdkinit.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (const QString &text : urls) {
        QUrl url(text, QUrl::TolerantMode);
        url.setQuery(query);
        bool error = false;
        reply = VHttpComm::getInstance()->postAndGetSync(url, QByteArray(), error);
        // The first non-empty reply without an error ends the search. Otherwise reply holds the
        // bytes of the last attempt.
        if (!reply.isEmpty() && !error)
            break;
        if (VHttpComm::ending()) {
            qInfo() << "sdkinit given up: the program is ending";
            return false;
        }
    }
    if (reply.isEmpty())
        return false;
    config->parseSDKInit(reply);
    // The handshake counts as a success only when the parsed reply carries code 1.
    return config->getSDKInit().code == 1;
}

void VVirtulPartyWidget::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // The quit is queued after the close has been handled, and closeCefWidget queues it once more,
    // so it runs two turns later.
    QTimer::singleShot(0, this, &VVirtulPartyWidget::closeCefWidget);
}

void VVirtulPartyWidget::closeCefWidget()
{
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}
