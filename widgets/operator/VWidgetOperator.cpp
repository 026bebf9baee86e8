/*
 * Loads an image and puts it on a target object as a label pixmap, a button icon, or a widget
 * style sheet. Each static setter fills a VWidgetOperation from the gift or nobility tables (or
 * from the caller's path and url) and hands it to run. run creates a heap operator, whose operate
 * stores the operation, loads the image and applies it. loadImage prefers a readable local file
 * and otherwise downloads from an http or https address, through the test seam when one is set.
 * The downloaded bytes are kept at the local path only when that path stays below the working
 * folder.
 */
#include "VWidgetOperator.h"

#include "VGiftListMgr.h"
#include "VHttpComm.h"
#include "VLogText.h"
#include "vErrorInfo.h"
#include "vNoblePrivilegeMgr.h"

#include <QAbstractButton>
#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QtDebug>

using QtPromise::QPromise;

namespace {
// Raised by every constructor and lowered by every destructor, so liveCount shows operators not
// yet deleted.
QAtomicInt liveOperators;

VWidgetOperator::Download &downloadSeam()
{
    // An empty function here means downloads go to the real HTTP client.
    static VWidgetOperator::Download seam;
    return seam;
}

// Milliseconds passed to the HTTP client per download.
const int kDownloadTimeoutMs = 10000;

QImage readImage(const QString &path)
{
    QImageReader reader(path);
    // Chooses the decoder from the bytes, so a file whose extension does not match its content
    // still reads; a failed read gives a null image.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

// A path from the data tables may only name a file below the working folder.
bool isSafeCachePath(const QString &path)
{
    // Rejects empty, absolute and Qt resource paths before cleaning; "gift/a.png" passes this
    // check.
    if (path.isEmpty() || QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char(':')))
        return false;
    // Cleaning folds "a/../../x.png" into "../x.png", which the prefix test then rejects, while
    // "a/../b.png" becomes "b.png" and is allowed.
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    return clean != QLatin1String("..") && !clean.startsWith(QLatin1String("../"));
}

bool saveDownload(const QString &path, const QByteArray &bytes)
{
    if (!isSafeCachePath(path)) {
        qWarning() << "[WidgetOperator] not keeping a download at" << VLogText::cut(path);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier cached file untouched.
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning() << "[WidgetOperator] cannot keep the download at" << VLogText::cut(path);
        return false;
    }
    return true;
}
} // namespace

VWidgetOperator::VWidgetOperator(QObject *parent) : QObject(parent)
{
    liveOperators.ref();
}

VWidgetOperator::~VWidgetOperator()
{
    liveOperators.deref();
}

int VWidgetOperator::liveCount()
{
    return liveOperators.loadRelaxed();
}

void VWidgetOperator::setDownloadSeam(Download download)
{
    downloadSeam() = std::move(download);
}

QPromise<void> VWidgetOperator::setGiftImage(QObject *target, const QString &giftId, int width, int height)
{
    VWidgetOperation operation;
    operation.target = target;
    operation.imageUrl = VGiftListMgr::getInstance()->getGiftImageUrlById(giftId);
    operation.imagePath = VGiftListMgr::getInstance()->getGiftImagePathById(giftId);
    operation.width = width;
    operation.height = height;
    return run(operation, Kind::Sized);
}

QPromise<void> VWidgetOperator::setNobilityImage(QObject *target, const QString &key, int level, int width,
                                                 int height)
{
    VWidgetOperation operation;
    operation.target = target;
    operation.imageUrl = vNoblePrivilegeMgr::getInstance()->getNobilityImageUrlById(level, key);
    operation.imagePath = vNoblePrivilegeMgr::getInstance()->getNobilityImagePathById(level, key);
    operation.width = width;
    operation.height = height;
    return run(operation, Kind::Sized);
}

QPromise<void> VWidgetOperator::setImage(QObject *target, const QString &path, const QString &url, int width,
                                         int height)
{
    VWidgetOperation operation;
    operation.target = target;
    operation.imagePath = path;
    operation.imageUrl = url;
    operation.width = width;
    operation.height = height;
    return run(operation, Kind::Sized);
}

QPromise<void> VWidgetOperator::setGiftImageStyle(QObject *target, const QString &giftId, const QString &styleText)
{
    VWidgetOperation operation;
    operation.target = target;
    operation.imageUrl = VGiftListMgr::getInstance()->getGiftImageUrlById(giftId);
    operation.imagePath = VGiftListMgr::getInstance()->getGiftImagePathById(giftId);
    operation.styleText = styleText;
    return run(operation, Kind::Style);
}

QPromise<void> VWidgetOperator::setGiftImageKeepRatio(QObject *target, const QString &giftId, int width, int height)
{
    VWidgetOperation operation;
    operation.target = target;
    operation.imagePath = VGiftListMgr::getInstance()->getGiftImagePathById(giftId);
    operation.imageUrl = VGiftListMgr::getInstance()->getGiftImageUrlById(giftId);
    operation.width = width;
    operation.height = height;
    return run(operation, Kind::KeepRatio);
}

QPromise<void> VWidgetOperator::run(const VWidgetOperation &operation, Kind kind)
{
    auto *op = new VWidgetOperator();
    // finally runs on both resolve and reject and passes the original outcome on, so the operator
    // is always scheduled for deletion.
    return op->operate(operation, kind).finally([op] { op->deleteLater(); });
}

