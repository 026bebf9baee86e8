/*
 * Exposes the voice engine controller to pages as query handlers. registerAll puts each entry of
 * the static funcName table into VCefQueryManager for any window, and the destructor registers
 * empty handlers under the same names. Plain calls answer at once through the window. Room enter,
 * room exit and role switch go through waitFor, which turns the controller's relayed signals into
 * a promise bounded by a timer and by per-page admission limits. Enter and exit answers also take
 * numbered turns in m_turns, so they leave in the order the queries came. An exit overtaken by a
 * later answer is answered early rather than holding it.
 */
#include "VCefRTCBusinessManager.h"

#include <memory>
#include <optional>

#include <QDebug>
#include <QSet>
#include <QTimer>

#include "VCefQueryAsker.h"
#include "VCefQueryManager.h"
#include "VCefRTCSignalRelay.h"
#include "VCefWidgetAbstract.h"
#include "VLogLimiter.h"
#include "kivoARTCController.h"
#include "vErrorInfo.h"

using QtPromise::QPromise;
using QtPromise::QPromiseReject;
using QtPromise::QPromiseResolve;

namespace {

qint64 queryIdOf(const Json::Value &root)
{
    // A missing queryId reads 0.
    return qint64(root["queryId"].asInt());
}

const Json::Value &paramOf(const Json::Value &root, const char *key)
{
    // A missing param or key yields a null value, which reads as 0, false or an empty string.
    return root["param"][key];
}

QString textOf(const Json::Value &value)
{
    return QString::fromStdString(value.asString());
}

void reply(VCefWidgetAbstract *window, qint64 queryId, int state, const QString &errorMsg, const QString &data,
           bool ok)
{
    // An immediate answer. A null window drops it.
    if (window)
        window->sendQueryReply(queryId, VCefQueryManager::makeReplyText(state, errorMsg, data), ok);
}

// An answer that comes later: only to the document that asked.
void reply(const VCefQueryAsker &asker, qint64 queryId, int state, const QString &errorMsg, const QString &data,
           bool ok)
{
    // Dropped by the asker when the window has closed or now shows a different document.
    asker.answer(queryId, VCefQueryManager::makeReplyText(state, errorMsg, data), ok);
}

void answerResult(VCefWidgetAbstract *window, const Json::Value &root, bool result)
{
    // true answers state 1 with ok, and false answers state 0 without.
    reply(window, queryIdOf(root), result ? 1 : 0, QString(), QString(), result);
}

void answerDone(VCefWidgetAbstract *window, const Json::Value &root)
{
    reply(window, queryIdOf(root), 1, QString(), QString(), true);
}

void answerValue(VCefWidgetAbstract *window, const Json::Value &root, const QString &data)
{
    reply(window, queryIdOf(root), 1, QString(), data, true);
}

// A device name as a JSON string, so the reply stays JSON whatever the name holds.
QString jsonString(const QString &text)
{
    // FastWriter writes a quoted, escaped JSON string, and omitEndingLineFeed drops its trailing
    // newline. For example, Mic "A" becomes "Mic \"A\"".
    Json::FastWriter writer;
    writer.omitEndingLineFeed();
    return QString::fromStdString(writer.write(Json::Value(text.toStdString())));
}

} // namespace

