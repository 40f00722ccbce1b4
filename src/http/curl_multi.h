// One libcurl multi handle driven from the Qt event loop: a QSocketNotifier per socket curl
// watches and one QTimer for curl's time-outs. Every transfer is awaited as a QCoro::Task;
// nothing blocks the loop. Connections are kept alive and reused between transfers.
#pragma once

#include <functional>

#include "framework/request_handle.h"
#include "http/http_types.h"
#include "http/trust_store.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QIODevice;
class QSocketNotifier;

namespace qv {

struct TransferSpec {
    QByteArray method; // "GET", "POST", ...
    QByteArray url;
    QList<HttpHeader> headers; // exactly these are added (plus Host/Content-Length)
    std::optional<QByteArray> body; // sent as is; none: no body
    int connectTimeoutMs = 15000;
    int idleTimeoutMs = 15000; // longest time without bytes going out or coming in
    // Longest time for the whole transfer, on the process clock (Platform<Clock>), over every
    // try when it goes again on a new connection; 0: none. Ends it as Timeout, however steadily
    // its bytes come.
    int deadlineMs = 0;
    // Most body bytes taken into the result; a longer body (announced or not) fails the transfer
    // as soon as it shows, without being held. 0: no limit. Not for a sink.
    qint64 maxBodyBytes = 0;
    std::shared_ptr<const class ExtraCa> extraCa; // trusted besides the system's CAs
    // When set, the body goes here as it arrives instead of into the result (large downloads);
    // a failed write ends the transfer as Failed.
    QIODevice *sink = nullptr;
    // Bytes received so far and in total (0 while unknown), on the loop, whenever they change.
    std::function<void(qint64 received, qint64 total)> progress;
};

struct TransferResult {
    // Cancelled: by cancelAll(); CallerCancelled: by the token the transfer was started with.
    enum Outcome { Done, Timeout, Cancelled, CallerCancelled, Failed };
    Outcome outcome = Failed;
    int curlCode = 0;
    QString error; // for every outcome but Done
    int status = 0;
    QList<HttpHeader> headers; // names lower-cased
    QByteArray body;
};

// CA certificates read once from a PEM file, trusted by its transfers' TLS connections next to
// the system's.
class ExtraCa
{
public:
    ~ExtraCa();
    // nullptr (and a warning) when the file cannot be read or holds no certificate.
    static std::shared_ptr<const ExtraCa> fromFile(const QString &path);
    void addTo(void *x509Store) const;
    int count() const { return int(m_certs.size()); }

private:
    friend std::shared_ptr<x509_store_st> trust_store::forConnection(const ExtraCa *);
    ExtraCa() = default;
    std::vector<void *> m_certs; // X509*
    // The shared store with these certificates added, and the one it was made from (trust_store).
    mutable std::mutex m_storeLock;
    mutable std::shared_ptr<x509_store_st> m_storeBase;
    mutable std::shared_ptr<x509_store_st> m_store;
};

class CurlMulti : public QObject
{
    Q_OBJECT
public:
    explicit CurlMulti(QObject *parent = nullptr);
    ~CurlMulti() override;

    // A cancel of the token aborts this transfer alone (outcome CallerCancelled); a token
    // already cancelled sends nothing.
    QCoro::Task<TransferResult> perform(TransferSpec spec, CancelToken cancel = {});

    // Ends every transfer in flight with the Cancelled outcome, those still waiting for libcurl
    // to open included.
    void cancelAll();
    // Lets go of every transfer in flight without ever resuming its caller (as when the client
    // goes away): for the end of a run, when the callers' state is about to be destroyed.
    void abandonAll();
    // How many times cancelAll() ran: a caller that awaits something before perform() compares
    // it across the wait to learn that its request was cancelled meanwhile.
    quint64 cancelAllCount() const { return m_cancelAlls; }
    int activeCount() const { return int(m_active.size()); }

    struct Transfer;

    // Most body bytes all transfers take in one turn of the loop; a transfer that finds it spent
    // waits (paused in curl) for the next turn, so a large reply arriving at once never holds
    // the loop for longer than this many bytes take to decrypt and store (and the loop rests a
    // moment before it goes on).
    static constexpr qint64 kTurnBudget = 256 * 1024;
    // Most bytes reserved up front for a body from its announced length.
    static constexpr qint64 kMostReserved = 64 * 1024 * 1024;
    // For curl's body callback: takes n body bytes off this turn's budget; false when it was
    // already spent (the transfer pauses and is resumed on the next turn).
    bool spendTurn(Transfer *t, qint64 n);

private:
    static int socketCallback(void *easy, int fd, int what, void *userp, void *socketp);
    static int timerCallback(void *multi, long timeoutMs, void *userp);
    static int openSocket(void *userp, int purpose, void *address);
    static int closeSocket(void *userp, int fd);
    void updateSocket(int fd, int what);
    void onSocketActivity(int fd, int curlEvent);
    void onCurlTimer();
    // curl_multi_socket_action, with a note that curl is at work meanwhile.
    void socketAction(int fd, int events);
    // Puts a prepared transfer into the multi handle and runs curl for it when curl asks to.
    enum StartOutcome { NotStarted, Started, EndedAtOnce };
    StartOutcome start(Transfer *t, const CancelToken &cancel);
    // It failed sending on a kept-alive connection before any answer came: the server had
    // closed that connection, and the request may go again on a new one.
    static bool cutOffOnReuse(Transfer *t);
    void collectFinished(bool queued = false);
    void finish(const std::vector<std::pair<Transfer *, TransferResult::Outcome>> &done, bool queued);
    void watchdog();
    void nextTurn();
    void resumePaused();
    bool ensureMulti();
    void *takeHandle(); // CURL*
    void recycle(void *easy);
    static constexpr std::size_t kIdleHandles = 8;

    struct SocketWatch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
        int wanted = 0; // CURL_POLL_IN / CURL_POLL_OUT, as curl last asked
        bool connection = false; // opened by openSocket(), not closed yet
    };

    void *m_multi = nullptr; // CURLM
    QTimer m_timer;
    bool m_timeoutNow = false; // curl last asked for its time-out at once
    bool m_adding = false; // in curl_multi_add_handle(), from perform()
    int m_inCurl = 0; // calls into curl under way: curl takes no call from its own callbacks
    QTimer m_watchdog; // idle time-outs of every transfer
    std::unordered_map<int, SocketWatch> m_sockets;
    std::vector<void *> m_idleHandles; // CURL*, reset, ready for the next transfer
    std::unordered_set<Transfer *> m_active;
    qint64 m_turnLeft = kTurnBudget;
    bool m_turnEndPosted = false;
    QTimer m_resume; // resumes paused bodies
    std::vector<Transfer *> m_paused; // waiting for the next turn, in the order they came
    quint64 m_cancelAlls = 0;
};

} // namespace qv
