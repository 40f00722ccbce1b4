/*
 * Shows the current track on the session bus as a media player and turns calls from the bus into
 * Qt signals. Two adaptors on one root object serve the bus; the player adaptor reads track,
 * status and position straight from MprisNowPlaying, so there is no second copy to keep in step.
 * The setters store a value first and announce it afterwards, and nothing is announced until
 * setTrack() has got the object and a bus name registered. Commands and seeks from the bus alter
 * no state here: they are only emitted, and the stored values change when a setter is called.
 */
#include "platform/now_playing.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDebug>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// org.mpris.MediaPlayer2: who we are; the desktop may neither raise nor quit us.
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    explicit MprisRootAdaptor(QObject *root) : QDBusAbstractAdaptor(root) { }
    bool CanQuit() const { return false; }
    bool CanRaise() const { return false; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Quorvane"); }
    QString DesktopEntry() const { return QStringLiteral("quorvane"); }
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise() { }
    void Quit() { }
};

// org.mpris.MediaPlayer2.Player: the track, where it stands, and the commands. The page plays
// one file on repeat: there is no next or previous one, and no address from another program
// is ever opened.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ No)
    Q_PROPERTY(bool CanGoPrevious READ No)
    Q_PROPERTY(bool CanPlay READ HasTrack)
    Q_PROPERTY(bool CanPause READ HasTrack)
    Q_PROPERTY(bool CanSeek READ HasTrack)
    Q_PROPERTY(bool CanControl READ Yes)
public:
    MprisPlayerAdaptor(MprisNowPlaying *owner, QObject *root) : QDBusAbstractAdaptor(root), m_owner(owner) { }
    QString PlaybackStatus() const { return m_owner->playbackStatus(); }
    // Read for MinimumRate and MaximumRate as well: with both limits at 1.0, a client sees that
    // the speed is fixed.
    double Rate() const { return 1.0; }
    QVariantMap Metadata() const { return m_owner->metadata(); }
    double Volume() const { return 1.0; }
    qlonglong Position() const { return m_owner->positionUs(); }
    bool No() const { return false; }
    bool Yes() const { return true; }
    // Backs CanPlay, CanPause and CanSeek, so all three follow whether the current track has an
    // identifier.
    bool HasTrack() const { return m_owner->hasTrack(); }

public Q_SLOTS:
    void Next() { }
    void Previous() { }
    void Pause() { m_owner->command(NowPlaying::Command::pause); }
    void PlayPause() { m_owner->command(NowPlaying::Command::playPause); }
    void Stop() { m_owner->command(NowPlaying::Command::stop); }
    void Play() { m_owner->command(NowPlaying::Command::play); }
    void Seek(qlonglong Offset) { m_owner->seekBy(Offset); }
    void SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
    {
        m_owner->setPositionOf(TrackId.path(), Position);
    }
    void OpenUri(const QString &) { }

private:
    // Not owned. The owner's destructor deletes the root object and this adaptor with it, so the
    // pointer does not outlive its target.
    MprisNowPlaying *m_owner;
};

} // namespace

template <> std::shared_ptr<NowPlaying> makeDefaultPlatform<NowPlaying>()
{
    return std::make_shared<MprisNowPlaying>();
}

MprisNowPlaying::MprisNowPlaying(QDBusConnection bus, QObject *parent) : NowPlaying(parent), m_bus(std::move(bus)) { }

MprisNowPlaying::~MprisNowPlaying()
{
    // The process's instance may go after the application object, and the bus with it.
    if (!m_service.isEmpty() && QCoreApplication::instance()) {
        m_bus.unregisterService(m_service);
        m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
    }
    // Takes both adaptors along as its children; it is null when no registration succeeded, which
    // delete accepts.
    delete m_root;
}

// Called for each track, but returns early once a name is held, so a failed attempt is tried again
// with the next track. m_service is filled in last and tells the rest of the class whether the
// player is visible on the bus; each failure path first undoes what was set up before it.
void MprisNowPlaying::registerOnBus()
{
    if (!m_service.isEmpty() || !m_bus.isConnected())
        return;
    m_root = new QObject;
    // Qt finds adaptors among the children of the registered object, so both are created with
    // m_root as parent, before registerObject().
    new MprisRootAdaptor(m_root);
    new MprisPlayerAdaptor(this, m_root);
    // The object goes up before the name, so a client that reacts to the name appearing already
    // finds the properties there.
    if (!m_bus.registerObject(QString::fromLatin1(kObjectPath), m_root, QDBusConnection::ExportAdaptors)) {
        qDebug() << "now playing: object not registered" << m_bus.lastError().name();
        delete m_root;
        m_root = nullptr;
        return;
    }
    // A second instance of the program takes a name of its own, as the interface asks.
    QString name = QString::fromLatin1(kServiceName);
    if (!m_bus.registerService(name)) {
        // With process id 1234 the name ends in ".quorvane.instance1234".
        name += QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
        if (!m_bus.registerService(name)) {
            qDebug() << "now playing: no bus name" << m_bus.lastError().name();
            m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
            delete m_root;
            m_root = nullptr;
            return;
        }
    }
    m_service = name;
}

