/*
 * Implements the page window base. The constructor wires a local socket, defers connecting to the
 * pagewell process of its kind to the event loop, and registers move handlers with the broadcast
 * table. Every message goes through send(): before the view exists it is held in m_queue; a load
 * waits behind an unanswered one; anything else goes straight to d->request. The view id arrives
 * in the answer to CreateCefView, and initFinished then stores it and flushes the queue in order.
 * Incoming bytes are cut into whole records by m_receive and handed to d, and a lost connection
 * starts a new document and retries unless the window is closing.
 */
#include "VCefWidgetAbstract.h"

#include <QDebug>
#include <QJsonDocument>
#include <QMoveEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>

#include "QuadrelConfig.h"
#include "VBroadcastBacklog.h"
#include "VCefBroadcastManager.h"
#include "VCefProcessManager.h"
#include "VCefProtocol.h"
#include "VCefQueryManager.h"
#include "VCefWidgetMover.h"
#include "VCefWidgetPrivate.h"
#include "VLogText.h"
#include "buildPageUrl.h"
#include "vSignalsMgr.h"

namespace {
// Pause before every new connection attempt, both after a failed start or connect and after the
// socket is lost.
const int kReconnectDelayMs = 1000;
// How long connectRemoteView blocks in waitForConnected, with the event loop stopped, before it
// gives up and schedules a retry.
const int kWaitMs = 30000;

// Documents are numbered over all windows, so a number names one document of one window for good.
quint64 nextDocument()
{
    // Pre-incremented from 0, so the first document is 1 and no window ever gets document 0 from
    // here.
    static quint64 last = 0;
    return ++last;
}
} // namespace

VCefWidgetAbstract::VCefWidgetAbstract(QWidget *parent, bool kind)
    : QWidget(parent), d(new VCefWidgetPrivate(this)), m_kind(kind), m_document(nextDocument())
{
    initSocket();
    // Deferred so the derived class is fully built before this path can reach initCefView and the
    // other pure virtuals through createCefView and initFinished.
    QTimer::singleShot(0, this, &VCefWidgetAbstract::connectRemoteView);

    VCefQueryManager *queries = VCefQueryManager::getInstance();
    // Pages' queries and broadcasts leave the window only through these two signals, which d
    // raises through emitWebQuertRequest and emitBroadcast.
    connect(this, &VCefWidgetAbstract::sigWebQuertRequest, queries, &VCefQueryManager::onQuery);
    VCefBroadcastManager *commands = VCefBroadcastManager::getInstance();
    connect(this, &VCefWidgetAbstract::sigBroadcast, commands, &VCefBroadcastManager::onBroadcast);
    // Each session id change is pushed to the page as a refreshSessionId message.
    connect(vSignalsMgr::getInstance(), &vSignalsMgr::sigSessionIdChanged, this,
            &VCefWidgetAbstract::sltUpdateRecommandWebSessionId);

    // The table keeps these after the window is gone; the guard makes them do nothing then.
    const QPointer<VCefWidgetAbstract> self(this);
    // With no mover, because setMovable(false) was called or it was never called, the page's
    // beginMoveWidget and endMoveWidget do nothing.
    commands->registerHandler(QStringLiteral("beginMoveWidget"), this, [self](const Json::Value &, VCefWidgetAbstract *) {
        if (self && self->m_mover)
            self->m_mover->start();
    });
    commands->registerHandler(QStringLiteral("endMoveWidget"), this, [self](const Json::Value &, VCefWidgetAbstract *) {
        if (self && self->m_mover)
            self->m_mover->stop();
    });
}

VCefWidgetAbstract::~VCefWidgetAbstract()
{
    // The manager is told to forget this window only if it exists.
    if (VCefBroadcastManager::hasInstance())
        VCefBroadcastManager::getInstance()->forgetWindow(this);
    // The socket is a child and would die after this class is gone, emitting disconnected into
    // a half-destroyed window; cut it loose first.
    if (m_socket) {
        // Removes every connection from the socket to this widget, the backlog lambdas included,
        // so deleting it cannot call back in.
        m_socket->disconnect(this);
        delete m_socket;
        m_socket = nullptr;
    }
}

