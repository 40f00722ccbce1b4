#include "base/work_pool.h"

#include <QCoreApplication>
#include <QThread>

namespace qv {

namespace {

void waitForWork();

class WorkPool : public QThreadPool
{
public:
    WorkPool()
    {
        setObjectName(QStringLiteral("work pool"));
        setMaxThreadCount(QThread::idealThreadCount());
        // As Qt does with its global pool: the application waits for the work under way as it
        // ends, before what that work may touch is gone.
        qAddPostRoutine(waitForWork);
    }
};

Q_GLOBAL_STATIC(WorkPool, pool)

void waitForWork()
{
    if (QThreadPool *p = pool())
        p->waitForDone();
}

} // namespace

QThreadPool &workPool()
{
    return *pool;
}

} // namespace qv