const std::vector<VCefRTCBusinessManager::Entry> &VCefRTCBusinessManager::entries()
{
    // A single table shared by registerAll and the destructor, so registering and clearing cover
    // the same names.
    static const std::vector<Entry> table = {
        {"rtcSetSDKUserInfo", &VCefRTCBusinessManager::onSetSDKUserInfo},
        {"rtcEnterSDKRoom", &VCefRTCBusinessManager::onEnterSDKRoom},
        {"rtcExitSDKRoom", &VCefRTCBusinessManager::onExitSDKRoom},
        {"rtcSwitchSDKRole", &VCefRTCBusinessManager::onSwitchSDKRole},
        {"rtcStartRtmpStream", &VCefRTCBusinessManager::onStartRtmpStream},
        {"rtcStopRtmpStream", &VCefRTCBusinessManager::onStopRtmpStream},
        {"rtcSetMuteLocalAudioStream", &VCefRTCBusinessManager::onSetMuteLocalAudioStream},
        {"rtcSetMuteRemoteAudioStream", &VCefRTCBusinessManager::onSetMuteRemoteAudioStream},
        {"rtcSetMuteAllRemoteAudioStreams", &VCefRTCBusinessManager::onSetMuteAllRemoteAudioStreams},
        {"rtcSetEnableLoopbackRecording", &VCefRTCBusinessManager::onSetEnableLoopbackRecording},
        {"rtcGetCurrentSpeakerDevice", &VCefRTCBusinessManager::onGetCurrentSpeakerDevice},
        {"rtcGetSpeakList", &VCefRTCBusinessManager::onGetSpeakList},
        {"rtcSetSpeakDevice", &VCefRTCBusinessManager::onSetSpeakDevice},
        {"rtcGetCurrentMicDevice", &VCefRTCBusinessManager::onGetCurrentMicDevice},
        {"rtcGetMicList", &VCefRTCBusinessManager::onGetMicList},
        {"rtcSetMicDevice", &VCefRTCBusinessManager::onSetMicDevice},
        {"rtcSetSpeakerVoice", &VCefRTCBusinessManager::onSetSpeakerVoice},
        {"rtcSetMicVoice", &VCefRTCBusinessManager::onSetMicVoice},
        {"rtcSetMicDeviceVoice", &VCefRTCBusinessManager::onSetMicDeviceVoice},
        {"rtcGetMicDeviceVoice", &VCefRTCBusinessManager::onGetMicDeviceVoice},
        {"rtcSetANS", &VCefRTCBusinessManager::onSetANS},
        {"rtcGetANS", &VCefRTCBusinessManager::onGetANS},
        {"rtcSetAGC", &VCefRTCBusinessManager::onSetAGC},
        {"rtcGetAGC", &VCefRTCBusinessManager::onGetAGC},
        {"rtcSetAEC", &VCefRTCBusinessManager::onSetAEC},
        {"rtcGetAEC", &VCefRTCBusinessManager::onGetAEC},
    };
    return table;
}

VCefRTCBusinessManager::VCefRTCBusinessManager(kivoARTCController *controller, QObject *parent)
    : QObject(parent), m_controller(controller)
{
    // Elapsed time on this clock drives the one-second admission windows in admitWait.
    m_clock.start();
    registerAll();
}

VCefRTCBusinessManager::~VCefRTCBusinessManager()
{
    // Answers held for an earlier one still go out, in their order.
    const QMap<quint64, Turn> held = m_turns;
    // The map is emptied before any held answer runs, so the answers see no turns left. Only Ready
    // turns are sent, in ascending turn order. Waiting and Free turns get nothing from here.
    m_turns.clear();
    for (const Turn &turn : held)
        if (turn.state == Turn::Ready)
            turn.answer();
    if (!m_registeredWith)
        return;
    // Empty handlers keep the names known. Later queries for them then get the empty-handler
    // answer rather than the unknown-name one.
    for (const Entry &entry : entries())
        m_registeredWith->registerHandler(QString::fromLatin1(entry.funcName), nullptr, CefHandler());
}

void VCefRTCBusinessManager::registerAll()
{
    VCefQueryManager *queries = VCefQueryManager::getInstance();
    m_registeredWith = queries;
    for (const Entry &entry : entries())
        queries->registerHandler(QString::fromLatin1(entry.funcName), nullptr, bind(entry.handler));
}

kivoARTCController *VCefRTCBusinessManager::controller() const
{
    // The controller given at construction, else the controller singleton, looked up again on
    // every call.
    return m_controller ? m_controller : kivoARTCController::getInstance();
}

CefHandler VCefRTCBusinessManager::bind(Handler handler)
{
    return std::bind(handler, this, std::placeholders::_1, std::placeholders::_2);
}

