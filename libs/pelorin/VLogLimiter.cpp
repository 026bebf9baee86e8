#include "VLogLimiter.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include "VLogText.h"

#include <atomic>
#include <iterator>

namespace {

// Keys are places in the code, but a line written without one is keyed by what it opens with:
// past this many keys, such a line is keyed by its category alone.
const int kMaxKeys = 4096;
// Keys whose second is over and counted are forgotten once there are this many, then once there
// are twice as many as were kept.
const int kSweepFloor = 256;

thread_local const VLogLimiter::Scope *t_scope = nullptr;
// Set while a count line is written: it is no line to limit.
thread_local bool t_counting = false;

std::atomic<QtMessageHandler> g_sink{nullptr};

// A word of a line's wording: a tag ("[CEFLOG]"), or letters of any script, with '_', ':' or '-'.
bool isWord(const QStringRef &token)
{
    if (token.size() >= 2 && token.startsWith(QLatin1Char('[')) && token.endsWith(QLatin1Char(']')))
        return true;
    bool letter = false;
    for (const QChar c : token) {
        if (c.isLetter())
            letter = true;
        else if (c != QLatin1Char('_') && c != QLatin1Char(':') && c != QLatin1Char('-'))
            return false;
    }
    return letter;
}

// What a line says before its data: its words up to the first token that is not one (a number,
// a quoted text, a dotted name, "->") or up to one that ends with ':', at most kMaxKindChars.
QString wording(const QString &line)
{
    const QStringRef head = line.leftRef(VLogLimiter::kMaxKindChars + 1);
    int end = 0;
    for (int from = 0; from < head.size();) {
        int space = head.indexOf(QLatin1Char(' '), from);
        if (space < 0)
            space = head.size();
        if (space > VLogLimiter::kMaxKindChars)
            break;
        const QStringRef token = head.mid(from, space - from);
        if (!isWord(token))
            break;
        end = space;
        if (token.endsWith(QLatin1Char(':')))
            break;
        from = space + 1;
    }
    return line.left(end);
}

} // namespace

VLogLimiter *VLogLimiter::getInstance()
{
    // Never destroyed: every line passes it, those written while static objects go away too.
    static VLogLimiter *const instance = new VLogLimiter;
    return instance;
}

VLogLimiter::VLogLimiter() : QObject(nullptr)
{
    // Counts due when a second ends are written from the GUI thread's loop.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

void VLogLimiter::install(QtMessageHandler sink)
{
    g_sink.store(sink);
    getInstance();
    qInstallMessageHandler(&VLogLimiter::handler);
}

void VLogLimiter::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QtMessageHandler sink = g_sink.load();
    if (t_counting || type == QtFatalMsg) {
        sink(type, context, message);
        return;
    }
    QString due;
    const bool write = getInstance()->admitLine(context, message, &due);
    if (!due.isEmpty())
        sink(QtInfoMsg, QMessageLogContext(), due);
    VLogText::endLine(write);
    if (write)
        sink(type, context, message);
}

bool VLogLimiter::admitLine(const QMessageLogContext &context, const QString &message, QString *due)
{
    const QString words = wording(message);
    QByteArray key;
    quint64 number = 0;
    int ms = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        key = keyLocked(context, words);
        Second &second = secondLocked(key, context, due);
        openWith(second, words);
        if (second.written < kLinesPerSecond && (!t_scope || !t_scope->m_flooding || takeFloodLineLocked())) {
            ++second.written;
            return true;
        }
        if (second.leftOut++ != 0)
            return false;
        number = second.number;
        ms = int(qMax<qint64>(0, 1000 - second.started.elapsed()));
    }
    // The first line left out in this second: its count is due when the second ends, if no
    // line of the key comes before to write it.
    const auto start = [this, key, number, ms] {
        QTimer::singleShot(ms, this, [this, key, number] {
            QString line;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                const auto found = m_seconds.find(key);
                if (found != m_seconds.end() && found->number == number)
                    line = endSecond(*found);
            }
            writeCount(line);
        });
    };
    if (QThread::currentThread() == thread())
        start();
    else
        QMetaObject::invokeMethod(this, start, Qt::QueuedConnection);
    return false;
}

bool VLogLimiter::takeFloodLineLocked()
{
    if (!m_floodSecond.isValid() || m_floodSecond.elapsed() >= 1000) {
        m_floodSecond.start();
        m_floodLines = 0;
    }
    if (m_floodLines >= kFloodLinesPerSecond)
        return false;
    ++m_floodLines;
    return true;
}

