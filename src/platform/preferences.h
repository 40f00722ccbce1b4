// Typed key-value preferences kept as one JSON file.
//
// Reads come from an in-memory copy that every write updates at once; the file is rewritten in
// the background (one writer thread, atomic replace) and each write returns a completion that
// says whether its value reached the disk. The writes of one event-loop turn share one snapshot
// and one save. Values keep their kind: text, 64-bit integer,
// boolean, list of texts and real (non-finite reals included). A value of another kind than the
// one asked for reads as absent, so the caller's default applies. A damaged file is set aside
// and the store starts empty.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QObject;
class QThreadPool;

namespace qv {

class Preferences
{
public:
    // Loads filePath synchronously (a missing file is an empty store).
    explicit Preferences(QString filePath);
    // Waits for the writes still running.
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    // <AppConfigLocation>/preferences.json
    static QString defaultFilePath();
    // Loads filePath on a worker thread.
    static QCoro::Task<std::unique_ptr<Preferences>> open(QString filePath);
    // Starts loading filePath on a worker now; the next open() of that file takes this load
    // instead of starting its own and goes on without waiting for a turn of the loop.
    static void prefetch(const QString &filePath);

    QString filePath() const { return m_path; }

    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<double> getReal(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;

    // Each completes with true once the file holding the value has replaced the old one, false
    // when the write failed (the in-memory value stays). Setting the value a key already holds,
    // while the file holds every value, writes nothing: it completes with true on the loop's
    // next turn, as a write of the same turn would.
    QCoro::Task<bool> setString(const QString &key, const QString &value);
    QCoro::Task<bool> setInt(const QString &key, qint64 value);
    QCoro::Task<bool> setBool(const QString &key, bool value);
    QCoro::Task<bool> setReal(const QString &key, double value);
    QCoro::Task<bool> setStringList(const QString &key, const QStringList &value);
    QCoro::Task<bool> remove(const QString &key);

    // Blocks until every write started so far has finished; for the last moments of the process.
    void waitForWrites();

    // How many values of a stored list are read at most; longer lists read as absent.
    static constexpr qsizetype kMaxListLength = 100000;
    // A file larger than this is treated as damaged.
    static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;

    struct Writer;

private:
    static nlohmann::json load(const QString &path);
    static QFuture<nlohmann::json> loadOnWorker(const QString &path);
    Preferences(QString filePath, nlohmann::json loaded);

    struct Batch;
    const nlohmann::json *find(const QString &key) const;
    QCoro::Task<bool> store(const QString &key, nlohmann::json value);
    // changed: the call set a new value or removed one; without, only the batch's completion is
    // awaited, and the file is written only when it may lack a value.
    QCoro::Task<bool> persist(bool changed = true);
    void submitBatch();
    // No write is under way and the last one succeeded: the file holds the values of the last
    // batch handed over.
    bool onDisk() const;

    QString m_path;
    nlohmann::json m_values = nlohmann::json::object();
    std::shared_ptr<Writer> m_writer;
    std::unique_ptr<QThreadPool> m_pool;
    std::shared_ptr<Batch> m_batch; // writes not yet handed to the writer
    std::unique_ptr<QObject> m_loopContext; // queued hand-overs die with the store
};

} // namespace qv