QString VCefRTCBusinessManager::deviceListText(const QList<QPair<QString, QString>> &devices)
{
    // append turns the null value into an array. An empty device list therefore writes null. The
    // list is written with FastWriter's trailing newline.
    Json::Value list; // null while empty
    for (const auto &device : devices) {
        Json::Value item;
        // Example: the pair (Speakers, id1) becomes {"deviceId":"id1","deviceName":"Speakers"}.
        item["deviceId"] = device.second.toStdString();
        item["deviceName"] = device.first.toStdString();
        list.append(item);
    }
    return QString::fromStdString(Json::FastWriter().write(list));
}

int VCefRTCBusinessManager::volumeOf(const Json::Value &value)
{
    // Pages send the volume either as a number or as numeric text. For example, "80" becomes 80,
    // and text that is not a number becomes 0.
    if (value.isInt())
        return value.asInt();
    return textOf(value).toInt();
}

// operation starts the engine call, and completed runs with the request number on success before
// the promise resolves. engineError decides whether an engine error fails now, and timedOut
// decides whether the limit fails the wait. refused runs when the wait is not admitted or the
// operation returns false, and waiting receives the wait's context so the caller can delete it to
// drop the wait.
QPromise<void> VCefRTCBusinessManager::waitFor(WaitKind kind, const VCefQueryAsker &asker,
                                               const std::function<bool()> &operation,
                                               const std::function<void(quint64)> &completed,
                                               const std::function<bool(quint64)> &engineError,
                                               const std::function<bool(quint64)> &timedOut,
                                               const std::function<void()> &refused, QPointer<QObject> *waiting)
{
    kivoARTCController *c = controller();
    // The number the operation's room request takes.
    const quint64 request = c->roomRequest() + 1;
    const quint64 page = asker.document();
    // The executor runs while the promise is being built, so the by-reference captures are used
    // only during this call. Every lambda kept for later copies what it needs.
    return QPromise<void>([&](const QPromiseResolve<void> &resolve, const QPromiseReject<void> &reject) {
        // Enter and exit reject with their own reasons, while a role switch rejects with none.
        const auto refuse = [&] {
            if (refused)
                refused();
            if (kind == WaitKind::Enter)
                reject(vErrorInfo(QStringLiteral("SDK进房失败"), -1));
            else if (kind == WaitKind::Exit)
                reject(vErrorInfo(QStringLiteral("SDK退房失败"), -1));
            else
                reject();
        };
        // Past the page's bounds: refused at once, the engine not asked.
        if (!admitWait(page, kind)) {
            refuse();
            return;
        }
        // A child of the controller: a wait whose answer never comes goes with the controller.
        // It times the wait out, too.
        QTimer *context = new QTimer(c);
        // Any deletion of the context releases the page's open wait exactly once, whether by
        // success, failure, cancellation or the controller going. The connection is bound to this
        // manager, so a manager that is already gone is not called.
        connect(context, &QObject::destroyed, this, [this, page, kind] { endWait(page, kind); });
        const QPointer<QObject> alive(context);
        // onExitSDKRoom stores this in its turn, so a later answer can cancel the exit by deleting
        // the context.
        if (waiting)
            *waiting = alive;
        const char *success = nullptr;
        const char *failure = nullptr;
        if (kind == WaitKind::Enter) {
            success = "lambda:joinEnterSDKRoom Success";
            failure = "lambda:joinEnterSDKRoom failed";
        } else if (kind == WaitKind::Exit) {
            success = "lambda:joinExitSDKRoom Success";
            failure = "lambda:joinExitSDKRoom failed";
        }
        // Each function keeps its own copies: deleting the context releases them.
        const auto succeed = [context, resolve, success, completed, request] {
            // Deleting the context destroys its connections and the lambda copies that own these
            // captures. For that reason resolve and completed are copied into locals first, and
            // only those locals are used afterwards.
            if (success)
                qDebug().noquote() << success;
            const QPromiseResolve<void> settle = resolve;
            const std::function<void(quint64)> then = completed;
            delete context;
            if (then)
                then(request);
            // Settling comes after completed, so the exit's confirming call finishes before any
            // then-callback runs.
            settle();
        };
        const auto fail = [context, reject, failure](const vErrorInfo &error) {
            qDebug().noquote() << failure;
            // Copied for the same reason as in succeed.
            const QPromiseReject<void> settle = reject;
            delete context;
            settle(error);
        };
        // An engine error the wait goes on after (its join goes on): what it fails with later.
        const auto held = std::make_shared<std::optional<vErrorInfo>>();
        // Heard through the relay, on this thread (see VCefRTCSignalRelay).
        VCefRTCSignalRelay *relay = VCefRTCSignalRelay::of(c);
        // Exactly one vErrorInfo is held, shared by the error, join-ended and timeout handlers of
        // this wait.
        if (kind == WaitKind::Enter) {
            // Only the join of this request's room answers it, not that of a room asked for
            // later; an exit or an enter for another room asked after it cancels it, and a later
            // join the engine took ends it.
            QObject::connect(relay, &VCefRTCSignalRelay::sigEnterSDKRoomSuc, context, [c, succeed, request] {
                if (c->joinedRoomRequest() >= request)
                    succeed();
            });
            // Only a later request cancels this one. A cancel reported by the same request number
            // leaves it waiting.
            QObject::connect(relay, &VCefRTCSignalRelay::sigSDKRoomJoinCancelled, context, [fail, request](quint64 by) {
                if (by > request)
                    fail(vErrorInfo(QStringLiteral("SDK进房已取消"), -2));
            });
            // A later join ends this wait only if an engine error was held. Without one the wait
            // goes on until its join or its limit.
            QObject::connect(relay, &VCefRTCSignalRelay::sigSDKRoomJoinEnded, context, [fail, held, request](quint64 by) {
                if (by > request && *held)
                    fail(**held);
            });
        } else {
            // Exit and role waits succeed on their signal without checking any request number.
            QObject::connect(relay,
                             kind == WaitKind::Exit ? &VCefRTCSignalRelay::sigExitSDKRoomSuc
                                                    : &VCefRTCSignalRelay::sigSwitchSDKRoleSuc,
                             context, succeed);
        }
        // The error is answered only once `engineError` lets it: an enter whose join the engine
        // will not leave goes on waiting, as a request refused for that reason leaves the join
        // to go on; its join report, a later join or request, or its limit settles it.
        if (kind != WaitKind::Role)
            QObject::connect(relay, &VCefRTCSignalRelay::sigSDKError, context,
                             [fail, held, engineError, request](int code, const QString &msg) {
                                 // With no engineError function, as for exits, an engine error
                                 // fails the wait at once. Role waits never connect here and so
                                 // ignore engine errors.
                                 if (!engineError || engineError(request))
                                     fail(vErrorInfo(msg, code));
                                 else
                                     *held = vErrorInfo(msg, code);
                             });
        // The engine's silence is a fault: no wait outlives its limit.
        context->setSingleShot(true);
        // The timeout lambda reads the context's interval while the context is still alive, since
        // deletion would have disconnected it.
        QObject::connect(context, &QTimer::timeout, context, [kind, succeed, fail, held, timedOut, request, context] {
            qInfo().noquote() << "[CEFLOG]" << "voice wait ended at its limit:"
                              << (kind == WaitKind::Enter ? "rtcEnterSDKRoom" : kind == WaitKind::Exit ? "rtcExitSDKRoom" : "rtcSwitchSDKRole")
                              << context->interval() << "ms";
            // An exit that hears nothing counts as done and still runs completed. Other kinds fail
            // with the held error, else with code -1 and the enter-failure reason, unless timedOut
            // returns false.
            if (kind == WaitKind::Exit)
                succeed();
            else if (!timedOut || timedOut(request))
                fail(held->value_or(vErrorInfo(QStringLiteral("SDK进房失败"), -1)));
        });
        // The timer starts, and every signal is connected, before the operation runs. Signals the
        // engine emits during the call are therefore already heard.
        context->start(m_waitLimitMs);
        if (operation())
            return;
        // alive is null if a signal during the operation already settled the wait and deleted the
        // context, and deleting null does nothing. Otherwise the deletion releases the open wait
        // before the wait is refused.
        delete alive.data();
        refuse();
    });
}

