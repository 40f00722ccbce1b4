#include "platform/preferences.h"

#include "base/work_pool.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

using nlohmann::json;

namespace {

// JSON has no NaN or infinities: those reals are written as {"real": "NaN" | "Infinity" | "-Infinity"}.
constexpr const char *kRealTag = "real";

json realToJson(double v)
{
    if (std::isfinite(v))
        return json(v);
    const char *text = std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity");
    return json{{kRealTag, text}};
}

// Preference values are at most an object holding a text ({"real": ...}); anything deeper is
// no file of ours and is refused before it costs memory.
constexpr int kMaxDepth = 4;

struct TooDeep {
};

std::string utf8(const QString &s)
{
    return s.toStdString();
}

void setAside(const QString &path, const QString &reason)
{
    const QString aside = path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmsszzz"));
    const bool moved = QFile::rename(path, aside);
    qDebug().noquote() << QStringLiteral("preferences: %1 is unreadable (%2); %3, defaults apply")
                              .arg(path, reason,
                                   moved ? QStringLiteral("set aside as ") + aside
                                         : QStringLiteral("it could not be set aside"));
}

} // namespace

// The writer thread's side: the newest snapshot to write and what the last write achieved.
struct Preferences::Writer {
    QString path;
    QMutex mutex;
    json pending;
    quint64 pendingGen = 0;
    quint64 doneGen = 0;
    bool doneOk = true;

    // Makes sure a snapshot at least as new as gen is on disk; runs on the writer thread only.
    bool writeUpTo(quint64 gen)
    {
        json snapshot;
        quint64 snapshotGen = 0;
        {
            QMutexLocker lock(&mutex);
            if (doneGen >= gen)
                return doneOk;
            snapshot = std::move(pending);
            pending = json();
            snapshotGen = pendingGen;
        }
        const bool ok = writeFile(snapshot);
        QMutexLocker lock(&mutex);
        doneGen = snapshotGen;
        doneOk = ok;
        return ok;
    }

    bool writeFile(const json &values) const
    {
        const std::string text = values.dump(2, ' ', false, json::error_handler_t::replace) + '\n';
        const QFileInfo info(path);
        if (!QDir().mkpath(info.absolutePath())) {
            qDebug().noquote() << QStringLiteral("preferences: cannot create folder") << info.absolutePath();
            return false;
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            qDebug().noquote() << QStringLiteral("preferences: cannot write") << path << file.errorString();
            return false;
        }
        // Account names and search history: for the owner only, set before the new file
        // replaces the old one so it is never readable by others.
        if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            qDebug().noquote() << QStringLiteral("preferences: cannot restrict") << path << file.errorString();
            file.cancelWriting();
            return false;
        }
        file.write(text.data(), static_cast<qint64>(text.size()));
        if (!file.commit()) {
            qDebug().noquote() << QStringLiteral("preferences: cannot save") << path << file.errorString();
            return false;
        }
        return true;
    }
};

// Writes waiting for the end of the current event-loop turn; they complete together.
struct Preferences::Batch {
    std::shared_ptr<QPromise<bool>> promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    bool changed = false; // a value was set to something new or removed
};

Preferences::Preferences(QString filePath) : Preferences(filePath, load(filePath)) { }

Preferences::Preferences(QString filePath, json loaded)
    : m_path(std::move(filePath)), m_values(std::move(loaded)), m_writer(std::make_shared<Writer>()),
      m_pool(std::make_unique<QThreadPool>()), m_loopContext(std::make_unique<QObject>())
{
    m_writer->path = m_path;
    // One writer thread: snapshots reach the disk in the order they were taken.
    m_pool->setMaxThreadCount(1);
}

Preferences::~Preferences()
{
    waitForWrites();
}

QString Preferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.json");
}

QFuture<json> Preferences::loadOnWorker(const QString &filePath)
{
    return onWorkPool([filePath] { return load(filePath); });
}

namespace {

struct Prefetched {
    QString path;
    QFuture<json> load;
};

std::optional<Prefetched> &prefetched()
{
    static std::optional<Prefetched> p;
    return p;
}

} // namespace

void Preferences::prefetch(const QString &filePath)
{
    prefetched() = Prefetched{filePath, loadOnWorker(filePath)};
}

QCoro::Task<std::unique_ptr<Preferences>> Preferences::open(QString filePath)
{
    QFuture<json> future;
    if (std::optional<Prefetched> &p = prefetched(); p && p->path == filePath) {
        // Started a moment ago and all but done: waited for here rather than from the loop,
        // where whatever was queued meanwhile (the window's first paint) would run first.
        future = std::exchange(p, std::nullopt)->load;
        future.waitForFinished();
    } else {
        future = loadOnWorker(filePath);
    }
    auto finished = qCoro(future); // named: no temporaries inside the co_await (GCC 12)
    json loaded = co_await finished.waitForFinished();
    co_return std::unique_ptr<Preferences>(new Preferences(filePath, std::move(loaded)));
}

