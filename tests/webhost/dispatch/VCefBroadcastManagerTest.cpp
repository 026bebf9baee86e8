/*
 * Drives VCefBroadcastManager the way a page does: each test serializes a JSON command and passes
 * it to onBroadcast with the sending window, then checks what happened. The checks cover which
 * registered handler runs, log and H5 commands, rejected input, message dialogs, closing and
 * pop-up page windows. The fixture clears the captured log before each test and, after it, removes
 * the message handler and the message-box seam. Helpers open the shared "giftPage" pop-up and keep
 * it in the fixture's window list.
 */
#include "PageWindowFixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "MyMessageBox.h"
#include "VCefBroadcastManager.h"
#include "VToast.h"

namespace {

// Holds the text of every Qt message while captureLog is installed; SetUp clears it so indexes
// such as g_log[0] count from the current test's first line.
QStringList g_log;

// Keeps only the message text and drops its type and context, so comparisons see exactly what the
// manager logged.
void captureLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_log.append(text);
}

// onBroadcast reads its payload as a QString written by QDataStream, not as raw UTF-8, so every
// command is wrapped the same way here.
QByteArray commandData(const QString &json)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << json;
    return data;
}

} // namespace

class VCefBroadcastManagerTest : public PageWindowFixture
{
protected:
    void SetUp() override
    {
        PageWindowFixture::SetUp();
        g_log.clear();
    }
    void TearDown() override
    {
        // An ASSERT that fails after qInstallMessageHandler returns before the test's own removal,
        // so the handler and seam are reset here for the next test.
        qInstallMessageHandler(nullptr);
        MyMessageBox::setTestSeam({});
        PageWindowFixture::TearDown();
    }
    void command(const QString &json, VCefWidgetAbstract *from)
    {
        // Every test command goes through this single path, the same entry a page's broadcast
        // uses.
        VCefBroadcastManager::getInstance()->onBroadcast(commandData(json), from);
    }
    VCefBroadcastManager *manager() { return VCefBroadcastManager::getInstance(); }
    // A sender at a known place and size.
    VCefWidgetOSR *senderAt(const QRect &rect)
    {
        // A shown window with real geometry, so placement relative to the sender can be checked
        // against its edges.
        VCefWidgetOSR *w = makeWindow();
        w->setGeometry(rect);
        w->show();
        return w;
    }
    VCefWidgetOSR *openPopup(const QString &param, VCefWidgetAbstract *from)
    {
        // param is inserted raw, so it may be any JSON value, such as an object or an array. The
        // pop-up is then looked up by the fixed key "giftPage", whatever page param names.
        command(QStringLiteral(R"({"funcName":"openCefWidgetInPc","param":%1})").arg(param), from);
        VCefWidgetOSR *popup = VCefBroadcastManager::popupWidget(QStringLiteral("giftPage"));
        // Opening the same page again returns the same widget, so the check keeps it from being
        // listed twice.
        if (popup && !windows.contains(popup))
            windows.append(popup);
        return popup;
    }
};

// --- the table -------------------------------------------------------------------------------

TEST_F(VCefBroadcastManagerTest, TheSendingWindowsHandlerComesFirstAndReRegistrationReplaces)
{
    VCefWidgetOSR *a = makeWindow();
    VCefWidgetOSR *b = makeWindow();
    QStringList calls;
    // A handler registered with a null window answers a command from any sender; the suffix
    // records whether it received b.
    manager()->registerHandler("cPrecedence", nullptr, [&](const Json::Value &root, VCefWidgetAbstract *w) {
        calls.append(QString::fromStdString(root["param"]["n"].asString()) + (w == b ? ":any" : ":?"));
    });
    manager()->registerHandler("cPrecedence", a, [&](const Json::Value &, VCefWidgetAbstract *) { calls.append("old"); });
    // The second registration for a replaces "old". A command from a reaches only "a"; one from b
    // finds no entry of its own and falls back to the null-window handler, giving "2:any".
    manager()->registerHandler("cPrecedence", a, [&](const Json::Value &, VCefWidgetAbstract *) { calls.append("a"); });
    command(R"({"funcName":"cPrecedence","param":{"n":"1"}})", a);
    command(R"({"funcName":"cPrecedence","param":{"n":"2"}})", b);
    EXPECT_EQ(calls, (QStringList{"a", "2:any"}));
}

