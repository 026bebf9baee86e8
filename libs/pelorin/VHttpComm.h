#pragma once

#include <QByteArray>
#include <QObject>
#include <QThread>
#include <QUrl>

class VHttpWorker;

// Synchronous HTTP for the GUI thread. Requests run on a worker thread (VHttpWorker) that reads
// each reply within fixed bounds (VHttpReplyParser) and never blocks. The caller waits on a
// condition, so its event loop does not run meanwhile, and gives up after the time-out of
// configuration "HttpTimeoutMs" (default 5000 ms); the worker then drops the connection.
class VHttpComm : public QObject
{
    Q_OBJECT
public:
    static VHttpComm *getInstance();
    // True while the instance exists.
    static bool hasInit();

    // Replies above this many bytes (16 MiB), a compressed one counted after inflating (every
    // member of a gzip reply), are refused: the request fails, with an empty body. Image
    // downloads share the cap.
    static constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;

    // POSTs body to url (http or https) and returns the reply body. error is set on an HTTP error
    // status (the body is still returned); and, with an empty body, on a transport failure, a
    // reply whose head passes VHttpReplyParser's bounds, a malformed or cut one, a reply over
    // kMaxReplyBytes, a compressed reply that does not inflate, or the time-out.
    QByteArray postAndGetSync(const QUrl &url, const QByteArray &body, bool &error);

    static int timeoutMs();

    // Set when the program is ending (from a signal handler: async-signal-safe): a call then
    // fails at once with an empty body, one in progress within kEndingCheckMs, without a log line
    // of its own, so that the caller can stop and say why.
    static void setEnding(bool ending);
    static bool ending();
    static constexpr int kEndingCheckMs = 50;

    ~VHttpComm() override;

private:
    VHttpComm();

    QThread m_thread;
    VHttpWorker *m_worker = nullptr; // lives on m_thread until it ends
};
