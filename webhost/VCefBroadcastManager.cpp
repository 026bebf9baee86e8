/*
 * Dispatches commands from page windows. onBroadcast reads the command's JSON text from a data
 * stream and logs the page's log commands raw. Every other command is parsed, and the handler
 * CefHandlerTable finds for its funcName and sending window is called. The lazily created
 * singleton registers its built-in handlers for any window in the constructor. It also creates the
 * server-broadcast forwarder and the "__H5__" sub-dispatcher, which onH5 hands its sub-commands
 * to. Pop-up page windows live in a file-level map keyed by page, and the manager keeps the open
 * page message boxes and a queue of pop-ups waiting to be activated.
 */
#include "VCefBroadcastManager.h"

#include <QDataStream>
#include <QDebug>
#include <QGuiApplication>
#include <QMap>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include "CefPageJson.h"
#include "MyMessageBox.h"
#include "QuadrelConfig.h"
#include "VCefBroadcastH5BusinessManager.h"
#include "VCefWidgetAbstract.h"
#include "VCefWidgetOSR.h"
#include "VLogLimiter.h"
#include "VLogText.h"
#include "VProtoBroadcastToCefManager.h"
#include "VStaticWidgets.h"
#include "VToast.h"

namespace {

// Set by the first getInstance and cleared only by the destructor of that same instance, so
// hasInstance turns false once it is destroyed.
VCefBroadcastManager *g_instance = nullptr;

// Pop-up page windows by page key, kept until the application goes.
QMap<QString, QPointer<VCefWidgetOSR>> &popupWindows()
{
    // Built on first use. Its keys stay after their windows are destroyed, and the QPointer values
    // then read as null, so popupWidget returns null for them.
    static QMap<QString, QPointer<VCefWidgetOSR>> windows;
    return windows;
}

// Page log commands: logged as they come, never parsed.
const char *const kLogPrefixes[] = {
    "{\"funcName\":\"saveGamelog\",\"param\":{\"message\":\"",
    "{\"funcName\":\"saveGiftEffectLog\",\"param\":{\"message\":\"",
    "{\"funcName\":\"saveGiftPanelLog\",\"param\":{\"message\":\"",
};
// Unlike the log commands, text with this prefix is logged and then still parsed and dispatched.
const char *const kH5Prefix = "{\"funcName\":\"__H5__\",\"param\":";

QString unescapeQuotes(QString text)
{
    // The pattern matches a backslash followed by a quote. For example, say \"hi\" becomes say
    // "hi". It is static, so it is compiled once.
    static const QRegularExpression escapedQuote(QStringLiteral("\\\\\""));
    return text.replace(escapedQuote, QStringLiteral("\""));
}

QString textOf(const Json::Value &value)
{
    // jsoncpp's asString returns an empty string for a null value but throws on arrays and
    // objects. For that reason onBroadcast runs handlers inside CefPageJson::guarded.
    return QString::fromStdString(value.asString());
}

// The pop-up's top-left for a location relative to the sender (inclusive edges), before the
// offsets; the pop-up's own place for a location that names none.
QPoint placeBySender(QRect popup, const QRect &sender, int location)
{
    // Example with a 100x50 pop-up and a sender whose top-left is (200,300). Location 2 sets the
    // pop-up's bottom row to the sender's top row, giving a top-left of (200,251). Location 4
    // gives (101,300), just left of the sender with one shared column.
    switch (location) {
    case 1: popup.moveTopLeft(sender.topLeft()); break;
    case 2: popup.moveBottomLeft(sender.topLeft()); break;
    case 3: popup.moveTopLeft(sender.bottomLeft()); break;
    case 4: popup.moveTopRight(sender.topLeft()); break;
    case 5: popup.moveTopLeft(sender.topRight()); break;
    default: break;
    }
    return popup.topLeft();
}

// Page-given places stay within what a widget may measure, so no sum with them overflows.
int boundedCoordinate(qint64 value)
{
    // QWIDGETSIZE_MAX is 16777215. A page value of 5000000000 becomes 16777215, and adding two
    // clamped values cannot overflow the qint64 sum made before clamping again.
    return int(qBound<qint64>(-QWIDGETSIZE_MAX, value, QWIDGETSIZE_MAX));
}

// Showing a window allocates its whole surface: a page-given size is cut to the screen the
// sender is on (else the primary one).
QSize boundedSize(QSize size, const QWidget *sender)
{
    // A command with no sender window, or a widget without a screen, falls back to the primary
    // screen. With no screen at all the size stays as given.
    const QScreen *screen = sender ? sender->screen() : QGuiApplication::primaryScreen();
    // boundedTo takes the smaller value of each dimension. For example, 5000x4000 on an available
    // 1920x1040 becomes 1920x1040, and 800x4000 becomes 800x1040.
    return screen ? size.boundedTo(screen->availableSize()) : size;
}

} // namespace

