/*
 * Routes server broadcasts, by numeric protocol id, to objects that subscribed by slot name and to
 * one member handler per id, on the GUI thread. Names become ids through the proto key manager
 * when they are registered. The handler table is filled from the included rows when the singleton
 * is built. For each broadcast the subscribers run first and the handler after them. Most handlers
 * read optional fields and pass them on as signals of the signals manager.
 */
#include "VBroadCastMgr.h"

#include "KivoServerComm.h"
#include "VLogText.h"
#include "VProtoKeyMgr.h"
#include "vSignalsMgr.h"

#include <QtDebug>

VBroadCastMgr *VBroadCastMgr::getInstance()
{
    static VBroadCastMgr instance;
    return &instance;
}

VBroadCastMgr::VBroadCastMgr() : QObject(nullptr)
{
    m_handlers.clear();
    m_subscribers.clear();
    registerAllBroadcasts();
    // Queued: every broadcast is handled on the GUI thread, whoever emitted it.
    connect(KivoServerComm::getInstance(), &KivoServerComm::sigRecvBroadCast, this,
            &VBroadCastMgr::sltRecvBroadCast, Qt::QueuedConnection);
}

void VBroadCastMgr::registerBroadcast(const QString &name, Handler handler)
{
    const int id = VProtoKeyMgr::getInstance()->value(name).toInt();
    // insert replaces any earlier handler for the same id, so the last registration of a name
    // wins.
    m_handlers.insert(id, handler);
}

void VBroadCastMgr::registerAllBroadcasts()
{
    // Cleared first, so a rebuild keeps no id that the rows no longer list.
    m_handlers.clear();
#include "VBroadCastMgr_rows.inc"
}

void VBroadCastMgr::addSubscriber(const QString &name, QObject *object, const QString &slotText)
{
    if (name.isEmpty() || !object)
        return;
    const int id = VProtoKeyMgr::getInstance()->value(name).toInt();
    // Keyed by object, so subscribing the same object to one name again replaces its slot text
    // instead of adding a second call.
    m_subscribers[id].insert(object, Subscriber{QPointer<QObject>(object), slotText});
}

void VBroadCastMgr::sltRecvBroadCast(int protoId, VProtoMsgPtr pbMsg)
{
    // Id 0 is never dispatched, so a handler or subscriber whose name turned into 0 never runs
    // through here.
    if (protoId == 0 || !pbMsg) {
        qInfo() << "广播内容为空" << protoId;
        return;
    }
    auto subs = m_subscribers.constFind(protoId);
    if (subs != m_subscribers.constEnd()) {
        // The walk runs over a copy, so a slot that subscribes while it is being invoked can't
        // disturb it. Objects already destroyed are skipped through their guarded pointer.
        const QMap<const QObject *, Subscriber> copy = subs.value();
        for (auto it = copy.constBegin(); it != copy.constEnd(); ++it) {
            QObject *object = it.value().object.data();
            if (!object)
                continue;
            // Only the text after the last "::" is used: "VRoomWidget::sltNotice" invokes
            // sltNotice. That method must be invokable with one QSharedPointer<VProtoBufMessage>
            // argument.
            const QString method = it.value().slotText.split(QStringLiteral("::")).last();
            QMetaObject::invokeMethod(object, method.toLocal8Bit().constData(),
                                      QGenericArgument("QSharedPointer<VProtoBufMessage>", &pbMsg));
        }
    }
    auto handler = m_handlers.constFind(protoId);
    if (handler != m_handlers.constEnd())
        (this->*handler.value())(pbMsg);
}

void VBroadCastMgr::safeTest() {}

void VBroadCastMgr::testGodNobleBroadcast()
{
    // Builds a sample message and hands it straight to the handler registered for its name,
    // skipping the subscribers and the id-0 check.
    VProtoMsgPtr msg(new VProtoBufMessage());
    msg->make(QStringLiteral("NobleResult.proto"), QStringLiteral("NobleResult.GodNobleNotifyBroadcast"));
    msg->setString(QStringLiteral("userId"), QStringLiteral("godNobleTest"));
    const int id = VProtoKeyMgr::getInstance()->value(QStringLiteral("NobleResult.GodNobleNotifyBroadcast")).toInt();
    auto handler = m_handlers.constFind(id);
    if (handler != m_handlers.constEnd())
        (this->*handler.value())(msg);
}