void VCefWidgetAbstract::initSocket()
{
    // A child of the window; the destructor deletes it ahead of the usual child teardown.
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::disconnected, this, &VCefWidgetAbstract::sltSocketDisconnected);
    connect(m_socket, &QLocalSocket::errorOccurred, this, &VCefWidgetAbstract::sltSocketErr);
    connect(m_socket, &QLocalSocket::stateChanged, this, &VCefWidgetAbstract::sltSocketStateChanged);
    connect(m_socket, &QLocalSocket::readyRead, this, &VCefWidgetAbstract::sltReadyRead);
    // What the host has not read yet holds back the server connection (VBroadcastBacklog).
    const auto report = [socket = m_socket] { VBroadcastBacklog::getInstance()->setPending(socket, socket->bytesToWrite()); };
    // Reported after each write and again at disconnect, so the backlog sees the count fall as the
    // host reads or goes away.
    connect(m_socket, &QLocalSocket::bytesWritten, this, report);
    connect(m_socket, &QLocalSocket::disconnected, this, report);
}

// --- sending ---------------------------------------------------------------------------------

bool VCefWidgetAbstract::isViewCreated() const
{
    // m_viewId is set only by initFinished, from the host's answer to CreateCefView.
    return m_viewId != 0;
}

void VCefWidgetAbstract::send(qint32 type, const QByteArray &payload)
{
    const stuCefViewRequest req = VCefProtocol::makeRequest(type, payload);
    // Three routes. With no view yet, even a load is queued. A load otherwise takes sendLoad's
    // one-at-a-time path. Anything else is written at once.
    if (!isViewCreated())
        addReqToList(req);
    else if (type == VCefProtocol::LoadUrl)
        sendLoad(req);
    else
        d->request(m_socket, req);
}

void VCefWidgetAbstract::sendLoad(const stuCefViewRequest &req)
{
    // The host loads one page after another, slower than a page may ask for its pop-up again:
    // a load asked for while the last one is unanswered waits, a newer one replacing it.
    if (m_loadInFlight != 0) {
        // Replaces any earlier waiting load: of three loads asked for while one is in flight, only
        // the third is sent afterwards.
        m_waitingLoad = req;
        return;
    }
    // finally runs whether the host answers or the request fails. The id check skips it when
    // sltSocketDisconnected has already moved on to another load.
    m_loadInFlight = req.id;
    const QPointer<VCefWidgetAbstract> self(this);
    d->request(m_socket, req).finally([self, id = req.id] {
        if (self && self->m_loadInFlight == id)
            self->sendWaitingLoad();
    });
}

void VCefWidgetAbstract::sendWaitingLoad()
{
    // Cleared first so the next load can pass sendLoad's in-flight check.
    m_loadInFlight = 0;
    if (m_waitingLoad.id == 0)
        return;
    const stuCefViewRequest next = m_waitingLoad;
    // Reset to a default request, whose id 0 marks that no load waits.
    m_waitingLoad = stuCefViewRequest();
    sendLoad(next);
}

void VCefWidgetAbstract::addReqToList(const stuCefViewRequest &req)
{
    // These four types are queued every time. Any other type keeps only its newest request.
    switch (req.type) {
    case VCefProtocol::SendToWeb:
    case VCefProtocol::PageCommand:
    case VCefProtocol::PageQuery:
    case VCefProtocol::QueryReply:
        break;
    default:
        // Only the newest of a kind counts, at the position of the newest.
        for (int i = 0; i < m_queue.size(); ++i) {
            if (m_queue.at(i).type == req.type) {
                m_queuedBytes -= m_queue.at(i).payload.size();
                m_queue.removeAt(i);
                break;
            }
        }
        break;
    }
    m_queue.append(req);
    // Kept in step with m_queue so queuedBytes() needs no sum; the broadcast manager reads it to
    // stop feeding a page that has no view.
    m_queuedBytes += req.payload.size();
}