VCefBroadcastManager *VCefBroadcastManager::getInstance()
{
    // The first call runs the constructor, which registers every built-in handler before the
    // instance is returned.
    if (!g_instance)
        g_instance = new VCefBroadcastManager;
    return g_instance;
}

bool VCefBroadcastManager::hasInstance()
{
    return g_instance != nullptr;
}

CefHandler VCefBroadcastManager::bind(void (VCefBroadcastManager::*member)(const Json::Value &, VCefWidgetAbstract *))
{
    // The handler holds this manager's pointer and passes the parsed root and the sending window
    // straight through.
    return std::bind(member, this, std::placeholders::_1, std::placeholders::_2);
}

VCefBroadcastManager::VCefBroadcastManager()
{
    // Deleted through deleteLater in the destructor, unless it is already gone.
    m_protoBroadcast = new VProtoBroadcastToCefManager;
    // The sub-dispatcher gets its own copy of the subscription handler, so H5 sub-commands can
    // subscribe windows to server broadcasts the same way.
    m_h5 = new VCefBroadcastH5BusinessManager(bind(&VCefBroadcastManager::onRegisterRecvProtoBroadcast), this);

    // Each built-in handler is registered with a null window, so it serves every window unless a
    // window registers its own handler under the same name. Names bound to onNothing are accepted
    // and dropped.
    registerHandler(QStringLiteral("showMsgDialog"), nullptr, bind(&VCefBroadcastManager::onShowMsgDialog));
    registerHandler(QStringLiteral("openChargePage"), nullptr, bind(&VCefBroadcastManager::onNothing));
    registerHandler(QStringLiteral("openUrlInPc"), nullptr, bind(&VCefBroadcastManager::onNothing));
    registerHandler(QStringLiteral("closeWidget"), nullptr, bind(&VCefBroadcastManager::onCloseWidget));
    registerHandler(QStringLiteral("enterRoom"), nullptr, bind(&VCefBroadcastManager::onNothing));
    registerHandler(QStringLiteral("openNobleIntroduce"), nullptr, bind(&VCefBroadcastManager::onNothing));
    registerHandler(QStringLiteral("openCefWidgetInPc"), nullptr, bind(&VCefBroadcastManager::onOpenCefWidgetInPc));
    registerHandler(QStringLiteral("updateMyColorfulIdInfo"), nullptr, bind(&VCefBroadcastManager::onNothing));
    registerHandler(QStringLiteral("updateMyNumberSkinInfo"), nullptr, bind(&VCefBroadcastManager::onNothing));
    registerHandler(QStringLiteral("updateMyIdOuterShowCard"), nullptr, bind(&VCefBroadcastManager::onNothing));
    registerHandler(QStringLiteral("clickVirtualRole"), nullptr, bind(&VCefBroadcastManager::onNothing));
    registerHandler(QStringLiteral("updateUserDetail"), nullptr, bind(&VCefBroadcastManager::onNothing));
    registerHandler(QStringLiteral("voiceSupremeGodMoment"), nullptr, bind(&VCefBroadcastManager::onNothing));
    registerHandler(QStringLiteral("__H5__"), nullptr, bind(&VCefBroadcastManager::onH5));
    registerHandler(QStringLiteral("registerRecvProtoBroadcast"), nullptr,
                    bind(&VCefBroadcastManager::onRegisterRecvProtoBroadcast));
}

VCefBroadcastManager::~VCefBroadcastManager()
{
    // Clears the global only when it points to this object, so another instance is never unset.
    if (g_instance == this)
        g_instance = nullptr;
    // m_protoBroadcast is a QPointer and is null if the forwarder was already destroyed.
    // deleteLater defers the deletion to the event loop.
    if (m_protoBroadcast)
        m_protoBroadcast->deleteLater();
}

void VCefBroadcastManager::registerHandler(const QString &funcName, VCefWidgetAbstract *window,
                                           const CefHandler &handler)
{
    m_handlers.registerHandler(funcName, window, handler);
}

void VCefBroadcastManager::registerH5Handler(const QString &funcName, VCefWidgetAbstract *window,
                                             const CefHandler &handler)
{
    // Once the sub-dispatcher is gone, registrations are dropped silently.
    if (m_h5)
        m_h5->registerHandler(funcName, window, handler);
}