TEST_F(VCefBroadcastManagerTest, AWindowOnlyEntryDoesNothingForOtherWindows)
{
    VCefWidgetOSR *a = makeWindow();
    VCefWidgetOSR *b = makeWindow();
    int calls = 0;
    manager()->registerHandler("cOnlyA", a, [&](const Json::Value &, VCefWidgetAbstract *) { ++calls; });
    // The entry for a is not consulted for b, and an unregistered name is dropped without error.
    command(R"({"funcName":"cOnlyA"})", b);
    command(R"({"funcName":"cUnknown"})", b);
    EXPECT_EQ(calls, 0);
}

// --- log commands and parsing ----------------------------------------------------------------

TEST_F(VCefBroadcastManagerTest, LogCommandsAreLoggedAndNeverDispatched)
{
    int calls = 0;
    manager()->registerHandler("saveGamelog", nullptr, [&](const Json::Value &, VCefWidgetAbstract *) { ++calls; });
    qInstallMessageHandler(captureLog);
    // Log commands are not parsed, so this unterminated JSON is still logged. The logged text runs
    // from after "message":" to the end of the command with \" turned into ", which is why the
    // next line logs p"}} including the closing quote and braces.
    command(R"({"funcName":"saveGamelog","param":{"message":"say \"hi\" {broken)", nullptr);
    command(R"({"funcName":"saveGiftPanelLog","param":{"message":"p"}})", nullptr);
    // a blank after a colon: not a log command, so parsed and dispatched
    command(R"({"funcName": "saveGamelog","param":{"message":"x"}})", nullptr);
    qInstallMessageHandler(nullptr);
    // Only the third command, whose blank after the colon stops it being recognized as a log
    // command, reached the handler.
    EXPECT_EQ(calls, 1);
    ASSERT_GE(g_log.size(), 2);
    EXPECT_EQ(g_log[0], QStringLiteral("[CefBroadcast] say \"hi\" {broken"));
    EXPECT_EQ(g_log[1], QStringLiteral("[CefBroadcast] p\"}}"));
}

TEST_F(VCefBroadcastManagerTest, RejectedCommandsAreLoggedUnderCeflog)
{
    qInstallMessageHandler(captureLog);
    // Truncated JSON, an array root and a missing funcName are each rejected, one log line apiece.
    command(R"({"funcName":"closeWidget")", nullptr);
    command(R"(["closeWidget"])", nullptr);
    command(R"({"param":{}})", nullptr);
    // wrongly typed members: jsoncpp throws, the guard logs
    command(R"({"funcName":["closeWidget"]})", nullptr);
    command(R"({"funcName":"showMsgDialog","param":{"type":{"x":1},"message":"m"}})", nullptr);
    command(R"({"funcName":"openCefWidgetInPc","param":[1,2]})", nullptr);
    qInstallMessageHandler(nullptr);
    // Exactly six lines: each rejected command logs once and nothing else is logged.
    ASSERT_EQ(g_log.size(), 6);
    for (const QString &line : g_log)
        EXPECT_TRUE(line.startsWith(QStringLiteral("[CEFLOG] CEF Broadcast 请求解析json失败"))) << line.toStdString();
}

TEST_F(VCefBroadcastManagerTest, CommandsTheReaderGivesUpOnAreRejectedLikeUnparsableOnes)
{
    int calls = 0;
    manager()->registerHandler("cDeep", nullptr, [&](const Json::Value &, VCefWidgetAbstract *) { ++calls; });
    // param nests 1100 arrays; the reader gives up on it, and the command must be rejected like
    // unparsable text, not dispatched.
    const QString deep = QStringLiteral(R"({"funcName":"cDeep","param":)") + QString(1100, '[') + QString(1100, ']') + '}';
    // The same depth through 1100 nested objects, under the H5 path that reads an inner name.
    const QString deepH5 = QStringLiteral(R"({"funcName":"__H5__","param":)") +
                           QStringLiteral(R"({"a":)").repeated(1100) + '1' + QString(1100, '}') + '}';
    qInstallMessageHandler(captureLog);
    command(deep, nullptr);
    command(deepH5, nullptr);
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(g_log.filter(QStringLiteral("[CEFLOG] CEF Broadcast 请求解析json失败")).size(), 2)
        << g_log.join('\n').toStdString();
}