void MprisNowPlaying::setTrack(const Track &track)
{
    m_track = track;
    // Both are reset before metadata() is built below; otherwise the new track would be announced
    // with the old one's length.
    m_position = 0;
    m_length = 0;
    registerOnBus();
    const QVariantMap changed{{QStringLiteral("Metadata"), metadata()},
                              {QStringLiteral("CanPlay"), true},
                              {QStringLiteral("CanPause"), true},
                              {QStringLiteral("CanSeek"), true}};
    propertiesChanged(changed);
}

void MprisNowPlaying::setStatus(Status status)
{
    if (status == m_status)
        return;
    // Kept even while there is no bus name: the signal is then dropped, but a client reading
    // PlaybackStatus later gets this value.
    m_status = status;
    propertiesChanged({{QStringLiteral("PlaybackStatus"), playbackStatus()}});
}

void MprisNowPlaying::setPosition(double seconds, bool jumped)
{
    m_position = std::max(0.0, seconds);
    // The desktop reads the position when it needs it; only a jump is told.
    if (!jumped || m_service.isEmpty())
        return;
    QDBusMessage seeked =
        QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), kPlayerInterface, QStringLiteral("Seeked"));
    // Seeked carries the new absolute position in microseconds, not the distance moved: 12.5
    // seconds is sent as 12500000.
    seeked << positionUs();
    m_bus.send(seeked);
}

void MprisNowPlaying::setLength(double seconds)
{
    if (seconds == m_length)
        return;
    m_length = std::max(0.0, seconds);
    // The length has no property of its own on the bus, so the whole Metadata map is sent again.
    propertiesChanged({{QStringLiteral("Metadata"), metadata()}});
}

QString MprisNowPlaying::playbackStatus() const
{
    switch (m_status) {
    case Status::playing:
        return QStringLiteral("Playing");
    case Status::paused:
        return QStringLiteral("Paused");
    case Status::stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QString MprisNowPlaying::trackPath() const
{
    // An object path takes letters, digits and '_' only: a negative identifier keeps its digits.
    QString id = m_track.id;
    // For example "-42" becomes "_42", and the path ends in "/t_42".
    for (QChar &c : id)
        if (!(c.isDigit() || (c.isLetter() && c.unicode() < 128) || c == QLatin1Char('_')))
            c = QLatin1Char('_');
    return QStringLiteral("/org/mpris/MediaPlayer2/quorvane/track/t") + id;
}

QVariantMap MprisNowPlaying::metadata() const
{
    if (m_track.id.isEmpty())
        return {{QStringLiteral("mpris:trackid"),
                 QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
    QVariantMap m{{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackPath()))},
                  {QStringLiteral("xesam:title"), m_track.title},
                  {QStringLiteral("xesam:album"), m_track.album}};
    // Left out while unknown, so clients are not told of a track of zero length. A length of 2.5
    // seconds is given as 2500000 microseconds.
    if (m_length > 0)
        m.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(m_length * 1e6)));
    return m;
}

void MprisNowPlaying::seekBy(qlonglong offsetUs)
{
    if (!hasTrack())
        return;
    // The offset is relative and may be negative. At 2 seconds, an offset of -5000000 gives -3,
    // which is raised to 0 below; at 178 of 180 seconds, an offset of 5000000 gives 183 and is
    // ignored.
    const double target = m_position + double(offsetUs) / 1e6;
    // Past the end a seek acts as "next", of which there is none.
    if (m_length > 0 && target > m_length)
        return;
    Q_EMIT seekRequested(std::max(0.0, target));
}

// Takes an absolute position, and a negative one is refused here, not raised to 0 as in seekBy().
// Comparing the path catches a client that still holds the previous track's identifier.
void MprisNowPlaying::setPositionOf(const QString &trackPath, qlonglong positionUs)
{
    // A request for another track, or outside this one, is stale: ignored.
    if (!hasTrack() || trackPath != this->trackPath() || positionUs < 0)
        return;
    const double target = double(positionUs) / 1e6;
    if (m_length > 0 && target > m_length)
        return;
    Q_EMIT seekRequested(target);
}

// QtDBus does not emit this signal for adaptor properties by itself, so each setter that changes
// one has to call this, or clients would keep showing old values.
void MprisNowPlaying::propertiesChanged(const QVariantMap &changed)
{
    if (m_service.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The last argument lists properties named without their new value; it stays empty because the
    // map carries the values themselves.
    signal << kPlayerInterface << changed << QStringList();
    m_bus.send(signal);
}

} // namespace qv

#include "now_playing.moc"
