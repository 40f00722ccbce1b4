// A database in a temporary folder, opened by the process-wide manager and closed afterwards.
#pragma once

#include "zo_database/database_manager.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace qv::test {

class DbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        DatabaseManager::instance().setFolder(m_dir.path());
    }
    void TearDown() override { DatabaseManager::instance().close(); }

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