TEST_F(VCefBroadcastManagerTest, H5CommandsAreLoggedThenDispatchedByTheirInnerName)
{
    VCefWidgetOSR *a = makeWindow();
    QStringList calls;
    manager()->registerH5Handler("h5Thing", nullptr, [&](const Json::Value &root, VCefWidgetAbstract *w) {
        calls.append(QString::fromStdString(root["funcName"].asString()) + (w == a ? ":a" : ":?"));
    });
    qInstallMessageHandler(captureLog);
    // The handler is found by the inner funcName h5Thing, but the root it receives still carries
    // the outer "__H5__", as the expected entry shows.
    command(R"({"funcName":"__H5__","param":{"funcName":"h5Thing","v":"\"q\""}})", a);
    command(R"({"funcName":"__H5__","param":{"funcName":"h5Unknown","action":"x"}})", a);
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(calls, (QStringList{"__H5__:a"}));
    ASSERT_GE(g_log.size(), 1);
    // The logged text is the raw param up to the end of the command, with \" turned into ", so
    // "\"q\"" appears as ""q"" and the outer closing brace is kept.
    EXPECT_EQ(g_log[0], QStringLiteral("[CefBroadcast] [__H5__] Web消息: {\"funcName\":\"h5Thing\",\"v\":\"\"q\"\"}}"));
}

// --- commands --------------------------------------------------------------------------------

TEST_F(VCefBroadcastManagerTest, ShowMsgDialogTypeOneIsAToastOthersAMessageBox)
{
    MyMessageBox::clearShownBoxes();
    // The seam answers each box Close in place of a user, so showing one does not wait.
    MyMessageBox::setTestSeam([](MyMessageBox &) { return MyMessageBox::Answer::Close; });
    // Type 1 shows the toast with the message and records no message box.
    command(R"({"funcName":"showMsgDialog","param":{"type":1,"message":"已复制"}})", nullptr);
    EXPECT_TRUE(VToast::getInstance()->isVisible());
    EXPECT_EQ(VToast::getInstance()->label()->text(), QStringLiteral("已复制"));
    EXPECT_TRUE(MyMessageBox::shownBoxes().isEmpty());

    // Any other type, 0 here and 2 below, shows a box with an empty title that does not wait.
    command(R"({"funcName":"showMsgDialog","param":{"type":0,"message":"余额不足"}})", nullptr);
    const auto shown = MyMessageBox::shownBoxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QString());
    EXPECT_EQ(shown[0].text, QStringLiteral("余额不足"));
    EXPECT_FALSE(shown[0].wait);
    // a text longer than a box shows is cut
    const QString longText(VCefBroadcastManager::kMaxShownChars + 1, QLatin1Char('x'));
    command(QStringLiteral(R"({"funcName":"showMsgDialog","param":{"type":2,"message":"%1"}})").arg(longText), nullptr);
    EXPECT_EQ(lastOf(MyMessageBox::shownBoxes()).text, longText.left(VCefBroadcastManager::kMaxShownChars));
    // Boxes are removed so later tests that count top-level MyMessageBox widgets start from none.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<MyMessageBox *>(w))
            w->deleteLater();
    VToast::getInstance()->hide();
}

TEST_F(VCefBroadcastManagerTest, PageMessageBoxesPastTheBoundAreLoggedAndNotShown)
{
    MyMessageBox::clearShownBoxes();
    MyMessageBox::setTestSeam([](MyMessageBox &) { return MyMessageBox::Answer::Close; });
    qInstallMessageHandler(captureLog);
    const auto show = [this](int i) {
        command(QStringLiteral(R"({"funcName":"showMsgDialog","param":{"type":2,"message":"text %1"}})").arg(i), nullptr);
    };
    // i runs from 0 to kMaxPageBoxes inclusive, so exactly one command, "text kMaxPageBoxes", is
    // over the bound and must be logged instead of shown.
    for (int i = 0; i <= VCefBroadcastManager::kMaxPageBoxes; ++i)
        show(i);
    EXPECT_EQ(MyMessageBox::shownBoxes().size(), VCefBroadcastManager::kMaxPageBoxes);
    EXPECT_TRUE(lastOf(g_log).contains("showMsgDialog not shown:")) << lastOf(g_log).toStdString();
    EXPECT_TRUE(lastOf(g_log).contains(QStringLiteral("text %1").arg(VCefBroadcastManager::kMaxPageBoxes)));
    // a box closed makes room for the next
    QList<QPointer<QWidget>> boxes;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<MyMessageBox *>(w))
            boxes.append(w);
    ASSERT_FALSE(boxes.isEmpty());
    boxes.first()->close();
    // Closing deletes the box only later, so the test waits for the QPointer to clear before the
    // freed slot can be used.
    ASSERT_TRUE(waitUntil([&] { return boxes.first().isNull(); }));
    show(99);
    EXPECT_EQ(lastOf(MyMessageBox::shownBoxes()).text, "text 99");
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<MyMessageBox *>(w))
            delete w;
}

