#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// A reply body collected within a cap, a piece at a time as it arrives. A compressed body
// (gzip, zlib or bare deflate) is inflated here: the cap counts inflated bytes, and a small body
// that would inflate to gigabytes is stopped one byte past the cap instead of being inflated
// whole first. Nothing past one byte over the cap is ever kept.
class VReplyBody
{
public:
    VReplyBody(qint64 cap, bool compressed);
    // Whether a reply of this Content-Encoding is inflated here.
    static bool isCompressed(const QByteArray &encoding);
    ~VReplyBody();
    VReplyBody(const VReplyBody &) = delete;
    VReplyBody &operator=(const VReplyBody &) = delete;

    bool compressed() const { return m_compressed; }
    // The length the reply announced; for a plain body, one over the cap fails at once.
    void announce(qint64 length);
    // Adds a piece of the body as it arrived.
    void take(const QByteArray &piece);
    // The transfer ended well: a compressed body must be complete by now.
    void end();

    bool tooLarge() const { return m_tooLarge; }
    bool damaged() const { return m_damaged; }
    bool failed() const { return m_tooLarge || m_damaged; }
    // Why it failed, as the log and the caller say it.
    QString failure() const;
    // What arrived, inflated; empty once it failed.
    QByteArray body() const { return failed() ? QByteArray() : m_body; }

private:
    enum class Format { Undecided, Gzip, Zlib, Raw };
    void inflateSome(const QByteArray &data);
    void refuseAsTooLarge();

    struct Stream;
    const qint64 m_cap;
    const bool m_compressed;
    QByteArray m_body;
    bool m_tooLarge = false;
    bool m_damaged = false;
    Format m_format = Format::Undecided;
    QByteArray m_head; // the first bytes, until they tell the format
    bool m_ended = false; // the compressed data (in gzip, its last member so far) is complete
    bool m_padded = false; // zero bytes followed the last gzip member
    std::unique_ptr<Stream> m_stream;
};