bool VCefRTCBusinessManager::admitWait(quint64 page, WaitKind kind)
{
    const qint64 now = m_clock.elapsed();
    // Pages whose documents are gone leave nothing behind for long.
    if (m_pages.size() > 64) {
        // Runs only when more than 64 pages are tracked. It drops pages with no open waits whose
        // last window began at least 1000 ms ago.
        for (auto it = m_pages.begin(); it != m_pages.end();) {
            if (it->open[0] + it->open[1] + it->open[2] == 0 && now - it->secondStart >= 1000)
                it = m_pages.erase(it);
            else
                ++it;
        }
    }
    PageWaits &waits = m_pages[page];
    // open holds one count per kind, so enter, exit and role waits are each limited separately per
    // document.
    int &open = waits.open[int(kind)];
    if (open >= m_waitsPerPage)
        return false;
    if (kind != WaitKind::Role) {
        // Fixed one-second windows. The count restarts when a room request comes 1000 ms or more
        // after the window began.
        if (now - waits.secondStart >= 1000) {
            waits.secondStart = now;
            waits.asked = 0;
        }
        // A refused request does not count against the window. For example, with a limit of 3, the
        // fourth room request within one window is refused, and the first one after the window
        // restarts is let through.
        if (waits.asked >= m_roomRequestsPerSecond)
            return false;
        ++waits.asked;
    }
    // Raised only on admission. endWait lowers it when the context is destroyed.
    ++open;
    return true;
}

