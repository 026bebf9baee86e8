/*
 * Parses an HTTP/1.x reply from byte pieces of any size passed to take, so a reply can be read as
 * it arrives. A state machine goes from the status line through the headers to a plain, chunked or
 * read-until-close body and on to Done. Line states gather bytes in m_line, bounded as they
 * arrive; body bytes go straight to VReplyBody, which applies the size cap and inflation. A
 * failure keeps its first reason and frees the buffers, and ended stops take; close settles a
 * reply whose connection has ended.
 */
#include "VHttpReplyParser.h"

#include "VReplyReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Empty text fails, so an empty status code, length or chunk size is rejected.
bool allOf(const QByteArray &text, int (*test)(int))
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [test](char c) { return test(uchar(c)) != 0; });
}

QString malformed()
{
    return QStringLiteral("malformed reply");
}

} // namespace

VHttpReplyParser::VHttpReplyParser(qint64 cap) : m_cap(cap) {}

VHttpReplyParser::~VHttpReplyParser() = default;

QByteArray VHttpReplyParser::body() const
{
    // Empty unless the reply ended without failing.
    return m_state == State::Done && !failed() ? m_body->body() : QByteArray();
}

bool VHttpReplyParser::readsLines() const
{
    return m_state != State::Body && m_state != State::ChunkData;
}

void VHttpReplyParser::fail(const QString &why)
{
    // The first reason is kept, since later failures follow from it.
    if (!failed())
        m_failure = why;
    m_line.clear();
    m_body.reset();
}

void VHttpReplyParser::take(const char *data, qint64 size)
{
    const char *const end = data + size;
    while (data < end && !ended()) {
        if (!readsLines()) {
            // A negative m_remaining means the body runs until close. Example: 10 bytes remain and
            // 25 arrive, so 10 go to the body, the state moves on, and the other 15 pass through
            // the line branch on the next turn.
            const qint64 n = m_remaining < 0 ? end - data : qMin<qint64>(end - data, m_remaining);
            m_body->take(QByteArray::fromRawData(data, int(n)));
            data += n;
            if (m_body->failed()) {
                fail(m_body->failure());
            } else if (m_remaining > 0 && (m_remaining -= n) == 0) {
                if (m_state == State::ChunkData)
                    m_state = State::ChunkEnd;
                else
                    endBody();
            }
            continue;
        }
        // Bounded as it arrives, before it is kept: a line that never ends costs no more.
        const char *newline = static_cast<const char *>(std::memchr(data, '\n', size_t(end - data)));
        const qint64 n = (newline ? newline + 1 : end) - data;
        // Status, header and trailer lines share one running total; a chunk-size or chunk-end line
        // is bounded on its own.
        const bool head = m_state != State::ChunkSize && m_state != State::ChunkEnd;
        if (!head && m_line.size() + n > kMaxHeadBytes)
            return fail(malformed());
        if (head && (m_headBytes += n) > kMaxHeadBytes)
            return fail(QStringLiteral("reply header larger than %1 bytes").arg(kMaxHeadBytes));
        m_line.append(data, int(n));
        data += n;
        if (!newline)
            continue;
        if (head && ++m_headLines > kMaxHeadLines)
            return fail(QStringLiteral("reply header of more than %1 lines").arg(kMaxHeadLines));
        QByteArray line;
        line.swap(m_line);
        // Both CRLF and a bare LF end a line.
        line.chop(line.endsWith("\r\n") ? 2 : 1);
        takeLine(line);
    }
}

void VHttpReplyParser::takeLine(QByteArray line)
{
    switch (m_state) {
    case State::StatusLine: {
        if (line.isEmpty())
            return; // blank lines before a status line are passed over
        // "HTTP/1.1 200 OK"
        const QByteArray code = line.mid(9, 3);
        if (!line.startsWith("HTTP/1.") || line.size() < 12 || line.at(8) != ' ' || !allOf(code, isdigit)
            || code.at(0) == '0' || (line.size() > 12 && line.at(12) != ' '))
            return fail(malformed());
        m_status = code.toInt();
        m_reason = line.mid(13);
        m_state = State::Header;
        return;
    }
    case State::Header:
        if (line.isEmpty())
            return startBody();
        return takeHeader(line);
    case State::ChunkSize: {
        const int extension = line.indexOf(';');
        const QByteArray hex = (extension < 0 ? line : line.left(extension)).trimmed();
        // At most 15 hex digits keeps the size below 2^60, well inside qint64.
        bool ok = hex.size() <= 15 && allOf(hex, isxdigit);
        const qint64 size = ok ? hex.toLongLong(&ok, 16) : 0;
        if (!ok)
            return fail(malformed());
        m_remaining = size;
        m_state = size == 0 ? State::Trailer : State::ChunkData;
        return;
    }
    case State::ChunkEnd:
        if (!line.isEmpty())
            return fail(malformed());
        m_state = State::ChunkSize;
        return;
    case State::Trailer:
        if (line.isEmpty())
            endBody();
        return;
    case State::Body:
    case State::ChunkData:
    case State::Done:
        return;
    }
}

void VHttpReplyParser::takeHeader(const QByteArray &line)
{
    // Only what frames the body is read; every other line is counted and dropped.
    const int colon = line.indexOf(':');
    if (colon <= 0)
        return;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        // At most 18 digits stays below 10^18, inside qint64. A repeated Content-Length is
        // accepted only when its value matches the first one.
        bool ok = value.size() <= 18 && allOf(value, isdigit);
        const qint64 length = ok ? value.toLongLong(&ok) : -1;
        if (!ok || (m_length >= 0 && length != m_length))
            return fail(malformed());
        m_length = length;
    } else if (name == "transfer-encoding") {
        // Any coding other than "chunked" alone, in any letter case, fails the reply.
        if (value.toLower() != "chunked")
            return fail(malformed());
        m_chunked = true;
    } else if (name == "content-encoding") {
        m_encoding = value;
    }
}

void VHttpReplyParser::startBody()
{
    // m_headBytes and m_headLines are not reset, so the header limits cover the interim head and
    // the final head together.
    if (m_status < 200) {
        // An interim reply: the final one follows, its head counted with this one's. A switch of
        // protocol was never asked for.
        if (m_status == 101)
            return fail(malformed());
        m_state = State::StatusLine;
        m_length = -1;
        m_chunked = false;
        m_encoding.clear();
        return;
    }
    m_body = std::make_unique<VReplyBody>(m_cap, VReplyBody::isCompressed(m_encoding));
    // These statuses end the reply with no body, whatever the headers say.
    if (m_status == 204 || m_status == 304)
        return endBody();
    if (m_chunked) {
        m_state = State::ChunkSize;
        return;
    }
    m_state = State::Body;
    // Without a length and without chunking, m_remaining stays -1 and the body lasts until close.
    m_remaining = m_length;
    if (m_length < 0)
        return;
    // A declared length is passed on before any byte of the body, so VReplyBody can fail the reply
    // at once; a zero length ends the reply here.
    m_body->announce(m_length);
    if (m_body->failed())
        fail(m_body->failure());
    else if (m_length == 0)
        endBody();
}

void VHttpReplyParser::endBody()
{
    m_body->end();
    if (m_body->failed())
        fail(m_body->failure());
    else
        m_state = State::Done;
}

void VHttpReplyParser::close()
{
    if (ended())
        return;
    // Only a body read until close ends cleanly here; in any other state the connection cut the
    // reply short.
    if (m_state == State::Body && m_remaining < 0)
        endBody();
    else
        fail(QStringLiteral("connection closed before the reply ended"));
}
