#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include <mutex>

// The log's limit on lines that repeat, in the message handler itself, so that no line escapes
// it: each line is keyed by where it is written (its call site, file and line; a line Qt writes
// without one by its category and opening) and by the Scope it is written in. At most
// kLinesPerSecond lines of a key are written in a second, as they are; the rest are counted, and
// once the second is over one line "<kind> ... (<n> similar lines left out)" says how many, the
// kind being the wording that second's lines of the key open with. Fatal lines are always
// written. A line left out charges no text budget (VLogText). Thread-safe; a count due when a
// line comes is written by that line's thread, one due when the second ends by the GUI thread.
class VLogLimiter : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLinesPerSecond = 20;
    // A scope floods in a second once its name has been opened more than kScopeOpensPerSecond
    // times in it (a page's command or query asked that often); the lines of all flooding scopes
    // together are held to kFloodLinesPerSecond, so many names flooded at once cost little more
    // than one, while a handful of requests is never held to it.
    static constexpr int kScopeOpensPerSecond = 5;
    static constexpr int kFloodLinesPerSecond = 100;
    // The most characters of a count line's kind.
    static constexpr int kMaxKindChars = 120;

    static VLogLimiter *getInstance();

    // Makes the limit Qt's message handler, in front of sink: sink writes the lines it lets
    // through and the counts.
    static void install(QtMessageHandler sink);

    // Names the lines its thread writes while it lives (the innermost one counts): a page's
    // command or query ("[CEFLOG] CEF Proto rtcGetAGC"), or the event a helper logs for many.
    // The name is part of their key, so one name's flood never leaves out another's lines at a
    // site they share.
    class Scope
    {
    public:
        explicit Scope(const QString &name);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        friend class VLogLimiter;
        QByteArray m_name;
        const Scope *m_outer;
        bool m_flooding;
    };

    // Forgets every key's second, and starts the texts' byte budget afresh (VLogText), without
    // writing the counts: tests start each case this way, whatever the one before logged.
    void reset();

private:
    struct Second
    {
        QElapsedTimer started;
        int written = 0;
        qint64 leftOut = 0;
        quint64 number = 0; // which second this is, of all keys: never reused
        // What the second's lines open with, and whether every one has a word end there.
        QString opening;
        bool wordEnd = true;
        QString site; // the kind when the lines share no wording
    };

    VLogLimiter();
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    // True when the line is to be written; *due is then a count to write before it.
    bool admitLine(const QMessageLogContext &context, const QString &message, QString *due);
    QByteArray keyLocked(const QMessageLogContext &context, const QString &wording);
    // Takes a line's wording into what the second's lines open with.
    static void openWith(Second &second, const QString &words);
    // The key's current second, begun afresh when the last one is over; *due is then the last
    // one's count line, if any, to be written once the lock is released.
    Second &secondLocked(const QByteArray &key, const QMessageLogContext &context, QString *due);
    void sweepLocked();
    static QString endSecond(Second &second);
    // Counts an opening of the scope name; true when the name floods this second.
    bool openScope(const QByteArray &name);
    // Takes a line of a flooding scope from the second's shared allowance.
    bool takeFloodLineLocked();
    static void writeCount(const QString &line);

    std::mutex m_mutex;
    QHash<QByteArray, Second> m_seconds;
    int m_sweepAt = 0;
    quint64 m_lastNumber = 0;
    struct Opened
    {
        QElapsedTimer started;
        int count = 0;
    };
    QHash<QByteArray, Opened> m_scopes;
    QElapsedTimer m_floodSecond;
    int m_floodLines = 0;
};
