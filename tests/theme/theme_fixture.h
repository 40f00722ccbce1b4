// A preferences file of its own for each test, a theme store over it, and the debug lines
// printed meanwhile.
#pragma once

#include "await_task.h"

#include "platform/preferences.h"
#include "theme/services/theme_service_prefs.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace qv::test {

// Collects what qDebug prints while it lives.
class DebugLines
{
public:
    DebugLines()
    {
        s_lines = &lines;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            if (s_lines)
                s_lines->append(text);
        });
    }
    ~DebugLines()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    int count(const QString &line) const { return int(lines.count(line)); }
    QStringList lines;

private:
    static inline QStringList *s_lines = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// A store that also records the keys it is asked to write, in order.
class RecordingStore : public ThemeServicePrefs
{
public:
    using ThemeServicePrefs::ThemeServicePrefs;
    QStringList writes;

protected:
    void saveValue(const ThemeValueKind &kind, const QString &key, const ThemeValue &value) override
    {
        writes.append(key);
        ThemeServicePrefs::saveValue(kind, key, value);
    }
};

class ThemeStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
        store = makeStore();
    }
    std::shared_ptr<RecordingStore> makeStore()
    {
        Preferences *p = prefs.get();
        auto s = std::make_shared<RecordingStore>([p] { return p; });
        awaitTask(s->init());
        return s;
    }
    // Another preferences instance over the same file, as a new start would open it.
    void reopen()
    {
        prefs->waitForWrites();
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
        store = makeStore();
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::shared_ptr<RecordingStore> store;
};

} // namespace qv::test
