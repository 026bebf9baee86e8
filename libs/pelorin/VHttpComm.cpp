/*
 * Runs HTTP requests on one worker thread that owns a VHttpWorker. Each request is a shared
 * VHttpCall handed to the worker by a queued call. A synchronous caller blocks on the call's mutex
 * and condition until the worker marks it done, the deadline passes or the ending flag is set. An
 * asynchronous caller gets a promise that the call's onSettled callback settles. The process-wide
 * ending flag is an atomic so that a signal handler may set it.
 */
#include "VHttpComm.h"

#include "QuadrelConfig.h"
#include "VLogText.h"
#include "VHttpWorker.h"
#include "vErrorInfo.h"

#include <QAtomicPointer>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QtDebug>

#include <algorithm>
#include <atomic>

static QAtomicPointer<VHttpComm> s_instance;
static std::atomic<bool> s_ending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// Created on first use and published with release order, so hasInit and later loads see a fully
// built instance.
VHttpComm *VHttpComm::getInstance()
{
    VHttpComm *instance = s_instance.loadAcquire();
    if (!instance) {
        instance = new VHttpComm;
        s_instance.storeRelease(instance);
    }
    return instance;
}

bool VHttpComm::hasInit()
{
    return s_instance.loadAcquire() != nullptr;
}

VHttpComm::VHttpComm()
{
    m_thread.setObjectName(QStringLiteral("VHttpComm"));
    m_worker = new VHttpWorker;
    m_worker->moveToThread(&m_thread);
    // The worker is deleted on its own thread once the loop finishes, after the destructor's quit.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

VHttpComm::~VHttpComm()
{
    // Cleared only if the pointer still names this instance.
    s_instance.testAndSetOrdered(this, nullptr);
    // Bounded: the worker never blocks, so its loop ends after at most one piece of a reply, and
    // its connections close with it.
    m_thread.quit();
    m_thread.wait();
}

int VHttpComm::timeoutMs()
{
    bool ok = false;
    const int value = QuadrelConfig::getInstance()->getConfig(QStringLiteral("HttpTimeoutMs")).toInt(&ok);
    // Anything that is not a positive integer falls back to 5000, e.g. "abc", "0" or "-1".
    return ok && value > 0 ? value : 5000;
}

void VHttpComm::setEnding(bool ending)
{
    s_ending.store(ending);
}

bool VHttpComm::ending()
{
    return s_ending.load();
}

QtPromise::QPromise<QByteArray> VHttpComm::get(const QUrl &url, int timeoutMs)
{
    auto call = QSharedPointer<VHttpCall>::create();
    call->method = "GET";
    call->url = url;
    call->timeoutMs = timeoutMs;
    // The executor runs inside the promise constructor, before get returns, so capturing by
    // reference is sound here. An empty failure text means success; any other text rejects with
    // code -1.
    return QtPromise::QPromise<QByteArray>([&](const QtPromise::QPromiseResolve<QByteArray> &resolve,
                                               const QtPromise::QPromiseReject<QByteArray> &reject) {
        call->onSettled = [resolve, reject](const QByteArray &body, const QString &failure) {
            if (failure.isEmpty())
                resolve(body);
            else
                reject(vErrorInfo(failure, -1));
        };
        VHttpWorker *worker = m_worker;
        QMetaObject::invokeMethod(worker, [worker, call]() { worker->start(call); }, Qt::QueuedConnection);
    });
}

QByteArray VHttpComm::postAndGetSync(const QUrl &url, const QByteArray &body, bool &error)
{
    // Set first so every early return reports failure.
    error = true;
    // Waiting on the worker's own thread would block the loop that has to do the work, so the
    // reply could never come.
    if (QThread::currentThread() == &m_thread) {
        qWarning() << "[HTTP] postAndGetSync called on its own worker thread";
        return {};
    }
    if (!url.isValid() || url.scheme().isEmpty()) {
        qWarning() << "[HTTP] invalid URL" << url.toString();
        return {};
    }
    if (ending())
        return {};

    auto call = QSharedPointer<VHttpCall>::create();
    call->url = url;
    call->payload = body;
    const int timeout = timeoutMs();
    VHttpWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, call]() { worker->start(call); }, Qt::QueuedConnection);

    QDeadlineTimer deadline(timeout);
    QMutexLocker locker(&call->mutex);
    // In slices: a signal handler can set the flag but not wake the condition.
    while (!call->done && !ending() && !deadline.hasExpired())
        call->settled.wait(&call->mutex, std::min(deadline, QDeadlineTimer(kEndingCheckMs)));
    QByteArray reply;
    if (!call->done) {
        // Marked under the mutex, then the worker is asked to drop the call; the reply stays empty
        // and error stays true.
        call->abandoned = true;
        locker.unlock();
        QMetaObject::invokeMethod(worker, [worker, call]() { worker->abandon(call); }, Qt::QueuedConnection);
        if (!ending())
            qWarning() << "[HTTP] no answer within" << timeout << "ms from" << url.toString();
    } else {
        // Copied while the mutex is held, since the worker writes these fields under it.
        error = call->error;
        reply = call->body;
        locker.unlock();
        if (error)
            qWarning() << "[HTTP]" << url.toString() << "failed:" << VLogText::cut(call->errorText);
    }
    return reply;
}