void VCefBroadcastManager::forgetWindow(VCefWidgetAbstract *window)
{
    // Name entries emptied by this stay in the table, so their names still count as known.
    m_handlers.removeWindow(window);
}

int VCefBroadcastManager::windowHandlerCount(VCefWidgetAbstract *window) const
{
    return m_handlers.count(window);
}

void VCefBroadcastManager::onBroadcast(const QByteArray &data, VCefWidgetAbstract *window)
{
    // The payload is a QDataStream-serialized QString. Data too short for one leaves text empty,
    // and parsing then fails and is logged.
    QDataStream in(data);
    QString text;
    in >> text;

    // Pages send these at their own pace: their texts are the pages'.
    for (const char *prefix : kLogPrefixes) {
        // Matching is case-sensitive on the exact prefix. Everything after the prefix, its closing
        // characters included, is logged once quotes are unescaped, and nothing is dispatched.
        const QString p = QString::fromUtf8(prefix);
        if (text.startsWith(p, Qt::CaseSensitive)) {
            qInfo().noquote() << "[CefBroadcast]"
                              << VLogText::cut(unescapeQuotes(text.mid(p.size())), VLogText::Page);
            return;
        }
    }
    const QString h5 = QString::fromUtf8(kH5Prefix);
    // An H5 message is logged and then falls through to parsing and dispatch.
    if (text.startsWith(h5, Qt::CaseSensitive))
        qInfo().noquote() << "[CefBroadcast]" << "[__H5__]" << "Web消息:"
                          << VLogText::cut(unescapeQuotes(text.mid(h5.size())), VLogText::Page);

    Json::Value root;
    QString errors;
    // Only a JSON object with a funcName member is dispatched. Arrays, bare values and text that
    // fails to parse are logged here and dropped.
    if (!CefPageJson::parse(text.toStdString(), root, errors) || !root.isObject() || !root.isMember("funcName")) {
        qInfo() << "[CEFLOG]" << "CEF Broadcast 请求解析json失败" << VLogText::cut(errors, VLogText::Page);
        return;
    }
    QString error;
    // Exceptions thrown while reading members or running the handler end up in error, and done is
    // then false.
    const bool done = CefPageJson::guarded(
        [&] {
            const QString funcName = textOf(root["funcName"]);
            // An unknown name, or a name with no entry for this window or for any window, gives an
            // empty handler and is dropped without a log line, since commands send nothing back.
            const CefHandler handler = m_handlers.find(funcName, window);
            if (!handler)
                return;
            // Handled as always, however often it comes; the lines it writes are limited per name.
            const VLogLimiter::Scope lines(QStringLiteral("[CEFLOG] CEF Broadcast ") + funcName);
            // The Scope declared above lives until this lambda returns, so every line the handler
            // writes falls under its per-name limit.
            handler(root, window);
        },
        error);
    if (!done)
        qInfo() << "[CEFLOG]" << "CEF Broadcast 请求解析json失败" << VLogText::cut(error, VLogText::Page)
                << VLogText::cut(text, VLogText::Page);
}

VProtoBroadcastToCefManager *VCefBroadcastManager::protoBroadcastManager() const
{
    return m_protoBroadcast;
}

VCefWidgetOSR *VCefBroadcastManager::popupWidget(const QString &page)
{
    return popupWindows().value(page);
}

void VCefBroadcastManager::onShowMsgDialog(const Json::Value &root, VCefWidgetAbstract *)
{
    // root is non-const, so operator[] adds a null member when it is missing. A command without
    // param therefore reads type 0 and opens a box rather than a toast.
    const Json::Value &param = root["param"];
    const int type = param["type"].asInt();
    // The text is cut before it reaches either the toast or the box.
    const QString message = textOf(param["message"]).left(kMaxShownChars);
    if (type == 1) {
        VToast::getInstance()->showToast(message, 2000);
        return;
    }
    // Each box is a window with its own surface, and stays until someone closes it.
    m_pageBoxes.removeAll(nullptr);
    // Closed boxes are null QPointers, and removeAll drops them first. For example, with five
    // boxes of which two were closed, three remain and a new one is shown.
    if (m_pageBoxes.size() >= kMaxPageBoxes) {
        qInfo() << "[CEFLOG]" << "showMsgDialog not shown:" << m_pageBoxes.size() << "boxes pages opened are open"
                << VLogText::cut(message, VLogText::Page);
        return;
    }
    // A box that openMessage does not create is not counted.
    if (MyMessageBox *box = MyMessageBox::openMessage(nullptr, QString(), message, QString()))
        m_pageBoxes.append(box);
}

void VCefBroadcastManager::onNothing(const Json::Value &, VCefWidgetAbstract *)
{
}