json Preferences::load(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return json::object();
    if (file.size() > kMaxFileBytes) {
        setAside(path, QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes));
        return json::object();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("preferences: cannot read") << path << file.errorString()
                           << QStringLiteral("; defaults apply");
        return json::object();
    }
    // As much as the file holds: a read of the largest size allowed would set that much aside
    // first, whatever the file's size.
    const QByteArray data = file.read(std::min(file.size(), kMaxFileBytes));
    file.close();

    json parsed;
    try {
        parsed =
            json::parse(data.constData(), data.constData() + data.size(), [](int depth, json::parse_event_t, json &) {
                if (depth > kMaxDepth)
                    throw TooDeep{};
                return true;
            });
    } catch (const json::exception &e) {
        setAside(path, QString::fromUtf8(e.what()));
        return json::object();
    } catch (const TooDeep &) {
        setAside(path, QStringLiteral("nested too deeply"));
        return json::object();
    }
    if (!parsed.is_object()) {
        setAside(path, QStringLiteral("not a JSON object"));
        return json::object();
    }
    return parsed;
}

const json *Preferences::find(const QString &key) const
{
    const auto it = m_values.find(utf8(key));
    return it == m_values.end() ? nullptr : &*it;
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    const json *v = find(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return QString::fromStdString(v->get_ref<const std::string &>());
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    const json *v = find(key);
    if (!v)
        return std::nullopt;
    // The parser reads non-negative integers as unsigned.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    return std::nullopt;
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    const json *v = find(key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

std::optional<double> Preferences::getReal(const QString &key) const
{
    const json *v = find(key);
    if (!v)
        return std::nullopt;
    // Only reals count: an integer under the key was stored by a writer of another type.
    if (v->is_number_float())
        return v->get<double>();
    if (v->is_object() && v->size() == 1 && v->contains(kRealTag) && (*v)[kRealTag].is_string()) {
        const auto &text = (*v)[kRealTag].get_ref<const std::string &>();
        if (text == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (text == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (text == "-Infinity")
            return -std::numeric_limits<double>::infinity();
    }
    return std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    const json *v = find(key);
    if (!v || !v->is_array() || static_cast<qsizetype>(v->size()) > kMaxListLength)
        return std::nullopt;
    QStringList out;
    out.reserve(static_cast<qsizetype>(v->size()));
    for (const json &item : *v) {
        if (!item.is_string())
            return std::nullopt;
        out.append(QString::fromStdString(item.get_ref<const std::string &>()));
    }
    return out;
}

bool Preferences::contains(const QString &key) const
{
    return find(key) != nullptr;
}

QStringList Preferences::keys() const
{
    QStringList out;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        out.append(QString::fromStdString(it.key()));
    return out;
}

QCoro::Task<bool> Preferences::setString(const QString &key, const QString &value)
{
    return store(key, json(utf8(value)));
}

QCoro::Task<bool> Preferences::setInt(const QString &key, qint64 value)
{
    return store(key, json(static_cast<std::int64_t>(value)));
}

QCoro::Task<bool> Preferences::setBool(const QString &key, bool value)
{
    return store(key, json(value));
}

QCoro::Task<bool> Preferences::setReal(const QString &key, double value)
{
    return store(key, realToJson(value));
}

QCoro::Task<bool> Preferences::setStringList(const QString &key, const QStringList &value)
{
    json list = json::array();
    for (const QString &s : value)
        list.push_back(utf8(s));
    return store(key, std::move(list));
}

QCoro::Task<bool> Preferences::remove(const QString &key)
{
    m_values.erase(utf8(key));
    return persist();
}

QCoro::Task<bool> Preferences::store(const QString &key, json value)
{
    const std::string name = utf8(key);
    const auto kept = m_values.find(name);
    if (kept != m_values.end() && *kept == value)
        return persist(false);
    m_values[name] = std::move(value);
    return persist();
}

bool Preferences::onDisk() const
{
    QMutexLocker lock(&m_writer->mutex);
    return m_writer->doneGen == m_writer->pendingGen && m_writer->doneOk;
}

QCoro::Task<bool> Preferences::persist(bool changed)
{
    if (!m_batch) {
        m_batch = std::make_shared<Batch>();
        m_batch->promise->start();
        // One snapshot for all the writes of this turn of the event loop.
        QMetaObject::invokeMethod(
            m_loopContext.get(), [this] { submitBatch(); }, Qt::QueuedConnection);
    }
    m_batch->changed = m_batch->changed || changed;
    return [](QFuture<bool> f) -> QCoro::Task<bool> {
        auto finished = qCoro(f); // named: no temporaries inside the co_await (GCC 12)
        co_return co_await finished.waitForFinished();
    }(m_batch->future);
}

void Preferences::submitBatch()
{
    if (!m_batch)
        return;
    std::shared_ptr<Batch> batch = std::exchange(m_batch, nullptr);
    // Only values set to what they held: the file holds them already, unless a write is still
    // under way or the last one failed.
    if (!batch->changed && onDisk()) {
        batch->promise->addResult(true);
        batch->promise->finish();
        return;
    }
    // Taken on the owner's thread: the in-memory copy already holds every value of the batch.
    quint64 gen = 0;
    {
        QMutexLocker lock(&m_writer->mutex);
        gen = ++m_writer->pendingGen;
        m_writer->pending = m_values;
    }
    m_pool->start([writer = m_writer, gen, batch] {
        batch->promise->addResult(writer->writeUpTo(gen));
        batch->promise->finish();
    });
}

void Preferences::waitForWrites()
{
    submitBatch();
    m_pool->waitForDone();
}

} // namespace qv
