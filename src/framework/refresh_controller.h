// The pull-to-refresh controller of one list screen. The screen reports the end of every
// refresh and load-more with a result; the list control shows it.
//
//   auto *refresh = context.useRefreshController();
//   list->setOnRefresh([=]() -> QCoro::Task<> { refresh->finishRefresh(co_await notifier.refresh(params)); });
#pragma once

#include <QObject>

namespace qv {

// The outcome of a refresh or load-more as the list shows it.
enum class RefreshResult { none, fail, success, noMore };

// Where a header or footer is: idle, being pulled, pulled past the trigger (armed), let go past
// the trigger (ready), running (processing), finished with a result (processed), done.
enum class IndicatorMode { inactive, drag, armed, ready, processing, processed, done };

class RefreshController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void finishRefresh(RefreshResult result = RefreshResult::success) { Q_EMIT refreshFinished(result); }
    void finishLoad(RefreshResult result = RefreshResult::success) { Q_EMIT loadFinished(result); }

    void refreshCompleted() { finishRefresh(RefreshResult::success); }
    void refreshFailed() { finishRefresh(RefreshResult::fail); }
    void refreshToIdle() { finishRefresh(RefreshResult::none); }
    void loadComplete() { finishLoad(RefreshResult::success); }
    void loadNoData() { finishLoad(RefreshResult::noMore); }
    void loadFailed() { finishLoad(RefreshResult::fail); }
    // Offers the pull-up load again after a "no more" result.
    void resetNoData() { Q_EMIT footerReset(); }
    // Starts a refresh as if the user had pulled.
    void requestRefresh() { Q_EMIT refreshRequested(); }

Q_SIGNALS:
    void refreshFinished(qv::RefreshResult result);
    void loadFinished(qv::RefreshResult result);
    void footerReset();
    void refreshRequested();
};

} // namespace qv
