#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QUrl>
#include <QWaitCondition>

#include <functional>

class QTcpSocket;

// One call, shared by the caller and the worker thread: a synchronous caller waits on settled, an
// asynchronous one is told through onSettled.
struct VHttpCall
{
    QMutex mutex;
    QWaitCondition settled;
    bool done = false;
    bool abandoned = false;
    bool error = false;
    QByteArray body;
    QString errorText;
    QByteArray method = "POST";
    QUrl url;
    QByteArray payload;
    int timeoutMs = 0; // the worker's own deadline; 0 when the caller keeps it
    // Called on the worker thread once settled, with the body and why the call failed (empty if
    // it did not).
    std::function<void(const QByteArray &, const QString &)> onSettled;
};

// Lives on VHttpComm's thread and speaks HTTP/1.1 over one connection per call, reading the reply
// with VHttpReplyParser. It never blocks: each turn of its loop reads at most kReadChunk bytes of
// one reply, so a call given up on ends at once and the thread's loop can always quit.
class VHttpWorker : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kReadChunk = 16 * 1024;

    explicit VHttpWorker(QObject *parent = nullptr) : QObject(parent) {}

    // Starts the call; runs on the worker thread.
    void start(QSharedPointer<VHttpCall> call);
    // Stops a call the caller gave up on; runs on the worker thread.
    void abandon(QSharedPointer<VHttpCall> call);

private:
    // Closes the connection of a call that has ended or was given up on.
    void drop(QTcpSocket *socket);

    QHash<VHttpCall *, QPointer<QTcpSocket>> m_sockets;
    QByteArray m_buffer = QByteArray(int(kReadChunk), Qt::Uninitialized); // what each read fills
};
