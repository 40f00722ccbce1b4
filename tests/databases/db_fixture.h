// A database in a temporary folder, opened by the process-wide manager and closed afterwards.
#pragma once

#include "zo_database/database_manager.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace qv::test {

// Statements run on the SQLite C interface when the driver's library offers it, else on
// QSqlQuery; the DAO suites run on both.
enum class Backend { cInterface, qSqlQuery };

inline std::string backendName(Backend b)
{
    return b == Backend::cInterface ? "cInterface" : "qSqlQuery";
}

class DbTest : public ::testing::Test
{
protected:
    virtual Backend backend() const { return Backend::cInterface; }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        DatabaseManager::instance().setFolder(m_dir.path());
        DatabaseManager::instance().setTables(nullptr); // as in a fresh process
        DatabaseManager::instance().setUseCInterface(backend() == Backend::cInterface);
    }
    void TearDown() override
    {
        DatabaseManager::instance().close();
        DatabaseManager::instance().setTables(nullptr);
        DatabaseManager::instance().setUseCInterface(true);
    }

    QString path() const { return DatabaseManager::instance().filePath(); }

    // Runs SQL on the manager's connection; the first column of the first row, if any.
    static QVariant sql(const QString &text, std::initializer_list<QVariant> values = {})
    {
        QSqlDatabase db = DatabaseManager::instance().getDatabase();
        QSqlQuery q = runSql(db, text, values);
        return q.next() ? q.value(0) : QVariant();
    }

    // Builds a file by hand before the manager opens it.
    void makeFile(const QStringList &statements, int version)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
            db.setDatabaseName(path());
            ASSERT_TRUE(db.open());
            for (const QString &s : statements)
                runSql(db, s);
            runSql(db, QStringLiteral("PRAGMA user_version = %1").arg(version));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("maker"));
    }

    QTemporaryDir m_dir;
};

} // namespace qv::test