void VCefRTCBusinessManager::endWait(quint64 page, WaitKind kind)
{
    const auto it = m_pages.find(page);
    // A page already pruned, or one with no count left, is left as it is.
    if (it != m_pages.end() && it->open[int(kind)] > 0)
        --it->open[int(kind)];
}

quint64 VCefRTCBusinessManager::takeTurn(const std::function<void()> &superseded)
{
    // Numbers only grow, and QMap keeps them in ascending order, so the first entry is always the
    // oldest turn.
    const quint64 turn = m_roomTurns++;
    // superseded is the answer given if a later turn answers while this one is still waiting.
    // Enters pass none.
    m_turns[turn].superseded = superseded;
    return turn;
}

void VCefRTCBusinessManager::freeTurn(quint64 turn)
{
    const auto it = m_turns.find(turn);
    if (it == m_turns.end())
        return;
    // A refused wait marks its turn Free. Its answer still arrives through answerTurn and goes out
    // at once, because the turn no longer holds anyone.
    it->state = Turn::Free;
    sendReady();
}

void VCefRTCBusinessManager::answerTurn(quint64 turn, const std::function<void()> &answer)
{
    const auto it = m_turns.find(turn);
    // Gone: answered already, as a superseded exit.
    if (it == m_turns.end() || it->state == Turn::Ready)
        return;
    // A Free turn holds no one, so its answer goes out at once and the turn is erased.
    if (it->state == Turn::Free) {
        m_turns.erase(it);
        answer();
        return;
    }
    // An answered turn goes out only once every earlier turn is settled, so it is stored as Ready.
    it->state = Turn::Ready;
    it->answer = answer;
    // Exits asked before it and still waiting for their leave report go first: a report that
    // never comes holds no one.
    for (auto before = m_turns.begin(); before.key() < turn; ++before) {
        if (before->state != Turn::Waiting || !before->superseded)
            continue;
        // Only exits are overtaken, because they have a superseded answer. An earlier enter that
        // is still waiting keeps holding this answer. The loop ends at this turn, which is known
        // to be in the map.
        before->state = Turn::Ready;
        before->answer = before->superseded;
        // Deleting the exit's wait drops its signal connections and timer without settling its
        // promise. Its confirming second call never runs, and its late answer finds the turn gone.
        delete before->wait.data();
    }
    sendReady();
}

