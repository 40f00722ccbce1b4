// Start-up measurement, on only when QV_STARTUP_PROBE is set (the start-up benchmark sets it):
// prints the wall-clock time of the first frame that shows the window's content, then, after
// the program has idled for 3 seconds, its resident memory, and ends the program.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <functional>

class StartupProbe : public QObject
{
public:
    // content: the widget whose first paint counts (asked at every paint; null: not there yet).
    explicit StartupProbe(std::function<QWidget *()> content)
        : m_content(std::move(content))
    {
    }

    static bool enabled() { return qEnvironmentVariableIsSet("QV_STARTUP_PROBE"); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen || event->type() != QEvent::Paint)
            return false;
        QWidget *content = m_content();
        auto *w = qobject_cast<QWidget *>(watched);
        if (!content || !w || (w != content && !content->isAncestorOf(w)))
            return false;
        m_seen = true;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::printf("first-frame-ns: %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        QTimer::singleShot(3000, [] {
            QFile status(QStringLiteral("/proc/self/status"));
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray &line : status.readAll().split('\n'))
                    if (line.startsWith("VmRSS:"))
                        std::printf("rss-kb: %s\n", line.mid(6).trimmed().split(' ').value(0).constData());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        return false;
    }

private:
    std::function<QWidget *()> m_content;
    bool m_seen = false;
};