void VCefWidgetAbstract::loadUrl(const QString &url, VLogText::Source from)
{
    const QString full = buildPageUrl(QUrl(url));
    // A new number even when the load is only queued or waiting, so later answers for the previous
    // page are not taken as the new one's.
    m_document = nextDocument();
    if (isViewCreated())
        qInfo() << "[CEFLOG]" << "loadUrl sendToRemoteView" << VLogText::cut(full, from);
    else
        qInfo() << "[CEFLOG]" << "loadUrl addReqToList" << VLogText::cut(full, from);
    send(VCefProtocol::LoadUrl, VCefProtocol::payload(full));
}

void VCefWidgetAbstract::sendToWeb(const QString &json, VLogText::Source from)
{
    qInfo() << "[CEFLOG]" << "sendToWeb" << VLogText::cut(json, from);
    send(VCefProtocol::SendToWeb, VCefProtocol::payload(json));
}

void VCefWidgetAbstract::sendToWeb(const QJsonObject &json)
{
    // Compact form, so the text carries no indentation or line breaks.
    sendToWeb(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
}

void VCefWidgetAbstract::sendQueryReply(qint64 queryId, const QString &text, bool ok)
{
    CefQueryReply reply;
    reply.queryId = queryId;
    reply.text = text;
    reply.ok = ok;
    send(VCefProtocol::QueryReply, VCefProtocol::payload(reply));
}

void VCefWidgetAbstract::openOrCloseDevTools()
{
    qInfo() << "[CEFLOG]" << "openOrCloseDevTools";
    send(VCefProtocol::OpenOrCloseDevTools, VCefProtocol::payload(qint32(1)));
}

void VCefWidgetAbstract::sendType13(int value)
{
    send(VCefProtocol::Reserved13, VCefProtocol::payload(qint32(value)));
}

void VCefWidgetAbstract::sendType14(int value)
{
    send(VCefProtocol::Reserved14, VCefProtocol::payload(qint32(value)));
}

void VCefWidgetAbstract::sendType15(const QString &value)
{
    send(VCefProtocol::Reserved15, VCefProtocol::payload(value));
}

// --- view and connection ---------------------------------------------------------------------

void VCefWidgetAbstract::createCefView()
{
    qInfo() << "[CEFLOG]" << "createCefView";
    const stuCefViewRequest req = VCefProtocol::makeRequest(VCefProtocol::CreateCefView,
                                                            VCefProtocol::payload(qint32(0)));
    const QPointer<VCefWidgetAbstract> self(this);
    // Only a resolved answer reaches initFinished. The view id is read as the first quint32 of the
    // answer's data, with QDataStream's default byte order.
    d->request(m_socket, req).then([self](const stuCefViewResponse &resp) {
        if (!self)
            return;
        QDataStream in(resp.data);
        quint32 viewId = 0;
        in >> viewId;
        self->initFinished(int(viewId));
    });
}

void VCefWidgetAbstract::initFinished(int viewId)
{
    // Set before the queue is flushed, so any send() from here on goes straight to the host
    // instead of back into m_queue.
    m_viewId = viewId;
    initCefView(viewId);
    // A hidden window gets its button later, from showEvent.
    if (isVisible())
        showDevToolsButton();
    qInfo() << "[CEFLOG]" << "initFinished" << viewId;
    // The queue is emptied first and then sent from a copy, in the order queued. Queued loads go
    // to d->request directly, not through sendLoad's in-flight tracking.
    const QList<stuCefViewRequest> queued = m_queue;
    m_queue.clear();
    m_queuedBytes = 0;
    for (const stuCefViewRequest &req : queued)
        d->request(m_socket, req);
}

void VCefWidgetAbstract::connectRemoteView()
{
    qInfo() << "[CEFLOG]" << "connectRemoteView";
    // m_kind true selects process item 1 and the start argument "1", false selects 0 and "0".
    const QSharedPointer<VCefProcessItem> item = VCefProcessManager::getInstance()->processItem(m_kind ? 1 : 0);
    const QString kindText = m_kind ? QStringLiteral("1") : QStringLiteral("0");
    // Resolves right away with true when the process already runs, else with the result of
    // starting it.
    QtPromise::QPromise<bool> started([item, kindText](const QtPromise::QPromiseResolve<bool> &resolve) {
        resolve(item->isRunning() ? true : item->start(kindText));
    });
    const QPointer<VCefWidgetAbstract> self(this);
    const QString serverName = item->serverName();
    started.then([self, serverName](bool ok) {
        if (!self)
            return;
        if (ok && self->m_socket->state() != QLocalSocket::ConnectedState) {
            // A partial frame of an earlier connection must not prefix the new stream.
            self->m_receive.clear();
            self->m_socket->connectToServer(serverName, QIODevice::ReadWrite);
            // Blocks the event loop for up to kWaitMs.
            if (self->m_socket->waitForConnected(kWaitMs)) {
                self->createCefView();
                return;
            }
        }
        // Any path that did not reach createCefView tries again after kReconnectDelayMs.
        if (self)
            self->scheduleReconnect();
    });
}

void VCefWidgetAbstract::scheduleReconnect()
{
    // The timer has this window as its context, so a retry pending when the window is deleted
    // never runs.
    QTimer::singleShot(kReconnectDelayMs, this, &VCefWidgetAbstract::connectRemoteView);
}

void VCefWidgetAbstract::deleteCefView()
{
    qInfo() << "[CEFLOG]" << "deleteCefView";
    // Destruction waits until control returns to the event loop; the destructor then unhooks the
    // socket.
    deleteLater();
}

int VCefWidgetAbstract::viewId() const
{
    return m_viewId;
}

quint64 VCefWidgetAbstract::document() const
{
    return m_document;
}

void VCefWidgetAbstract::closeCefWidget()
{
    // Set before close() so a disconnect during teardown does not schedule a reconnect.
    m_closing = true;
    close();
    deleteLater();
}

// Does nothing by default. event() calls it one turn after each WindowActivate, for derived
// windows to override.
void VCefWidgetAbstract::activateCefView()
{
}

void VCefWidgetAbstract::setMovable(bool movable)
{
    if (movable) {
        // Created once; repeated true calls keep the same mover, which is a child of this window.
        if (!m_mover)
            m_mover = new VCefWidgetMover(this, this);
    } else if (m_mover) {
        // deleteLater rather than delete, so a mover still inside one of its own calls is not
        // destroyed under it.
        m_mover->deleteLater();
        m_mover = nullptr;
    }
}

VCefWidgetMover *VCefWidgetAbstract::mover() const
{
    return m_mover;
}

QPushButton *VCefWidgetAbstract::devToolsButton() const
{
    return m_devtools;
}

QLocalSocket *VCefWidgetAbstract::socket() const
{
    return m_socket;
}

int VCefWidgetAbstract::pendingRequestCount() const
{
    return d->pendingCount();
}

QList<stuCefViewRequest> VCefWidgetAbstract::queuedRequests() const
{
    return m_queue;
}

qint64 VCefWidgetAbstract::queuedBytes() const
{
    return m_queuedBytes;
}

// --- receiving -------------------------------------------------------------------------------

void VCefWidgetAbstract::sltReadyRead()
{
    // Records are taken out whole before any is dispatched: a handler may run a nested event
    // loop (a blocking box) in which more bytes arrive, or close this window.
    const QVector<stuCefViewResponse> records = m_receive.feed(m_socket->readAll());
    const QPointer<VCefWidgetAbstract> self(this);
    for (const stuCefViewResponse &resp : records) {
        if (!self)
            return;
        // A nonzero id marks an answer to one of this window's requests. Id 0 with a positive type
        // is a message the host sends on its own. Every other record is dropped.
        if (resp.id != 0)
            d->handleResponse(resp);
        else if (resp.type > 0)
            d->handleBusiness(resp);
    }
}

void VCefWidgetAbstract::emitBroadcast(const QByteArray &data, VCefWidgetAbstract *window)
{
    emit sigBroadcast(data, window);
}

void VCefWidgetAbstract::emitWebQuertRequest(const QByteArray &data, VCefWidgetAbstract *window)
{
    emit sigWebQuertRequest(data, window);
}

void VCefWidgetAbstract::sltSocketDisconnected()
{
    qInfo() << "[CEFLOG]" << "sltSocketDisconnected";
    // Drops any partial frame, and a new document number keeps answers for the lost host's page
    // from reaching a later one.
    m_receive.clear();
    m_document = nextDocument();
    // The lost host answers nothing more; what waits goes the way of every message sent now.
    sendWaitingLoad();
    if (!m_closing)
        scheduleReconnect();
}

void VCefWidgetAbstract::sltSocketErr(QLocalSocket::LocalSocketError err)
{
    qInfo() << "[CEFLOG]" << "sltSocketErr" << err;
}

void VCefWidgetAbstract::sltSocketStateChanged(QLocalSocket::LocalSocketState socketState)
{
    qInfo() << "[CEFLOG]" << "sltSocketStateChanged" << socketState;
}

void VCefWidgetAbstract::sltUpdateRecommandWebSessionId()
{
    QJsonObject json;
    json.insert(QStringLiteral("sessionId"), QuadrelConfig::getInstance()->getConfig(QStringLiteral("sessionId")));
    json.insert(QStringLiteral("type"), QStringLiteral("refreshSessionId"));
    sendToWeb(json);
}

// --- events ----------------------------------------------------------------------------------

bool VCefWidgetAbstract::event(QEvent *e)
{
    const QEvent::Type type = e->type();
    // These pass straight through, so nothing is scheduled for a window that is closing or being
    // deleted.
    if (type == QEvent::Close || type == QEvent::DeferredDelete)
        return QWidget::event(e);
    if (type == QEvent::WindowActivate)
        QTimer::singleShot(0, this, &VCefWidgetAbstract::activateCefView);
    // A child window reschedules the button on every event, because its screen position can change
    // without a Move of its own. A top-level window reschedules only on Move and Resize.
    if (parentWidget() || type == QEvent::Move || type == QEvent::Resize)
        schedulePlaceDevToolsButton();
    return QWidget::event(e);
}

void VCefWidgetAbstract::schedulePlaceDevToolsButton()
{
    // One placement pending at a time: for a child window every event asks for one, including
    // the events that the placement itself causes.
    if (m_placePending)
        return;
    m_placePending = true;
    // The flag clears before placing, so events the move itself causes can schedule one more
    // placement.
    QTimer::singleShot(0, this, [this] {
        m_placePending = false;
        placeDevToolsButton();
    });
}

void VCefWidgetAbstract::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    moveCefView(e->pos());
}