QPromise<void> VWidgetOperator::operateImage(const VWidgetOperation &operation)
{
    // These public entry points run on the caller's operator without self-deletion; the caller
    // keeps it alive.
    return operate(operation, Kind::Sized);
}

QPromise<void> VWidgetOperator::operateStyle(const VWidgetOperation &operation)
{
    return operate(operation, Kind::Style);
}

QPromise<void> VWidgetOperator::operateKeepRatio(const VWidgetOperation &operation)
{
    return operate(operation, Kind::KeepRatio);
}

QPromise<void> VWidgetOperator::operate(const VWidgetOperation &operation, Kind kind)
{
    // Stored before the target check, so operation() reports the last request even when it is
    // rejected.
    m_operation = operation;
    if (!m_operation.target)
        return QPromise<void>::reject(vErrorInfo(QStringLiteral("no target for the image"), -1));
    // If the operator is deleted before loading finishes, the continuation sees a null pointer and
    // returns without touching freed memory.
    QPointer<VWidgetOperator> self(this);
    return loadImage().then([self, kind](const QImage &image) {
        if (!self)
            return;
        // The target is checked again because the download can finish long after the call.
        if (!self->m_operation.target) {
            qDebug() << "[WidgetOperator] target gone before its image arrived";
            return;
        }
        // Anything apply throws rejects the promise that operate returned.
        self->apply(image, kind);
    });
}

QPromise<QImage> VWidgetOperator::loadImage()
{
    const QString path = m_operation.imagePath;
    // A local file that exists but does not decode falls through to the download, which may then
    // overwrite it.
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        const QImage image = readImage(path);
        if (!image.isNull())
            return QPromise<QImage>::resolve(image);
        qWarning() << "[WidgetOperator] unreadable image" << VLogText::cut(path) << "- trying the download";
    }
    // An empty or malformed imageUrl, or any scheme besides http or https, ends here as "image not
    // found".
    const QUrl url(m_operation.imageUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qWarning() << "[WidgetOperator] no image at" << VLogText::cut(path) << "and no download address"
                   << VLogText::cut(m_operation.imageUrl);
        return QPromise<QImage>::reject(vErrorInfo(QStringLiteral("image not found"), -1));
    }
    return download(url).then([path](const QByteArray &bytes) {
        // Decoding comes before saving, so bytes that are not an image never replace the cached
        // file.
        QImage image = QImage::fromData(bytes);
        if (image.isNull())
            throw vErrorInfo(QStringLiteral("downloaded data is no image"), -1);
        // The result is ignored: an image that could not be kept is still applied, but Style
        // targets then fail in apply.
        saveDownload(path, bytes);
        return image;
    });
}

QPromise<QByteArray> VWidgetOperator::download(const QUrl &url)
{
    // A set seam replaces the HTTP client completely, timeout included.
    if (downloadSeam())
        return downloadSeam()(url);
    // Read off this thread by the bounded HTTP client, within the cap of its replies (no image
    // is anywhere near), compressed or not.
    return VHttpComm::getInstance()->get(url, kDownloadTimeoutMs).fail([url](const vErrorInfo &error) -> QByteArray {
        // Logs and rethrows, so callers receive the client's own vErrorInfo.
        qWarning() << "[WidgetOperator] download failed" << VLogText::cut(url.toString()) << VLogText::cut(error.text);
        throw error;
    });
}

void VWidgetOperator::apply(const QImage &image, Kind kind)
{
    QObject *target = m_operation.target;
    const QSize size(m_operation.width, m_operation.height);
    QPixmap pixmap = QPixmap::fromImage(image);
    // A zero or negative side skips scaling; with KeepRatio, a 200x100 image into 50x50 becomes
    // 50x25.
    if (kind != Kind::Style && size.width() > 0 && size.height() > 0)
        pixmap = pixmap.scaled(size, kind == Kind::KeepRatio ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);

    if (kind == Kind::Style) {
        auto *widget = qobject_cast<QWidget *>(target);
        if (!widget)
            throw vErrorInfo(QStringLiteral("style target is no widget"), -1);
        // A style sheet can only name a file, so the image must be at the local path by now.
        if (!QFileInfo(m_operation.imagePath).isFile())
            throw vErrorInfo(QStringLiteral("image not kept locally"), -1);
        // Every "%1" takes the raw path, so "border-image:url(%1);" with "gift/a.png" gives
        // "border-image:url(gift/a.png);".
        widget->setStyleSheet(QString(m_operation.styleText).replace(QLatin1String("%1"), m_operation.imagePath));
    } else if (auto *label = qobject_cast<QLabel *>(target)) {
        label->setPixmap(pixmap);
    } else if (auto *button = qobject_cast<QAbstractButton *>(target)) {
        button->setIcon(QIcon(pixmap));
        // Sets the icon size to the scaled pixmap's size, so the button draws it at that size
        // rather than its default.
        button->setIconSize(pixmap.size());
    } else {
        // Any target that is neither a QLabel nor a QAbstractButton rejects the promise.
        throw vErrorInfo(QStringLiteral("target takes no image"), -1);
    }
}
