#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class VReplyBody;

// An HTTP/1.x reply read from its connection's bytes as they arrive, within bounds that hold
// before anything is kept. Its head (the status line and header lines, interim 1xx heads and a
// chunked body's trailer lines included) is at most kMaxHeadBytes in at most kMaxHeadLines
// lines, a chunk-size line at most kMaxHeadBytes, and the body is held within its cap by
// VReplyBody. Of the headers only those that frame the body are kept, so the cost of a reply is
// linear in what it sent, however its lines repeat.
class VHttpReplyParser
{
public:
    static constexpr int kMaxHeadBytes = 64 * 1024;
    static constexpr int kMaxHeadLines = 100;

    explicit VHttpReplyParser(qint64 cap);
    ~VHttpReplyParser();
    VHttpReplyParser(const VHttpReplyParser &) = delete;
    VHttpReplyParser &operator=(const VHttpReplyParser &) = delete;

    // Takes the next bytes of the connection; anything after the reply's end is ignored.
    void take(const char *data, qint64 size);
    // The connection was closed: this ends a body that has no length of its own, and fails a
    // reply cut short.
    void close();

    // Whole or failed: nothing more is wanted.
    bool ended() const { return m_state == State::Done || failed(); }
    bool failed() const { return !m_failure.isEmpty(); }
    // Why it failed, as the log and the caller say it.
    QString failure() const { return m_failure; }
    // The final status code and its reason text, once the head has been read.
    int status() const { return m_status; }
    QByteArray reason() const { return m_reason; }
    // What the body held, inflated; empty while it has not ended, and once it failed.
    QByteArray body() const;

private:
    enum class State { StatusLine, Header, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };
    bool readsLines() const;
    void takeLine(QByteArray line);
    void takeHeader(const QByteArray &line);
    void startBody();
    void endBody();
    void fail(const QString &why);

    const qint64 m_cap;
    State m_state = State::StatusLine;
    QString m_failure;
    QByteArray m_line; // the line read so far
    qint64 m_headBytes = 0;
    int m_headLines = 0;
    int m_status = 0;
    QByteArray m_reason;
    qint64 m_length = -1; // announced by Content-Length
    bool m_chunked = false;
    QByteArray m_encoding;
    qint64 m_remaining = -1; // of the body or the chunk; -1 until the connection closes
    std::unique_ptr<VReplyBody> m_body;
};