void VCefWidgetAbstract::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    resizeCefView(e->size());
}

void VCefWidgetAbstract::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Deferred one turn, so the button is placed against the geometry the shown window ends up
    // with.
    QTimer::singleShot(0, this, &VCefWidgetAbstract::showDevToolsButton);
    setCefViewVisible(true);
}

void VCefWidgetAbstract::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    setCefViewVisible(false);
}

// --- developer tools -------------------------------------------------------------------------

void VCefWidgetAbstract::showDevToolsButton()
{
    // The button exists only when the config key, spelled as it stands, holds 1.
    if (QuadrelConfig::getInstance()->getConfig(QStringLiteral("CEF_ShowDevToos")).toInt() != 1)
        return;
    if (!m_devtools) {
        m_devtools = new QPushButton(QStringLiteral("devTools"), this);
        // Window flags make the child button a separate floating tool window, so it can sit
        // outside this widget's area.
        m_devtools->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_devtools->setFixedSize(60, 30);
        m_devtools->setStyleSheet(QStringLiteral(
            "border:0px;background-color: #2e8c00;color:rgba(255,255,255,0.9);border-radius:5px;"));
        connect(m_devtools, &QPushButton::clicked, this, &VCefWidgetAbstract::openOrCloseDevTools);
    }
    placeDevToolsButton();
    m_devtools->show();
}

void VCefWidgetAbstract::placeDevToolsButton()
{
    if (!m_devtools)
        return;
    // Example: an 800x600 window and the 60x30 button give the local point (810, 560). Mapped to
    // the screen, the button sits 10 px right of the window and ends 10 px above its bottom.
    m_devtools->move(mapToGlobal(QPoint(width() + 10, height() - m_devtools->height() - 10)));
}
