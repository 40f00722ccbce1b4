// Mixed into view models that store the signed-in user (the account, family-disk and message
// view models): it brings its own user DAO, created with the view model.
//
//   class UserViewModel : public BaseViewModel, public UserRepository { ... };
//   ...
//   inserUser(user); // after the user holder has been set
//
// It holds no Qt object and needs nothing from the view-model base, so it mixes into any class.
#pragma once

#include "databases/dao/user_dao.h"

namespace qv {

class UserRepository
{
public:
    virtual ~UserRepository() = default;

    // Replaces the stored user row; returns the new row's id.
    qint64 inserUser(const User &user) { return m_userDao.insert(user); }

protected:
    UserDAOImpl m_userDao;
};

} // namespace qv
