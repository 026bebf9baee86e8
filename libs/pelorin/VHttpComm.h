#pragma once

#include <QByteArray>
#include <QObject>
#include <QThread>
#include <QUrl>
#include <QtPromise>

class VHttpWorker;

// HTTP off the caller's thread. Requests run on a worker thread (VHttpWorker) that reads each
// reply within fixed bounds (VHttpReplyParser) and never blocks. A synchronous caller waits on a
// condition, so its event loop does not run meanwhile, and gives up after the time-out of
// configuration "HttpTimeoutMs" (default 5000 ms); the worker then drops the connection. An
// asynchronous call is given a promise.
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

    // GETs url (http or https) within the bounds of postAndGetSync and within timeoutMs in all.
    // The promise is fulfilled with the body, or rejected with a vErrorInfo (code -1) whose text
    // says why; its continuations run on the thread that attached them.
    QtPromise::QPromise<QByteArray> get(const QUrl &url, int timeoutMs);

    // Set when the program is ending (from a signal handler: async-signal-safe): a synchronous call
    // then fails at once with an empty body, one in progress within kEndingCheckMs, without a log
    // line of its own, so that the caller can stop and say why.
    static void setEnding(bool ending);
    static bool ending();
    static constexpr int kEndingCheckMs = 50;

    ~VHttpComm() override;

private:
    VHttpComm();

    QThread m_thread;
    VHttpWorker *m_worker = nullptr; // lives on m_thread until it ends
};
