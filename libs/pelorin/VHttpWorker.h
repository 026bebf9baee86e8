#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QUrl>
#include <QWaitCondition>

class QTcpSocket;

// One synchronous call, shared by the waiting caller and the worker thread.
struct VHttpCall
{
    QMutex mutex;
    QWaitCondition settled;
    bool done = false;
    bool abandoned = false;
    bool error = false;
    QByteArray body;
    QString errorText;
    QUrl url;
    QByteArray payload;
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
