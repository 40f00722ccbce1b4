// The DAO of table user: at most one row, the signed-in user without credentials, so the home
// rail can show the user on the next start before the token log-in answers.
// Synchronous like every DAO (see zo_database/database_manager.h).
#pragma once

#include "data/user.h"
#include "zo_database/app_database.h"

#include <optional>

namespace qv {

class UserDAO : public Appdatabase
{
public:
    static constexpr const char *kTable = "user";

    // The first row, or none when the table is empty.
    virtual std::optional<User> findByUser() = 0;
    // Replaces every row with the user's row form (no credentials); returns the new row's id.
    virtual qint64 insert(const User &user) = 0;
    // Returns the number of rows deleted.
    virtual int deleteAll() = 0;
};

class UserDAOImpl final : public UserDAO, public AppdatabaseHelperMixin
{
public:
    std::optional<User> findByUser() override;
    qint64 insert(const User &user) override;
    int deleteAll() override;

protected:
    QString tableName() const override;
    Json defaultRow() const override;
};

} // namespace qv
