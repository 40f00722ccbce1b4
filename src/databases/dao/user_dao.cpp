/*
 * Keeps the single stored user in table user. Inserting empties the table and writes a copy
 * without the two tokens, all in one transaction, and findByUser() reads that row back. A user
 * read from here therefore has empty tokens, and a caller that needs them must get them elsewhere.
 */
#include "databases/dao/user_dao.h"

#include "zo_database/row.h"

namespace qv {

namespace {

const QString &table()
{
    static const QString t = QString::fromLatin1(UserDAO::kTable);
    return t;
}

} // namespace

QString UserDAOImpl::tableName() const
{
    return table();
}

Json UserDAOImpl::defaultRow() const
{
    return User().toJson(); // texts empty, numbers 0
}

// insert() leaves one row, so the order and LIMIT 1 matter only if the table holds more; then the
// lowest id is taken.
std::optional<User> UserDAOImpl::findByUser()
{
    static const QString sql = QStringLiteral("SELECT * FROM user ORDER BY id LIMIT 1");
    return db::firstRow<User>(DatabaseManager::instance().statement(sql).exec());
}

qint64 UserDAOImpl::insert(const User &user)
{
    static const QString sql = db::insertSql<User>(table());
    // One transaction: a failed insert keeps the previous row rather than leaving none.
    DatabaseManager::Transaction tx;
    // Must stay inside the transaction, after tx and before the insert.
    deleteAll();
    // The tokens are cleared in a copy, so the caller's user keeps its own and only the stored row
    // lacks them.
    const User row = user.copyWith([](User &u) {
        u.token.clear();
        u.downloadToken.clear();
    });
    Statement &st = DatabaseManager::instance().statement(sql);
    db::bindRecord(st, row);
    st.exec("insert user");
    const qint64 id = st.lastInsertId();
    tx.commit();
    return id;
}

// Also the first step of insert(), where the count is ignored. An empty table gives 0.
int UserDAOImpl::deleteAll()
{
    static const QString sql = QStringLiteral("DELETE FROM user");
    return DatabaseManager::instance().statement(sql).exec().rowsAffected();
}

} // namespace qv
