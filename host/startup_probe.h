// Start-up measurement, on only when QV_STARTUP_PROBE is set (the start-up benchmarks set it):
// prints the wall-clock time of the first frame that shows the screen a user came for (the
// sign-in form, or the rail of the signed-in window: not a spinner or an empty frame), which of
// them it was, then, after the program has idled for 3 seconds, its resident memory and the
// number of shared libraries it has mapped, and ends the program.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

class StartupProbe : public QObject
{
public:
    // targets: object names of the widgets whose first paint counts (a paint of the widget or
    // of anything inside it).
    explicit StartupProbe(QStringList targets) : m_targets(std::move(targets)) { }

    static bool enabled() { return qEnvironmentVariableIsSet("QV_STARTUP_PROBE"); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen || event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const QWidget *shown = static_cast<QWidget *>(watched);
        while (shown && !m_targets.contains(shown->objectName()))
            shown = shown->parentWidget();
        if (!shown || !shown->isVisible())
            return false;
        m_seen = true;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::printf("first-frame-ns: %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::printf("first-frame-of: %s\n", qPrintable(shown->objectName()));
        std::fflush(stdout);
        QTimer::singleShot(3000, [] {
            QFile status(QStringLiteral("/proc/self/status"));
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray &line : status.readAll().split('\n'))
                    if (line.startsWith("VmRSS:"))
                        std::printf("rss-kb: %s\n", line.mid(6).trimmed().split(' ').value(0).constData());
            QFile maps(QStringLiteral("/proc/self/maps"));
            if (maps.open(QIODevice::ReadOnly)) {
                QSet<QByteArray> libraries;
                for (const QByteArray &line : maps.readAll().split('\n')) {
                    const int path = line.indexOf('/');
                    if (path >= 0 && (line.endsWith(".so") || line.indexOf(".so.", path) >= 0))
                        libraries.insert(line.mid(path));
                }
                std::printf("libraries: %lld\n", static_cast<long long>(libraries.size()));
            }
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        return false;
    }

private:
    QStringList m_targets;
    bool m_seen = false;
};
