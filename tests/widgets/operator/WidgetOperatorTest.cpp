/*
 * Tests VWidgetOperator's image setters end to end: a call looks up an id in the gift or noble
 * privilege table, uses the local file under the working folder if it decodes, otherwise fetches
 * the URL, scales the image onto a label, button or style sheet, and settles a QPromise. The first
 * fixture writes tables and images into a temporary working folder, reloads both managers and
 * swaps the downloader for a stub that records each URL and answers with `reply` or a rejection
 * with code 5. The second fixture serves real HTTP from a local httplib server on a background
 * thread to exercise the reply size and header limits. Tests wait for both the promise and
 * liveCount() reaching zero, because an operator outlives the call that starts it.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include "ReplyMemory.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "TestSupport.h"
#include "VGiftListMgr.h"
#include "VHttpComm.h"
#include "VWidgetOperator.h"
#include "vErrorInfo.h"
#include "vNoblePrivilegeMgr.h"

using QtPromise::QPromise;
using QtPromise::QPromiseReject;
using QtPromise::QPromiseResolve;

namespace {

// Encodes a w by h image filled with one colour as PNG bytes in memory, so tests can write image
// files and stub replies without fixture files on disk.
QByteArray pngBytes(int w, int h, const QColor &color)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A valid image padded with zeros to one byte more than the HTTP replies may hold.
std::string imageOverTheCap()
{
    // The bytes begin as a decodable image, so only their length is out of bounds.
    std::string bytes = pngBytes(9, 7, Qt::yellow).toStdString();
    // resize pads with zero bytes up to exactly kMaxReplyBytes + 1.
    bytes.resize(size_t(VHttpComm::kMaxReplyBytes + 1), '\0');
    return bytes;
}

QSize pixmapSize(const QLabel &label)
{
    // A label with no pixmap gives a null pixmap, whose size is empty, so failed loads compare
    // unequal to any real size.
    return label.pixmap(Qt::ReturnByValue).size();
}

} // namespace

class VWidgetOperatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Gift rows: 101 has a local file, 102 only a URL (no file is written), 103 has a path
        // leaving the working folder, 104 a non-http scheme, and 105 neither path nor URL.
        dir.write("res/dataTable/giftList.json",
                  R"([{"id": "101", "imagePath": "res/gift/101.png", "imageUrl": "http://img.test/101.png"},
                      {"id": "102", "imagePath": "res/gift/102.png", "imageUrl": "http://img.test/102.png"},
                      {"id": "103", "imagePath": "../escape.png", "imageUrl": "https://img.test/103.png"},
                      {"id": "104", "imagePath": "res/gift/104.png", "imageUrl": "file:///etc/hostname"},
                      {"id": "105", "imagePath": "", "imageUrl": ""}])");
        dir.write("res/dataTable/noblePrivilege.json",
                  R"([{"level": 3, "key": "icon", "imagePath": "res/noble/3_icon.png", "imageUrl": ""}])");
        dir.write("res/gift/101.png", pngBytes(10, 10, Qt::red));
        dir.write("res/noble/3_icon.png", pngBytes(8, 4, Qt::blue));
        // Reloading after writing makes both managers read these tables from the temporary folder;
        // TearDown reloads again so later tests do not see them.
        VGiftListMgr::getInstance()->reload();
        vNoblePrivilegeMgr::getInstance()->reload();
        // Every URL handed to the seam is recorded; a non-empty `reply` resolves, an empty one
        // rejects with code 5, which FailuresRejectAndLeaveTheTargetAlone checks.
        VWidgetOperator::setDownloadSeam([this](const QUrl &url) {
            downloads << url.toString();
            if (!reply.isEmpty())
                return QPromise<QByteArray>::resolve(reply);
            return QPromise<QByteArray>::reject(vErrorInfo("unreachable", 5));
        });
    }
    void TearDown() override
    {
        // An empty function clears the stub, so the HTTP fixture below goes through the real
        // download.
        VWidgetOperator::setDownloadSeam({});
        VGiftListMgr::getInstance()->reload();
        vNoblePrivilegeMgr::getInstance()->reload();
    }
    // Waits for the promise and for the operator to be gone.
    void settle(const QPromise<void> &promise)
    {
        // The operator can still exist briefly after its promise settles; waiting up to 2000 ms
        // for liveCount() to reach 0 checks that none is left behind.
        promise.wait();
        EXPECT_TRUE(waitUntil([] { return VWidgetOperator::liveCount() == 0; }, 2000));
    }
    static int rejectionCode(const QPromise<void> &promise)
    {
        int code = 0;
        // On a fulfilled promise the fail handler never runs and the code stays 0.
        promise.fail([&](const vErrorInfo &error) { code = error.code; }).wait();
        return code;
    }

    TempWorkDir dir;
    QStringList downloads;
    QByteArray reply;
};

TEST_F(VWidgetOperatorTest, LocalFileIsUsedAtTheGivenSize)
{
    QLabel label;
    const QPromise<void> done = VWidgetOperator::setGiftImage(&label, "101", 20, 30);
    // The operator is alive right after the call returns, even for a local file, so its work
    // completes later.
    EXPECT_EQ(VWidgetOperator::liveCount(), 1);
    settle(done);
    EXPECT_TRUE(done.isFulfilled());
    EXPECT_EQ(pixmapSize(label), QSize(20, 30));
    // The red pixel shows the file's own content was scaled, not a downloaded image.
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).toImage().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_TRUE(downloads.isEmpty());
}

TEST_F(VWidgetOperatorTest, NobilityImageByLevelAndKey)
{
    QPushButton button;
    // Arguments are key, level, then width and height; the row for level 3 and key "icon" names
    // the blue 8 by 4 file.
    const QPromise<void> done = VWidgetOperator::setNobilityImage(&button, "icon", 3, 16, 8);
    settle(done);
    EXPECT_TRUE(done.isFulfilled());
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_EQ(button.iconSize(), QSize(16, 8));
}

TEST_F(VWidgetOperatorTest, MissingLocalFileFallsBackToTheDownloadAndKeepsIt)
{
    reply = pngBytes(6, 6, Qt::green);
    QLabel label;
    // Width and height of 0 keep the image at its own size.
    const QPromise<void> done = VWidgetOperator::setGiftImage(&label, "102", 0, 0);
    settle(done);
    EXPECT_TRUE(done.isFulfilled());
    EXPECT_EQ(downloads, QStringList{"http://img.test/102.png"});
    // The 6 by 6 green image came from the stubbed reply.
    EXPECT_EQ(pixmapSize(label), QSize(6, 6)); // no size given: the image's own
    // The downloaded bytes are saved at the table's imagePath inside the working folder.
    EXPECT_TRUE(QFile::exists(dir.filePath("res/gift/102.png")));

    // Next time the kept file serves.
    downloads.clear();
    QLabel again;
    // The second call asks for 3 by 3 and is served from the kept file.
    settle(VWidgetOperator::setGiftImage(&again, "102", 3, 3));
    EXPECT_TRUE(downloads.isEmpty());
    EXPECT_EQ(pixmapSize(again), QSize(3, 3));
}

TEST_F(VWidgetOperatorTest, UnreadableLocalFileFallsBackToTheDownload)
{
    // A file that does not decode is treated like a missing one and triggers the download.
    dir.write("res/gift/102.png", "broken");
    reply = pngBytes(6, 6, Qt::green);
    QLabel label;
    settle(VWidgetOperator::setGiftImage(&label, "102", 4, 4));
    EXPECT_EQ(downloads.size(), 1);
    EXPECT_EQ(pixmapSize(label), QSize(4, 4));
}

TEST_F(VWidgetOperatorTest, DownloadIsNeverWrittenOutsideTheWorkingFolder)
{
    reply = pngBytes(6, 6, Qt::green);
    QLabel label;
    const QPromise<void> done = VWidgetOperator::setGiftImage(&label, "103", 6, 6);
    settle(done);
    EXPECT_TRUE(done.isFulfilled()); // shown, just not kept
    EXPECT_EQ(pixmapSize(label), QSize(6, 6));
    // filePath("../escape.png") names the parent of the working folder; nothing may appear there.
    EXPECT_FALSE(QFile::exists(dir.filePath("../escape.png")));
}

TEST_F(VWidgetOperatorTest, FailuresRejectAndLeaveTheTargetAlone)
{
    QLabel label;
    label.setText("before");

    // Download refused.
    QPromise<void> done = VWidgetOperator::setGiftImage(&label, "102", 5, 5);
    settle(done);
    EXPECT_TRUE(done.isRejected());
    EXPECT_EQ(rejectionCode(done), 5);
    EXPECT_EQ(label.text(), "before");

    // Downloaded bytes that are no image.
    reply = "<html>not found</html>";
    done = VWidgetOperator::setGiftImage(&label, "102", 5, 5);
    settle(done);
    EXPECT_TRUE(done.isRejected());
    // Bytes that do not decode are neither shown nor kept.
    EXPECT_FALSE(QFile::exists(dir.filePath("res/gift/102.png")));

    // Only http and https are fetched.
    downloads.clear();
    done = VWidgetOperator::setGiftImage(&label, "104", 5, 5);
    settle(done);
    EXPECT_TRUE(done.isRejected());
    EXPECT_TRUE(downloads.isEmpty());

    // Nothing known at all, and an unknown gift.
    for (const QString id : {"105", "999"}) {
        done = VWidgetOperator::setGiftImage(&label, id, 5, 5);
        settle(done);
        EXPECT_TRUE(done.isRejected());
    }
    EXPECT_EQ(label.text(), "before");
    // After every failure the label keeps its text and still has no pixmap.
    EXPECT_TRUE(label.pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(VWidgetOperatorTest, TargetGoneWhileDownloadingIsLeftAlone)
{
    std::function<void(const QByteArray &)> resolveLater;
    // This seam holds the resolve function and settles only when the test calls resolveLater.
    VWidgetOperator::setDownloadSeam([&](const QUrl &) {
        return QPromise<QByteArray>([&](const QPromiseResolve<QByteArray> &resolve) {
            resolveLater = [resolve](const QByteArray &bytes) { resolve(bytes); };
        });
    });
    auto *label = new QLabel;
    const QPromise<void> done = VWidgetOperator::setGiftImage(label, "102", 5, 5);
    // The seam is called during setGiftImage itself, so resolveLater is set before it returns.
    ASSERT_TRUE(bool(resolveLater));
    delete label;
    // Resolving after the label is deleted must not touch it; the promise still fulfils.
    resolveLater(pngBytes(2, 2, Qt::green));
    settle(done);
    EXPECT_TRUE(done.isFulfilled());
}

TEST_F(VWidgetOperatorTest, NullTargetIsRefused)
{
    // A null target is rejected even though the image file exists.
    const QPromise<void> done = VWidgetOperator::setImage(nullptr, dir.filePath("res/gift/101.png"), {}, 5, 5);
    settle(done);
    EXPECT_TRUE(done.isRejected());
}

TEST_F(VWidgetOperatorTest, StyleVariantNamesTheLocalFile)
{
    QWidget widget;
    // %1 is replaced by the relative imagePath from the table.
    QPromise<void> done = VWidgetOperator::setGiftImageStyle(&widget, "101", "border-image: url(%1);");
    settle(done);
    EXPECT_TRUE(done.isFulfilled());
    EXPECT_EQ(widget.styleSheet(), "border-image: url(res/gift/101.png);");

    // A download that cannot be kept cannot be named in a style sheet.
    reply = pngBytes(6, 6, Qt::green);
    QWidget other;
    // Row 103's download can be shown but not kept, so there is no file to name and the style
    // variant rejects.
    done = VWidgetOperator::setGiftImageStyle(&other, "103", "border-image: url(%1);");
    settle(done);
    EXPECT_TRUE(done.isRejected());
    EXPECT_TRUE(other.styleSheet().isEmpty());
}

TEST_F(VWidgetOperatorTest, KeepRatioFitsInsideTheBox)
{
    dir.write("res/gift/101.png", pngBytes(20, 10, Qt::red));
    QLabel label;
    // A 20 by 10 image fitted in 40 by 40 scales by 2 to 40 by 20; the plain setter stretches it
    // to 40 by 40.
    settle(VWidgetOperator::setGiftImageKeepRatio(&label, "101", 40, 40));
    EXPECT_EQ(pixmapSize(label), QSize(40, 20));
    QLabel stretched;
    settle(VWidgetOperator::setGiftImage(&stretched, "101", 40, 40));
    EXPECT_EQ(pixmapSize(stretched), QSize(40, 40));
}

TEST_F(VWidgetOperatorTest, OperatorKeepsItsRecordAndRefusesPlainObjects)
{
    QObject plain;
    // Driving operateImage directly: operation() returns the record as passed in, and a QObject
    // that is no widget is rejected.
    VWidgetOperator op;
    VWidgetOperation operation;
    operation.target = &plain;
    operation.imagePath = "res/gift/101.png";
    operation.width = 3;
    const QPromise<void> done = op.operateImage(operation);
    EXPECT_EQ(op.operation().imagePath, "res/gift/101.png");
    EXPECT_EQ(op.operation().width, 3);
    done.wait();
    EXPECT_TRUE(done.isRejected());
}

// The real download path, against a local HTTP server.
class VWidgetOperatorHttpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string png = pngBytes(9, 7, Qt::yellow).toStdString();
        server.Get("/gift.png", [png](const httplib::Request &, httplib::Response &res) {
            res.set_content(png, "image/png");
        });
        server.Get("/missing.png", [](const httplib::Request &, httplib::Response &res) { res.status = 404; });
        // Over the cap: with its length announced, with none, and compressed to a few kilobytes.
        const auto big = std::make_shared<const std::string>(imageOverTheCap());
        server.Get("/big.png", [big](const httplib::Request &, httplib::Response &res) {
            res.set_content(*big, "image/png");
        });
        server.Get("/big-unannounced.png", [big](const httplib::Request &, httplib::Response &res) {
            // Chunked replies carry no Content-Length, so the client can only enforce the cap by
            // counting bytes as they arrive, here in chunks of at most 64 KiB.
            res.set_chunked_content_provider("image/png", [big](size_t offset, httplib::DataSink &sink) {
                if (offset >= big->size()) {
                    sink.done();
                    return true;
                }
                return sink.write(big->data() + offset, std::min<size_t>(1 << 16, big->size() - offset));
            });
        });
        // MAX_WBITS + 16 selects zlib's gzip wrapper; the body on the wire is small, so the cap
        // must apply to the decoded size.
        const std::string bigGzip = compressed(*big, MAX_WBITS + 16);
        server.Get("/big-gzip.png", [bigGzip](const httplib::Request &, httplib::Response &res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(bigGzip, "image/png");
        });
        // A head far past its bounds.
        server.Get("/many-lines.png", [](const httplib::Request &, httplib::Response &res) {
            // 200000 header lines, far past the 100-line limit the test expects to be reported.
            for (int i = 0; i < 200000; ++i)
                res.set_header("X-Line", std::to_string(i));
        });
        // Binding first makes the port known before the thread starts; listen_after_bind blocks
        // until stop().
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    void TearDown() override
    {
        // stop() makes listen_after_bind return so join() finishes.
        server.stop();
        thread.join();
    }
    QString url(const char *path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }

    TempWorkDir dir;
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

TEST_F(VWidgetOperatorHttpTest, DownloadsShowsAndKeepsTheImage)
{
    QLabel label;
    const QPromise<void> done = VWidgetOperator::setImage(&label, "cache/gift.png", url("/gift.png"), 0, 0);
    // Up to 10 s, since this goes through real sockets.
    EXPECT_TRUE(waitUntil([&] { return !done.isPending(); }, 10000));
    EXPECT_TRUE(done.isFulfilled());
    EXPECT_EQ(pixmapSize(label), QSize(9, 7));
    EXPECT_TRUE(QFile::exists(dir.filePath("cache/gift.png")));
    EXPECT_TRUE(waitUntil([] { return VWidgetOperator::liveCount() == 0; }, 2000));
}

TEST_F(VWidgetOperatorHttpTest, HttpErrorRejects)
{
    QLabel label;
    const QPromise<void> done = VWidgetOperator::setImage(&label, "cache/missing.png", url("/missing.png"), 0, 0);
    EXPECT_TRUE(waitUntil([&] { return !done.isPending(); }, 10000));
    EXPECT_TRUE(done.isRejected());
    EXPECT_TRUE(label.pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(QFile::exists(dir.filePath("cache/missing.png")));
    EXPECT_TRUE(waitUntil([] { return VWidgetOperator::liveCount() == 0; }, 2000));
}

TEST_F(VWidgetOperatorHttpTest, DownloadPastItsBoundsIsRefusedAndLogged)
{
    // Static because the handler is a plain function pointer and cannot capture.
    static QStringList lines;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        lines << m;
    });
    // Each row pairs a path with the reason the log must give for refusing it.
    const std::pair<const char *, const char *> rows[] = {{"/big.png", "reply larger than 16777216 bytes"},
                                                          {"/big-unannounced.png", "reply larger than 16777216 bytes"},
                                                          {"/big-gzip.png", "reply larger than 16777216 bytes"},
                                                          {"/many-lines.png", "reply header of more than 100 lines"}};
    for (const auto &[path, failure] : rows) {
        lines.clear();
        QLabel label;
        const QString kept = QStringLiteral("cache%1").arg(path);
        const QPromise<void> done = VWidgetOperator::setImage(&label, kept, url(path), 0, 0);
        // Up to 60 s per row, since the large bodies take time to stream.
        EXPECT_TRUE(waitUntil([&] { return !done.isPending(); }, 60000)) << path;
        EXPECT_TRUE(done.isRejected()) << path;
        EXPECT_TRUE(label.pixmap(Qt::ReturnByValue).isNull()) << path;
        EXPECT_FALSE(QFile::exists(dir.filePath(kept))) << path;
        // Exactly one log line must carry both the download-failed prefix and this row's reason.
        EXPECT_EQ(lines.filter("[WidgetOperator] download failed").filter(failure).size(), 1)
            << path << " " << lines.join('|').toStdString();
        EXPECT_TRUE(waitUntil([] { return VWidgetOperator::liveCount() == 0; }, 2000)) << path;
    }
    // Restores the previous handler so later tests log normally.
    qInstallMessageHandler(previous);
}
