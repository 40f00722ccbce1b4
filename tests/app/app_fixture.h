// A private home for each test (preferences, data, Downloads under a temporary folder) and the
// settings store over it with an in-memory secure store.
#pragma once

#include "await_task.h"

#include "databases/settings.h"
#include "platform/secure_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv::test {

// Counts what reaches the secure store.
class CountingSecureStore : public MemorySecureStore
{
public:
    // Counts at the call itself, since this is no coroutine: the count has gone up even before the
    // returned task is awaited.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        return MemorySecureStore::read(std::move(key));
    }
    QCoro::Task<bool> write(QString key, QString value) override
    {
        ++writes;
        return MemorySecureStore::write(std::move(key), std::move(value));
    }
    int reads = 0;
    int writes = 0;
};

// SetUp() only prepares the home and the store; the settings stay closed until a test calls
// openSettings() or awaits initSettings(), so it can lay out files first.
class AppHomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The old values are taken before the first qputenv() below. If the folder was not valid,
        // the list is empty and TearDown() changes no variable.
        for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            saved.emplace_back(var, qgetenv(var));
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
        store = std::make_shared<CountingSecureStore>();
    }
    void TearDown() override
    {
        // The settings close while the variables still point into the temporary home, which is
        // deleted later, with the fixture.
        Settings::shutdown();
        for (const auto &[var, value] : saved)
            qputenv(var, value);
    }
    QCoro::Task<void> initSettings()
    {
        return Settings::initAppData(home.path() + QStringLiteral("/prefs.json"), store);
    }
    void openSettings() { awaitTask(initSettings()); }

    QTemporaryDir home;
    std::shared_ptr<CountingSecureStore> store;
    std::vector<std::pair<const char *, QByteArray>> saved;
};

} // namespace qv::test