void VCefRTCBusinessManager::sendReady()
{
    // Free turns hold no one; a waiting one holds all after it.
    for (auto next = m_turns.begin(); next != m_turns.end();) {
        // Example: with turns 3 Ready, 4 Free, 5 Ready, 6 Waiting and 7 Ready, turns 3 and 5 are
        // sent, and turns 4, 6 and 7 stay.
        if (next->state == Turn::Waiting)
            break;
        if (next->state == Turn::Free) {
            ++next;
            continue;
        }
        const std::function<void()> send = next->answer;
        // Erased before sending, so an answer that reaches the turns again sees the map already
        // updated.
        next = m_turns.erase(next);
        send();
    }
}

void VCefRTCBusinessManager::freeTurnOf(const QPointer<VCefRTCBusinessManager> &self, quint64 turn)
{
    // Promise callbacks can outlive the manager, so they reach it only through a QPointer.
    if (self)
        self->freeTurn(turn);
}

void VCefRTCBusinessManager::answerTurnOf(const QPointer<VCefRTCBusinessManager> &self, quint64 turn,
                                          const std::function<void()> &answer)
{
    // Once the manager is gone, no turns order the answers, so the answer goes out directly.
    if (self)
        self->answerTurn(turn, answer);
    else
        answer();
}

void VCefRTCBusinessManager::onSetSDKUserInfo(const Json::Value &root, VCefWidgetAbstract *window)
{
    stuRtcUserInfo info;
    info.token = textOf(paramOf(root, "token"));
    // A negative userId wraps around when cast to unsigned.
    info.uid = static_cast<unsigned int>(paramOf(root, "userId").asInt());
    controller()->setSDKUserInfo(info);
    // Answered done whatever the controller did with the info.
    answerDone(window, root);
}

void VCefRTCBusinessManager::onEnterSDKRoom(const Json::Value &root, VCefWidgetAbstract *window)
{
    const qint64 queryId = queryIdOf(root);
    const QString roomId = textOf(paramOf(root, "roomId"));
    kivoARTCController *c = controller();
    const VCefQueryAsker asker(window);
    const QPointer<VCefRTCBusinessManager> self(this);
    // Enter turns carry no superseded answer, so an enter still waiting holds every later enter
    // and exit answer.
    const quint64 turn = takeTurn();
    // Failed by an engine error, the enter leaves its join before it is answered: the page is
    // told it is not in that room, so the client must not go on into it. When the engine will
    // not leave, the enter is not answered failed. This runs as the error arrives, before any
    // later request could ask for that room again.
    waitFor(
        WaitKind::Enter, asker, [c, roomId] { return c->enterSDKRoom(roomId); }, {},
        [c, roomId](quint64 request) { return c->leaveFailedJoin(roomId, request); },
        [c, roomId](quint64 request) { return c->giveUpJoin(roomId, request); },
        [self, turn] { freeTurnOf(self, turn); })
        .then(
            [self, turn, asker, queryId] {
                // Answers reach the page only through its turn, in query order, and are dropped by
                // the asker if the document changed.
                answerTurnOf(self, turn, [asker, queryId] { reply(asker, queryId, 1, QString(), QString(), true); });
            },
            [self, turn, asker, queryId](const vErrorInfo &e) {
                answerTurnOf(self, turn,
                             [asker, queryId, e] { reply(asker, queryId, e.code, e.text, QString(), false); });
            });
}