void VBroadCastMgr::releaseOnly(VProtoMsgPtr pbMsg)
{
    pbMsg.reset();
}

void VBroadCastMgr::onOfficialBroadcast(VProtoMsgPtr pbMsg)
{
    if (!pbMsg)
        return;
    QString content;
    int playCount = 0;
    // An absent field keeps its default, an empty text or a play count of 0.
    if (pbMsg->hasField(QStringLiteral("content")))
        pbMsg->getString(QStringLiteral("content"), content);
    if (pbMsg->hasField(QStringLiteral("playCount")))
        pbMsg->getInt32(QStringLiteral("playCount"), playCount);
    qInfo() << "官方广播" << VLogText::cut(content, VLogText::Server) << playCount;
    emit vSignalsMgr::getInstance()->sigStartOfficialBroadcast(content, playCount);
}

void VBroadCastMgr::onVoiceRoomUrlApproved(VProtoMsgPtr pbMsg)
{
    // roomUrl is required; without it nothing is emitted.
    if (!pbMsg || !pbMsg->hasField(QStringLiteral("roomUrl")))
        return;
    QString roomUrl;
    pbMsg->getString(QStringLiteral("roomUrl"), roomUrl);
    qInfo() << QStringLiteral("VoiceRoomUrlApprovedBroadcast roomUrl:%1")
        .arg(VLogText::cut(roomUrl, VLogText::Server));
    emit vSignalsMgr::getInstance()->sigRoomLogoApproved(roomUrl);
}

void VBroadCastMgr::onCommonCountDownTips(VProtoMsgPtr pbMsg)
{
    if (!pbMsg)
        return;
    // Any field the message lacks stays at ActivityInfo's own default.
    ActivityInfo info;
    if (pbMsg->hasField(QStringLiteral("actId")))
        pbMsg->getString(QStringLiteral("actId"), info.actId);
    if (pbMsg->hasField(QStringLiteral("doubleRemainSecond")))
        pbMsg->getInt32(QStringLiteral("doubleRemainSecond"), info.doubleRemainSecond);
    if (pbMsg->hasField(QStringLiteral("h5url")))
        pbMsg->getString(QStringLiteral("h5url"), info.h5url);
    if (pbMsg->hasField(QStringLiteral("pcShowClock")))
        pbMsg->getString(QStringLiteral("pcShowClock"), info.pcShowClock);
    emit vSignalsMgr::getInstance()->sigRequestCommonCountDownTipsUpdate(info);
}

void VBroadCastMgr::onChatSafeModeNotice(VProtoMsgPtr pbMsg)
{
    if (!pbMsg)
        return;
    emit vSignalsMgr::getInstance()->sigSafeChatMode();
}

void VBroadCastMgr::onUpdateVirtualRole(VProtoMsgPtr pbMsg)
{
    if (!pbMsg)
        return;
    emit vSignalsMgr::getInstance()->sigUpdateVirtualRole();
}

void VBroadCastMgr::onRoomGameStatusInfo(VProtoMsgPtr pbMsg)
{
    if (!pbMsg)
        return;
    // The message itself is passed on, so receivers read its fields.
    emit vSignalsMgr::getInstance()->sigRoomGameStatusInfoBroadcast(pbMsg);
}

void VBroadCastMgr::onUpdateCheckSimplePassword(VProtoMsgPtr pbMsg)
{
    if (!pbMsg)
        return;
    bool checkSimplePwd = true;
    if (pbMsg->hasField(QStringLiteral("checkSimplePwd")))
        pbMsg->getBool(QStringLiteral("checkSimplePwd"), checkSimplePwd, true);
}