TEST_F(VCefBroadcastManagerTest, CloseWidgetClosesTheSendingWindow)
{
    VCefWidgetOSR *a = makeWindow();
    VCefWidgetOSR *b = makeWindow();
    const QPointer<VCefWidgetOSR> gone(a);
    // A new window starts with two handlers, both of which must go when it closes.
    EXPECT_EQ(manager()->windowHandlerCount(a), 2); // beginMoveWidget, endMoveWidget
    command(R"({"funcName":"closeWidget"})", a);
    // Closing is asynchronous; the QPointer clears once the window is deleted.
    EXPECT_TRUE(waitUntil([&] { return gone.isNull(); }));
    EXPECT_EQ(manager()->windowHandlerCount(a), 0);
    // Only the sender closes: b, created last, is still the live last entry of the fixture's list.
    EXPECT_NE(windows.last().data(), nullptr);
    EXPECT_EQ(windows.last().data(), b);
}

// --- pop-up page windows ---------------------------------------------------------------------

TEST_F(VCefBroadcastManagerTest, OnePopupPerPageReloadedWithTheNewUrlAndGeometry)
{
    // The manager reads the y offset under the key " posY" with its leading blank; plain "posY"
    // counts as absent.
    VCefWidgetOSR *first = openPopup(
        R"({"page":"giftPage","query":"a=1","posX":30," posY":40,"widgetWidth":200,"widgetHeight":100,"isCanMove":true})",
        nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->geometry(), QRect(30, 40, 200, 100));
    // isCanMove true gives a mover; the second open omits it, so the reused window's mover is
    // removed.
    EXPECT_NE(first->mover(), nullptr);

    VCefWidgetOSR *second = openPopup(
        R"({"page":"giftPage","query":"b=2","posX":50," posY":60,"widgetWidth":300,"widgetHeight":150})", nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->geometry(), QRect(50, 60, 300, 150));
    EXPECT_EQ(first->mover(), nullptr);
    // the queue keeps only the newest load
    const QStringList urls = loadedUrls(first);
    ASSERT_EQ(urls.size(), 1);
    EXPECT_TRUE(urls[0].startsWith(QStringLiteral("http://pages.test/gift.html?b=2&"))) << urls[0].toStdString();

    // a closed pop-up is replaced by a new one
    const QPointer<VCefWidgetOSR> gone(first);
    first->closeCefWidget();
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    // Once the pop-up is deleted, its key maps to a new window even with no size or position
    // given.
    VCefWidgetOSR *third = openPopup(R"({"page":"giftPage"})", nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->isVisible());
}