bool VLogLimiter::openScope(const QByteArray &name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Opened &opened = m_scopes[name];
    if (!opened.started.isValid() || opened.started.elapsed() >= 1000) {
        opened.started.start();
        opened.count = 0;
        // Names are those of handlers and events, so few; the ones done with go all the same.
        if (m_scopes.size() > kSweepFloor) {
            for (auto it = m_scopes.begin(); it != m_scopes.end();)
                it = it->started.elapsed() >= 1000 ? m_scopes.erase(it) : std::next(it);
        }
    }
    return ++opened.count > kScopeOpensPerSecond;
}

void VLogLimiter::openWith(Second &second, const QString &words)
{
    if (second.written == 0 && second.leftOut == 0) {
        second.opening = words;
        second.wordEnd = true;
        return;
    }
    // The common opening; each wording ends at a word end, the earlier ones all go on as the
    // opening did.
    const int most = qMin(second.opening.size(), words.size());
    int n = 0;
    while (n < most && second.opening.at(n) == words.at(n))
        ++n;
    const bool ends = n == words.size() || words.at(n) == QLatin1Char(' ');
    if (n < second.opening.size())
        second.wordEnd = second.opening.at(n) == QLatin1Char(' ');
    second.wordEnd = second.wordEnd && ends;
    second.opening.truncate(n);
}

QByteArray VLogLimiter::keyLocked(const QMessageLogContext &context, const QString &wording)
{
    QByteArray key;
    if (context.file) {
        key = context.file;
        key += ':' + QByteArray::number(context.line);
    } else {
        key = '\x01' + QByteArray(context.category ? context.category : "default");
        const QByteArray opening = key + '\x01' + wording.toUtf8();
        if (m_seconds.size() >= kMaxKeys && !m_seconds.contains(opening))
            sweepLocked();
        if (m_seconds.size() < kMaxKeys || m_seconds.contains(opening))
            key = opening;
    }
    if (t_scope)
        key += '\0' + t_scope->m_name;
    return key;
}

VLogLimiter::Second &VLogLimiter::secondLocked(const QByteArray &key, const QMessageLogContext &context, QString *due)
{
    auto found = m_seconds.find(key);
    if (found == m_seconds.end()) {
        if (m_seconds.size() >= m_sweepAt)
            sweepLocked();
        found = m_seconds.insert(key, Second());
        found->site = context.file ? QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file).section(QLatin1Char('/'), -1)).arg(context.line)
                                   : QString::fromLatin1(context.category ? context.category : "default");
    }
    Second &second = *found;
    if (!second.started.isValid() || second.started.elapsed() >= 1000) {
        // A busy event loop may not have run the timer yet.
        *due = endSecond(second);
        second.started.start();
        second.written = 0;
        second.number = ++m_lastNumber;
    }
    return second;
}

void VLogLimiter::sweepLocked()
{
    for (auto it = m_seconds.begin(); it != m_seconds.end();) {
        if (it->leftOut == 0 && it->started.elapsed() >= 1000)
            it = m_seconds.erase(it);
        else
            ++it;
    }
    m_sweepAt = qMax(kSweepFloor, 2 * m_seconds.size());
}

QString VLogLimiter::endSecond(Second &second)
{
    if (second.leftOut == 0)
        return QString();
    QString kind = second.opening;
    if (!second.wordEnd && kind.lastIndexOf(QLatin1Char(' ')) > 0)
        kind.truncate(kind.lastIndexOf(QLatin1Char(' ')));
    if (kind.isEmpty())
        kind = second.site;
    const QString line = QStringLiteral("%1 ... (%2 similar lines left out)").arg(kind).arg(second.leftOut);
    second.leftOut = 0;
    return line;
}

void VLogLimiter::writeCount(const QString &line)
{
    if (line.isEmpty())
        return;
    t_counting = true;
    qInfo().noquote() << line;
    t_counting = false;
}

VLogLimiter::Scope::Scope(const QString &name)
    : m_name(name.toUtf8()), m_outer(t_scope), m_flooding(getInstance()->openScope(m_name))
{
    t_scope = this;
}

VLogLimiter::Scope::~Scope()
{
    t_scope = m_outer;
}

void VLogLimiter::reset()
{
    {
        // A count still due finds its second gone and writes nothing.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seconds.clear();
        m_sweepAt = 0;
        m_scopes.clear();
        m_floodSecond.invalidate();
    }
    VLogText::resetBudget();
}
