/*
 * Answers page queries. onQuery parses the UTF-8 JSON, finds the handler for funcName and the
 * sending window, and each handler replies through sendQueryReply under the page's queryId. Most
 * replies are built by makeReplyText as a JSON object holding state, an escaped errorMsg and
 * optional raw data. Proto requests answer later through VCefQueryAsker, after the server replies,
 * unless their protoName has an entry in m_specialRequests. The RTC query manager is created one
 * event-loop turn after construction and registers its own handlers here.
 */
#include "VCefQueryManager.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>

#include "CefPageJson.h"
#include "EDataTable.h"
#include "KivoServerResponse.h"
#include "VCefProtoRequest.h"
#include "VCefQueryAsker.h"
#include "VCefRTCBusinessManager.h"
#include "VCefWidgetAbstract.h"
#include "VDataTableMgr.h"
#include "VLogLimiter.h"
#include "VLogText.h"
#include "VProtoBufMessage.h"
#include "vErrorInfo.h"

namespace {

// Assigned only after the constructor returns. Code run inside the constructor that calls
// getInstance would therefore create a second instance.
VCefQueryManager *g_instance = nullptr;

QString textOf(const Json::Value &value)
{
    return QString::fromStdString(value.asString());
}

qint64 queryIdOf(const Json::Value &root)
{
    // A query without queryId reads null, which asInt turns into 0, so its answer goes out under
    // id 0.
    return qint64(root["queryId"].asInt());
}

void answer(VCefWidgetAbstract *window, qint64 queryId, const QString &text, bool ok)
{
    // A reply for a null window is dropped without a record.
    if (window)
        window->sendQueryReply(queryId, text, ok);
}

// The characters of text as they stand between the quotes of a JSON string.
QString jsonStringContent(const QString &text)
{
    // Example: the text a"b, a newline and then c becomes a\"b\nc. Non-ASCII characters pass
    // unchanged.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

} // namespace

VCefQueryManager *VCefQueryManager::getInstance()
{
    if (!g_instance)
        g_instance = new VCefQueryManager;
    return g_instance;
}

bool VCefQueryManager::hasInstance()
{
    return g_instance != nullptr;
}

CefHandler VCefQueryManager::bind(void (VCefQueryManager::*member)(const Json::Value &, VCefWidgetAbstract *))
{
    return std::bind(member, this, std::placeholders::_1, std::placeholders::_2);
}

VCefQueryManager::VCefQueryManager() : m_protoRequest(new VCefProtoRequest)
{
    // Looked up by protoName before a proto request reaches the server, so the names listed here
    // never leave the client.
    m_specialRequests.insert(QStringLiteral("MyCmd.getUserOptList"), bind(&VCefQueryManager::onGetUserOptList));

    // Each handler is registered for a null window, so it answers every window unless a window
    // registers its own.
    registerHandler(QStringLiteral("protoRequest"), nullptr, bind(&VCefQueryManager::onProtoRequest));
    registerHandler(QStringLiteral("dataTableRequest"), nullptr, bind(&VCefQueryManager::onDataTableRequest));
    registerHandler(QStringLiteral("getLoginUserDiamond"), nullptr, bind(&VCefQueryManager::onGetLoginUserDiamond));
    registerHandler(QStringLiteral("getRoomInfo"), nullptr, bind(&VCefQueryManager::onGetRoomInfo));
    registerHandler(QStringLiteral("getMicPositionByUserId"), nullptr,
                    bind(&VCefQueryManager::onGetMicPositionByUserId));

    // Deferred because the RTC manager's registerAll calls getInstance. Called inside this
    // constructor, getInstance would still see no instance and build a second one.
    QTimer::singleShot(0, this, [this] { m_rtcManager = new VCefRTCBusinessManager; });
}

VCefQueryManager::~VCefQueryManager()
{
    if (g_instance == this)
        g_instance = nullptr;
    // Deleted through the event loop. Its destructor registers empty handlers under its names
    // here.
    if (m_rtcManager)
        m_rtcManager->deleteLater();
}

void VCefQueryManager::registerHandler(const QString &funcName, VCefWidgetAbstract *window,
                                       const CefHandler &handler)
{
    m_handlers.registerHandler(funcName, window, handler);
}

QString VCefQueryManager::makeReplyText(int state, const QString &errorMsg, const QString &data)
{
    // Example: makeReplyText(-1, x"y, an empty data) gives {"state":-1,"errorMsg":"x\"y"}. With
    // data [1] it gives {"state":-1,"errorMsg":"x\"y","data":[1]}. data is inserted raw, so it
    // must already be JSON.
    if (data.isEmpty())
        return QStringLiteral("{\"state\":%1,\"errorMsg\":\"%2\"}").arg(state).arg(jsonStringContent(errorMsg));
    // The two-argument arg fills %2 and %3 in one pass, so a %3 inside errorMsg is never replaced
    // by data.
    return QStringLiteral("{\"state\":%1,\"errorMsg\":\"%2\",\"data\":%3}")
        .arg(state)
        .arg(jsonStringContent(errorMsg), data);
}

// Unlike commands, every query is answered when possible, even for an unknown name, a missing
// handler or a handler that threw.
void VCefQueryManager::onQuery(const QByteArray &data, VCefWidgetAbstract *window)
{
    // Pages send these at their own pace: their texts are the pages'.
    Json::Value root;
    QString errors;
    // The payload is the raw UTF-8 JSON text, not a data-stream string as in page commands.
    if (!CefPageJson::parse(QString::fromUtf8(data).toStdString(), root, errors) || !root.isObject() ||
        !root.isMember("funcName")) {
        qInfo() << "[CEFLOG]" << "CEF Proto 请求解析json失败" << VLogText::cut(errors, VLogText::Page);
        return;
    }
    QString error;
    const bool done = CefPageJson::guarded(
        [&] {
            const QString funcName = textOf(root["funcName"]);
            const qint64 queryId = queryIdOf(root);
            // A name nobody registered is answered state -1 at once.
            if (!m_handlers.contains(funcName)) {
                answer(window, queryId, makeReplyText(-1, QStringLiteral("消息未注册"), QString()), false);
                return;
            }
            // A known name can still give an empty handler. That happens when neither this window
            // nor any window has one, for example after the RTC manager registered empty handlers
            // as it went.
            const CefHandler handler = m_handlers.find(funcName, window);
            if (!handler) {
                answer(window, queryId, makeReplyText(-1, QStringLiteral("消息处理逻辑为空"), QString()), false);
                return;
            }
            // Answered as always, however often it comes; the lines it writes are limited per name.
            const VLogLimiter::Scope lines(QStringLiteral("[CEFLOG] CEF Proto ") + funcName);
            handler(root, window);
        },
        error);
    if (done)
        return;
    // The handler threw, so queryId is read once more. If even that throws, for example because
    // queryId is an object, no reply can be addressed, and the failure is only logged.
    qint64 queryId = 0;
    if (CefPageJson::guarded([&] { queryId = queryIdOf(root); }, error)) {
        qInfo() << "[CEFLOG]" << "CEF Proto 消息参数错误" << queryId
                << VLogText::cut(QString::fromUtf8(data), VLogText::Page);
        answer(window, queryId, makeReplyText(-1, QStringLiteral("消息参数错误"), QString()), false);
    } else {
        qInfo() << "[CEFLOG]" << "CEF Proto 请求解析json失败" << VLogText::cut(error, VLogText::Page)
                << VLogText::cut(QString::fromUtf8(data), VLogText::Page);
    }
}

void VCefQueryManager::onProtoRequest(const Json::Value &root, VCefWidgetAbstract *window)
{
    const qint64 queryId = queryIdOf(root);
    const Json::Value &param = root["param"];
    const QString protoName = textOf(param["protoName"]);
    // A special protoName is handled entirely by its own handler, which must answer by itself.
    const auto special = m_specialRequests.constFind(protoName);
    if (special != m_specialRequests.constEnd()) {
        (*special)(root, window);
        return;
    }
    // The answer comes later: the window may be closed by then, or show another page.
    const VCefQueryAsker asker(window);
    // A server response is answered ok even when its resultCode reports a failure, leaving the
    // page to read state. A rejection carrying vErrorInfo answers its code and text, and any other
    // rejection reaches fail.
    m_protoRequest->request(param)
        .then(
            [asker, queryId](const KivoServerResponse &r) {
                // Without a reply message the answer has no data member.
                const QString data = r.replyMessage ? r.replyMessage->ToJsonString(true) : QString();
                asker.answer(queryId, makeReplyText(r.resultCode, r.resultMessage, data), true);
            },
            [asker, queryId](const vErrorInfo &e) {
                asker.answer(queryId, makeReplyText(e.code, e.text, QString()), false);
            })
        .fail([asker, queryId, protoName] {
            // The error text names the query's id and protoName.
            const QString text = QStringLiteral("%1 %2请求失败").arg(queryId).arg(protoName);
            asker.answer(queryId, makeReplyText(-1, text, QString()), false);
        });
}

void VCefQueryManager::onDataTableRequest(const Json::Value &root, VCefWidgetAbstract *window)
{
    const qint64 queryId = queryIdOf(root);
    const QString tableName = textOf(root["param"]["tableName"]);
    bool known = false;
    // keyToValue needs the exact, case-sensitive enum key name. These answers carry plain text
    // rather than makeReplyText JSON.
    const int value = QMetaEnum::fromType<EDataTable::EDataTableType>().keyToValue(tableName.toUtf8().constData(), &known);
    if (!known) {
        answer(window, queryId, QStringLiteral("找不到数据表%1").arg(tableName), false);
        return;
    }
    // The relative path resolves against the process's working directory.
    QFile file(QStringLiteral("res/dataTable/") +
               VDataTableMgr::getTableFileName(static_cast<EDataTable::EDataTableType>(value)));
    if (!file.open(QIODevice::ReadOnly)) {
        // The number appended is the file's QFileDevice::FileError value.
        answer(window, queryId, QStringLiteral("数据表%1打开失败:%2").arg(tableName).arg(int(file.error())), false);
        return;
    }
    // The table file's bytes are sent as they stand, as the whole answer.
    answer(window, queryId, QString::fromUtf8(file.readAll()), true);
}

void VCefQueryManager::onGetLoginUserDiamond(const Json::Value &root, VCefWidgetAbstract *window)
{
    // Answered ok with empty text.
    answer(window, queryIdOf(root), QString(), true);
}

void VCefQueryManager::onGetRoomInfo(const Json::Value &root, VCefWidgetAbstract *window)
{
    // Fixed values, the same for every room and caller.
    const QJsonObject room{{QStringLiteral("is1v1"), false},
                           {QStringLiteral("isInPk"), false},
                           {QStringLiteral("micPosition"), 0},
                           {QStringLiteral("roomType"), 0}};
    const QString data = QString::fromUtf8(QJsonDocument(room).toJson(QJsonDocument::Indented));
    answer(window, queryIdOf(root), makeReplyText(1, QString(), data), true);
}

void VCefQueryManager::onGetMicPositionByUserId(const Json::Value &root, VCefWidgetAbstract *window)
{
    const QString userId = textOf(root["param"]["userId"]);
    Q_UNUSED(userId);
    // micPosition here is the string "0", while getRoomInfo sends the number 0.
    const QJsonObject mic{{QStringLiteral("micPosition"), QStringLiteral("0")}};
    const QString data = QString::fromUtf8(QJsonDocument(mic).toJson(QJsonDocument::Indented));
    answer(window, queryIdOf(root), makeReplyText(1, QString(), data), true);
}

void VCefQueryManager::onGetUserOptList(const Json::Value &, VCefWidgetAbstract *)
{
}