// A window is kept per page key, so only a key with a URL gets one: a page sending names it
// makes up gets none, however many.
TEST_F(VCefBroadcastManagerTest, APageKeyWithoutAUrlOpensNoWindow)
{
    const int before = QApplication::topLevelWidgets().size();
    for (int i = 0; i < 40; ++i)
        command(QStringLiteral(R"({"funcName":"openCefWidgetInPc","param":{"page":"madeUp%1","widgetWidth":200,"widgetHeight":100}})")
                    .arg(i),
                nullptr);
    EXPECT_EQ(VCefBroadcastManager::popupWidget(QStringLiteral("madeUp0")), nullptr);
    // Forty unknown keys leave the count of top-level widgets unchanged.
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

TEST_F(VCefBroadcastManagerTest, PosXWithoutThePosYKeyGivesNoAbsoluteMove)
{
    VCefWidgetOSR *popup = openPopup(R"({"page":"giftPage","widgetWidth":200,"widgetHeight":100})", nullptr);
    ASSERT_NE(popup, nullptr);
    // A manual position that an open lacking " posY" must not overwrite.
    popup->move(5, 6);
    openPopup(R"({"page":"giftPage","posX":70,"posY":80})", nullptr);
    EXPECT_EQ(popup->pos(), QPoint(5, 6));
}

TEST_F(VCefBroadcastManagerTest, PlacementBySenderForEveryLocation)
{
    // sender: left 100, top 200, right 399, bottom 349; pop-up 50 x 20
    VCefWidgetOSR *sender = senderAt(QRect(100, 200, 300, 150));
    struct Case
    {
        int location;
        int dx, dy;
        QPoint topLeft;
    };
    // The sender spans 100 to 399 by 200 to 349. Location 2 puts the pop-up's bottom on the
    // sender's top (200 - 20 + 1 = 181), location 3 adds dy to the bottom (349 + 10 = 359),
    // location 4 puts its right edge on the left (100 - 50 + 1 = 51), and location 5 adds dx to
    // the right (399 - 3 = 396).
    const Case cases[] = {
        {1, 0, 0, QPoint(100, 200)},
        {2, 0, 0, QPoint(100, 181)},   // bottom 200
        {3, 0, 10, QPoint(100, 359)},  // 10 below the bottom-left corner (349)
        {4, 0, 0, QPoint(51, 200)},    // right 100
        {5, -3, 0, QPoint(396, 200)},  // left 399, offsets applied whatever their sign
    };
    for (const Case &c : cases) {
        // Each case reopens the one giftPage window, so each placement overwrites the previous
        // one.
        VCefWidgetOSR *popup = openPopup(
            QStringLiteral(R"({"page":"giftPage","location":%1,"posX":%2," posY":%3,"widgetWidth":50,"widgetHeight":20})")
                .arg(c.location)
                .arg(c.dx)
                .arg(c.dy),
            sender);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->pos(), c.topLeft) << "location " << c.location;
        EXPECT_EQ(popup->size(), QSize(50, 20));
    }
    // an unknown location keeps the pop-up where it is, then adds the offsets
    VCefWidgetOSR *popup = VCefBroadcastManager::popupWidget(QStringLiteral("giftPage"));
    popup->move(10, 10);
    openPopup(R"({"page":"giftPage","location":9,"posX":-5," posY":7})", sender);
    // Location 9 is unknown: (10, 10) + (-5, 7) = (5, 17).
    EXPECT_EQ(popup->pos(), QPoint(5, 17));
}

TEST_F(VCefBroadcastManagerTest, APopupIsNoLargerThanTheScreen)
{
    const QSize screen = QGuiApplication::primaryScreen()->availableSize();
    VCefWidgetOSR *popup = openPopup(
        R"({"page":"giftPage","posX":10," posY":20,"widgetWidth":2147483647,"widgetHeight":2147483647})", nullptr);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->size(), screen);
    // a side that fits is kept
    openPopup(R"({"page":"giftPage","widgetWidth":120,"widgetHeight":99999})", nullptr);
    EXPECT_EQ(popup->size(), QSize(120, screen.height()));
}

TEST_F(VCefBroadcastManagerTest, ExtremeOffsetsKeepTheirDirectionWithoutOverflow)
{
    // sender: left 100, top 200, right 399, bottom 349; pop-up 50 x 20
    VCefWidgetOSR *sender = senderAt(QRect(100, 200, 300, 150));
    VCefWidgetOSR *popup = openPopup(
        R"({"page":"giftPage","location":5,"posX":2147483647," posY":2147483647,"widgetWidth":50,"widgetHeight":20})",
        sender);
    ASSERT_NE(popup, nullptr);
    EXPECT_GT(popup->x(), 399);
    EXPECT_GT(popup->y(), 349);
    EXPECT_GT(popup->geometry().right(), popup->x());
    EXPECT_GT(popup->geometry().bottom(), popup->y());

    VCefWidgetOSR *above = senderAt(QRect(-300, -200, 100, 100));
    // INT_MIN offsets from the top-left of a sender at negative coordinates must move further left
    // and up, not wrap around to positive values.
    openPopup(R"({"page":"giftPage","location":1,"posX":-2147483648," posY":-2147483648})", above);
    EXPECT_LT(popup->x(), -300);
    EXPECT_LT(popup->y(), -200);
    EXPECT_GT(popup->geometry().right(), popup->x());

    // the absolute move alone
    openPopup(R"({"page":"giftPage","posX":2147483647," posY":2147483647})", nullptr);
    EXPECT_GT(popup->x(), 0);
    EXPECT_GT(popup->geometry().right(), popup->x());
    EXPECT_GT(popup->geometry().bottom(), popup->y());
}