void VCefBroadcastManager::onCloseWidget(const Json::Value &, VCefWidgetAbstract *window)
{
    // Only the sending window is closed. A command with no sender does nothing.
    if (window)
        window->closeCefWidget();
}

void VCefBroadcastManager::onOpenCefWidgetInPc(const Json::Value &root, VCefWidgetAbstract *window)
{
    const Json::Value &param = root["param"];
    const int location = param["location"].asInt();
    // Positions are clamped here, but width and height are not. Size is only used when both are
    // positive, and boundedSize then caps it.
    const int posX = boundedCoordinate(param["posX"].asInt());
    // The pages send this key with a leading blank.
    const int posY = boundedCoordinate(param[" posY"].asInt());
    const int width = param["widgetWidth"].asInt();
    const int height = param["widgetHeight"].asInt();
    const bool movable = param["isCanMove"].asBool();
    const QString page = textOf(param["page"]);
    const QString query = textOf(param["query"]);

    // The configuration turns the page key and query into the URL to load.
    const QString url = QuadrelConfig::getInstance()->getCefUrl(page, query);
    // A page key without a URL has nothing to show: a window kept per such key would let a page
    // keep as many windows (and web host views) as it sends names.
    if (url.isEmpty())
        return;
    // operator[] adds a null entry for a new key. This runs only after the URL check, so
    // unconfigured keys never make entries.
    QPointer<VCefWidgetOSR> &slot = popupWindows()[page];
    // A page key that is already open reuses its window, which then loads the new URL.
    if (!slot) {
        slot = new VCefWidgetOSR;
        // Named by its page: one kept window per configured page.
        slot->setObjectName(page);
        VStaticWidgets::deleteWithApp(slot);
    }
    VCefWidgetOSR *popup = slot;

    // Both coordinates must be positive, so a page cannot place the pop-up on the screen's left or
    // top edge this way.
    if (posX > 0 && posY > 0)
        popup->move(posX, posY);
    if (width > 0 && height > 0)
        popup->resize(boundedSize(QSize(width, height), window));
    popup->setMovable(movable);
    popup->loadUrl(url, VLogText::Page);
    popup->show();
    // Activation waits until the event loop turns, after every show requested in this turn.
    activateLater(popup);

    // Relative placement runs after the resize and the show, so it uses the pop-up's final size.
    // posX and posY are then added as offsets, and here they may be negative. For example, a
    // placed point of (200,251) with posX 10 and posY -5 gives (210,246).
    if (location != 0 && window) {
        // mapToGlobal(0,0) is the sender's top-left on the desktop. Together with its size it
        // gives the sender's rectangle in global coordinates.
        const QRect sender(window->mapToGlobal(QPoint(0, 0)), window->size());
        const QPoint placed = placeBySender(popup->geometry(), sender, location);
        popup->move(boundedCoordinate(qint64(placed.x()) + posX), boundedCoordinate(qint64(placed.y()) + posY));
    }
}

void VCefBroadcastManager::activateLater(VCefWidgetOSR *popup)
{
    // Activating waits for the display's answer: a pop-up opened again and again within one turn
    // of the event loop is activated once, after them.
    if (m_activating.contains(popup))
        return;
    // Only the append that makes the list non-empty schedules the timer. Later pop-ups in the same
    // turn join the pending list.
    m_activating.append(popup);
    if (m_activating.size() == 1)
        QTimer::singleShot(0, this, [this] {
            // std::exchange empties the list before the loop runs, so an activation that calls
            // activateLater again schedules a fresh round. Pop-ups destroyed meanwhile are null
            // and are skipped.
            for (const QPointer<VCefWidgetOSR> &popup : std::exchange(m_activating, {}))
                if (popup)
                    popup->activateWindow();
        });
}

void VCefBroadcastManager::onH5(const Json::Value &root, VCefWidgetAbstract *window)
{
    // Once the sub-dispatcher is gone, H5 messages are dropped.
    if (m_h5)
        m_h5->onH5Message(root, window);
}

void VCefBroadcastManager::onRegisterRecvProtoBroadcast(const Json::Value &root, VCefWidgetAbstract *window)
{
    // A command without param or protoKey reads null here and is ignored, like any value that is
    // not an array.
    const Json::Value &keys = root["param"]["protoKey"];
    if (!keys.isArray())
        return;
    // Each key subscribes the sending window. Once the forwarder is gone, every key is skipped.
    for (const Json::Value &key : keys) {
        if (m_protoBroadcast)
            m_protoBroadcast->registerWidget(textOf(key), window);
    }
}