void VCefRTCBusinessManager::onExitSDKRoom(const Json::Value &root, VCefWidgetAbstract *window)
{
    const qint64 queryId = queryIdOf(root);
    // A QPointer, because completed can run after the controller is gone, and result is then
    // false.
    const QPointer<kivoARTCController> c(controller());
    const VCefQueryAsker asker(window);
    const QPointer<VCefRTCBusinessManager> self(this);
    // The confirming second call is made as the exit completes, even when nobody is left to
    // answer, but only when nothing was asked after this exit: a later enter's join or a later
    // exit's leave is not this one's to undo. Then the leave just confirmed is the answer.
    const auto result = std::make_shared<bool>(false);
    // If a later answer overtakes this exit, the page is told it succeeded.
    const quint64 turn = takeTurn([asker, queryId] { reply(asker, queryId, 1, QString(), QString(), true); });
    QPointer<QObject> wait;
    // In completed, result becomes true without a second call when a later room request took
    // place, for example when the request was 8 and roomRequest is now 9. Otherwise result is
    // whatever the second exitSDKRoom call returns.
    waitFor(
        WaitKind::Exit, asker, [c] { return c->exitSDKRoom(); },
        [c, result](quint64 request) {
            // Still the page's exit: its lines are limited as the query's were.
            const VLogLimiter::Scope lines(QStringLiteral("[CEFLOG] CEF Proto rtcExitSDKRoom"));
            *result = c && (c->roomRequest() != request || c->exitSDKRoom());
        },
        {}, {},
        [self, turn] { freeTurnOf(self, turn); }, &wait)
        .then(
            [self, turn, asker, queryId, result] {
                answerTurnOf(self, turn, [asker, queryId, result] {
                    // A confirming call that failed, or a controller that is gone, answers state 0
                    // without ok.
                    reply(asker, queryId, *result ? 1 : 0, QString(), QString(), *result);
                });
            },
            [self, turn, asker, queryId](const vErrorInfo &e) {
                answerTurnOf(self, turn,
                             [asker, queryId, e] { reply(asker, queryId, e.code, e.text, QString(), false); });
            });
    // Looked up after waitFor returns. A refused exit's turn may already be answered and erased,
    // so the lookup is checked before the wait is stored.
    const auto it = m_turns.find(turn);
    if (it != m_turns.end())
        it->wait = wait;
}

void VCefRTCBusinessManager::onSwitchSDKRole(const Json::Value &root, VCefWidgetAbstract *window)
{
    const qint64 queryId = queryIdOf(root);
    const int role = paramOf(root, "roleType").asInt();
    kivoARTCController *c = controller();
    const VCefQueryAsker asker(window);
    // Role switches take no turn and ignore engine errors. They answer state 1 or 0, and any
    // rejection reason is dropped.
    waitFor(WaitKind::Role, asker, [c, role] { return c->switchSDKRole(role); })
        .then([asker, queryId] { reply(asker, queryId, 1, QString(), QString(), true); },
              [asker, queryId] { reply(asker, queryId, 0, QString(), QString(), false); });
}

void VCefRTCBusinessManager::onStartRtmpStream(const Json::Value &root, VCefWidgetAbstract *window)
{
    const QString url = textOf(paramOf(root, "url"));
    const bool transcoding = paramOf(root, "transcodingEnabled").asBool();
    // Duplicate uids collapse, and a missing or non-array otherUids leaves the set empty.
    QSet<unsigned int> others;
    const Json::Value &uids = paramOf(root, "otherUids");
    if (uids.isArray())
        for (const Json::Value &uid : uids)
            others.insert(static_cast<unsigned int>(uid.asInt()));
    answerResult(window, root, controller()->startRtmpStream(url, transcoding, others));
}

void VCefRTCBusinessManager::onStopRtmpStream(const Json::Value &root, VCefWidgetAbstract *window)
{
    answerResult(window, root, controller()->stopRtmpStream(paramOf(root, "clear").asBool()));
}

void VCefRTCBusinessManager::onSetMuteLocalAudioStream(const Json::Value &root, VCefWidgetAbstract *window)
{
    answerResult(window, root, controller()->setMuteLocalAudioStream(paramOf(root, "mute").asBool()));
}

void VCefRTCBusinessManager::onSetMuteRemoteAudioStream(const Json::Value &root, VCefWidgetAbstract *window)
{
    const bool mute = paramOf(root, "mute").asBool();
    const auto uid = static_cast<unsigned int>(paramOf(root, "uid").asInt());
    answerResult(window, root, controller()->setMuteRemoteAudioStream(uid, mute));
}

void VCefRTCBusinessManager::onSetMuteAllRemoteAudioStreams(const Json::Value &root, VCefWidgetAbstract *window)
{
    answerResult(window, root, controller()->setMuteAllRemoteAudioStreams(paramOf(root, "mute").asBool()));
}

