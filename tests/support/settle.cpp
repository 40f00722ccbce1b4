/*
 * Runs the event loop until two passes in a row find no request in flight and no finite animation
 * running, or until the limit has passed.
 */
#include "settle.h"

#include "http/app_http.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTest>

namespace qv::test {

bool animationsSettled(const QObject *root)
{
    if (!root)
        return true;
    // A negative loop count means an animation without end, such as a spinner; waiting for it
    // could only time out.
    for (const QAbstractAnimation *a : root->findChildren<QAbstractAnimation *>())
        if (a->state() == QAbstractAnimation::Running && a->loopCount() >= 0)
            return false;
    return true;
}

bool settle(const AppHttp &client, const QObject *root, int limitMs)
{
    const auto quiet = [&] { return client.inFlight() == 0 && animationsSettled(root); };
    const QDeadlineTimer deadline(limitMs);
    int calm = 0;
    while (calm < 2) {
        QCoreApplication::processEvents();
        // processEvents() may leave deleteLater() objects alive, so their deletion is forced here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (quiet()) {
            ++calm;
            continue;
        }
        calm = 0;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace qv::test
