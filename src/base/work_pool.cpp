#include "base/work_pool.h"

#include <QCoreApplication>
#include <QThread>

namespace qv {

namespace {

Q_GLOBAL_STATIC(QThreadPool, pool)

} // namespace

QThreadPool &workPool()
{
    static const bool made = [] {
        pool->setObjectName(QStringLiteral("work pool"));
        pool->setMaxThreadCount(QThread::idealThreadCount());
        // As Qt does with its global pool: the application waits for the work under way as it
        // ends, before what that work may touch is gone.
        qAddPostRoutine([] {
            if (QThreadPool *p = pool())
                p->waitForDone();
        });
        return true;
    }();
    Q_UNUSED(made);
    return *pool;
}

} // namespace qv
