/*
 * Keeps a layered configuration: values taken from the sdkinit reply override the local file
 * config/ambrel.local.json, which overrides the shipped defaults in config/ambrel.json. Every read
 * takes m_lock shared and every change takes it exclusively, so the singleton can be used from
 * several threads. reload rereads both files and also drops the runtime values, the parsed init
 * info and the cached app key. setConfig changes only the local layer and rewrites that whole
 * file.
 */
#include "QuadrelConfig.h"

#include "VLogText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QUrl>
#include <QtDebug>

#include <cmath>

QuadrelConfig *QuadrelConfig::getInstance()
{
    static QuadrelConfig instance;
    return &instance;
}

QuadrelConfig::QuadrelConfig()
{
    QWriteLocker locker(&m_lock);
    loadLocked();
}

QString QuadrelConfig::defaultsPath()
{
    return QStringLiteral("config/ambrel.json");
}

QString QuadrelConfig::localPath()
{
    return QStringLiteral("config/ambrel.local.json");
}

// Returns an empty object for a missing, unreadable or malformed file, or for JSON that is not an
// object; only the unreadable and malformed cases log, so an absent local file is silent.
QJsonObject QuadrelConfig::readObject(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "[CONFIG] cannot read" << path << file.errorString();
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning() << "[CONFIG] ignoring malformed" << path << error.errorString();
        return {};
    }
    return doc.object();
}

// The caller holds the write lock. Runtime values and the app key cache are cleared too, so after
// a reload they are gone until a new sdkinit reply or a new read.
void QuadrelConfig::loadLocked()
{
    // The local layer is created by the first setConfig; the defaults ship with the program.
    if (!QFile::exists(defaultsPath()))
        qWarning() << "[CONFIG] no defaults file" << QDir::current().absoluteFilePath(defaultsPath());
    m_defaults = readObject(defaultsPath());
    m_local = readObject(localPath());
    m_runtime.clear();
    m_initInfo = VInitInfo();
    m_appKeyRead = false;
    m_appKey.clear();
}

void QuadrelConfig::reload()
{
    QWriteLocker locker(&m_lock);
    loadLocked();
}

// A value of another kind than text reads as empty; numbers are accepted as their decimal text
// because hand-edited files often write ports and flags without quotes.
static QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Only a whole number inside qint64's range may be converted (outside it the cast is undefined).
        if (std::fabs(d) < 9223372036854775808.0 && std::trunc(d) == d)
            return QString::number(static_cast<qint64>(d));
        // Fractions and whole numbers outside qint64 keep QString::number's default form, e.g. 1.5
        // reads as "1.5" and 1e20 as "1e+20".
        return QString::number(d);
    }
    return {};
}

// Lookup order is runtime, then local, then defaults. Only the key's presence is checked in the
// local layer, so a local null or true reads as empty and hides the default.
QString QuadrelConfig::getConfig(const QString &key) const
{
    QReadLocker locker(&m_lock);
    const auto run = m_runtime.constFind(key);
    if (run != m_runtime.constEnd())
        return run.value();
    if (m_local.contains(key))
        return textOf(m_local.value(key));
    return textOf(m_defaults.value(key));
}

void QuadrelConfig::setConfig(const QString &key, const QString &value)
{
    QWriteLocker locker(&m_lock);
    // The runtime override is dropped so the new value is returned at once; the in-memory local
    // value stays even if saving below fails.
    m_runtime.remove(key);
    m_local.insert(key, value);

    const QString path = localPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the local file only on commit, so a failed
    // write leaves the previous file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "[CONFIG] cannot write" << path << file.errorString();
        return;
    }
    file.write(QJsonDocument(m_local).toJson(QJsonDocument::Indented));
    if (!file.commit())
        qWarning() << "[CONFIG] cannot save" << path << file.errorString();
}

QString QuadrelConfig::getCefUrl(const QString &pageKey, const QString &query) const
{
    QString url;
    {
        QReadLocker locker(&m_lock);
        // The local CefUrls map is used only if it is an object naming pageKey; otherwise the
        // whole defaults map is used, never a per-key mix.
        QJsonValue urls = m_local.value(QStringLiteral("CefUrls"));
        if (!urls.isObject() || !urls.toObject().contains(pageKey))
            urls = m_defaults.value(QStringLiteral("CefUrls"));
        url = textOf(urls.toObject().value(pageKey));
    }
    if (url.isEmpty()) {
        qWarning() << "[CONFIG] no page URL for" << VLogText::cut(pageKey, VLogText::Page);
        return {};
    }
    if (query.isEmpty())
        return url;
    // Leading '?' and '&' are stripped and the right separator is added, e.g. url "page?a=1" with
    // query "?&b=2" gives "page?a=1&b=2".
    QString q = query;
    while (q.startsWith(QLatin1Char('?')) || q.startsWith(QLatin1Char('&')))
        q.remove(0, 1);
    if (q.isEmpty())
        return url;
    return url + (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + q;
}

void QuadrelConfig::parseSDKInit(QByteArray reply)
{
    QJsonParseError error{};
    // Parsed before the lock is taken, so readers are not held up by parsing.
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
    QWriteLocker locker(&m_lock);
    // Reset first, so a malformed reply leaves an empty init info. Runtime values from an earlier
    // reply are kept, only overwritten key by key.
    m_initInfo = VInitInfo();
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning() << "[CONFIG] sdkinit reply is not a JSON object:" << error.errorString();
        return;
    }
    const QJsonObject root = doc.object();
    m_initInfo.code = root.value(QStringLiteral("code")).toInt();
    m_initInfo.message = root.value(QStringLiteral("msg")).toString();
    const QJsonObject data = root.value(QStringLiteral("data")).toObject();
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        const QString text = textOf(it.value());
        // Only string or number entries become runtime overrides; they mask both files until
        // setConfig of that key or reload.
        if (it.value().isString() || it.value().isDouble())
            m_runtime.insert(it.key(), text);
    }
}

VInitInfo QuadrelConfig::getSDKInit() const
{
    QReadLocker locker(&m_lock);
    return m_initInfo;
}

QString QuadrelConfig::getAgoraAPPKey() const
{
    // Read once: the voice controller takes it when it is built.
    {
        QReadLocker locker(&m_lock);
        if (m_appKeyRead)
            return m_appKey;
    }
    // getConfig takes the lock itself, so no lock is held here. If two threads race, the first to
    // store wins, and every caller gets the same key; a later change of "RtcAppId" is seen only
    // after reload.
    const QString key = getConfig(QStringLiteral("RtcAppId"));
    QWriteLocker locker(&m_lock);
    if (!m_appKeyRead) {
        m_appKey = key;
        m_appKeyRead = true;
    }
    return m_appKey;
}