void VCefRTCBusinessManager::onSetEnableLoopbackRecording(const Json::Value &root, VCefWidgetAbstract *window)
{
    answerResult(window, root, controller()->setEnableLoopbackRecording(paramOf(root, "bLoopback").asBool()));
}

void VCefRTCBusinessManager::onGetCurrentSpeakerDevice(const Json::Value &root, VCefWidgetAbstract *window)
{
    answerValue(window, root, jsonString(controller()->getCurrentSpeakerDevice()));
}

void VCefRTCBusinessManager::onGetSpeakList(const Json::Value &root, VCefWidgetAbstract *window)
{
    answerValue(window, root, deviceListText(controller()->getSpeakList()));
}

void VCefRTCBusinessManager::onSetSpeakDevice(const Json::Value &root, VCefWidgetAbstract *window)
{
    answerResult(window, root, controller()->setSpeakDevice(textOf(paramOf(root, "deviceId"))));
}

void VCefRTCBusinessManager::onGetCurrentMicDevice(const Json::Value &root, VCefWidgetAbstract *window)
{
    answerValue(window, root, jsonString(controller()->getCurrentMicDevice()));
}

void VCefRTCBusinessManager::onGetMicList(const Json::Value &root, VCefWidgetAbstract *window)
{
    answerValue(window, root, deviceListText(controller()->getMicList()));
}

void VCefRTCBusinessManager::onSetMicDevice(const Json::Value &root, VCefWidgetAbstract *window)
{
    answerResult(window, root, controller()->setMicDevice(textOf(paramOf(root, "deviceId"))));
}

void VCefRTCBusinessManager::onSetSpeakerVoice(const Json::Value &root, VCefWidgetAbstract *window)
{
    // The speaker volume is read with asInt directly, while the mic volumes go through volumeOf.
    answerResult(window, root, controller()->setSpeakerVoice(paramOf(root, "volume").asInt()));
}

void VCefRTCBusinessManager::onSetMicVoice(const Json::Value &root, VCefWidgetAbstract *window)
{
    answerResult(window, root, controller()->setMicVoice(volumeOf(paramOf(root, "volume"))));
}

void VCefRTCBusinessManager::onSetMicDeviceVoice(const Json::Value &root, VCefWidgetAbstract *window)
{
    answerResult(window, root, controller()->setMicDeviceVoice(volumeOf(paramOf(root, "volume"))));
}

void VCefRTCBusinessManager::onGetMicDeviceVoice(const Json::Value &root, VCefWidgetAbstract *window)
{
    // The level is sent as a bare JSON number.
    answerValue(window, root, QString::number(controller()->getMicDeviceVoice()));
}

void VCefRTCBusinessManager::onSetANS(const Json::Value &root, VCefWidgetAbstract *window)
{
    // Answered done whatever the controller did.
    controller()->setANS(paramOf(root, "bANS").asBool());
    answerDone(window, root);
}

void VCefRTCBusinessManager::onGetANS(const Json::Value &root, VCefWidgetAbstract *window)
{
    // The flag is sent as 1 or 0.
    answerValue(window, root, QString::number(controller()->getANS() ? 1 : 0));
}

void VCefRTCBusinessManager::onSetAGC(const Json::Value &root, VCefWidgetAbstract *window)
{
    controller()->setAGC(paramOf(root, "bAGC").asBool());
    answerDone(window, root);
}

void VCefRTCBusinessManager::onGetAGC(const Json::Value &root, VCefWidgetAbstract *window)
{
    answerValue(window, root, QString::number(controller()->getAGC() ? 1 : 0));
}

void VCefRTCBusinessManager::onSetAEC(const Json::Value &root, VCefWidgetAbstract *window)
{
    controller()->setAEC(paramOf(root, "bAEC").asBool());
    answerDone(window, root);
}

void VCefRTCBusinessManager::onGetAEC(const Json::Value &root, VCefWidgetAbstract *window)
{
    answerValue(window, root, QString::number(controller()->getAEC() ? 1 : 0));
}
