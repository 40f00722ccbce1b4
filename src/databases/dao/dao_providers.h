// The app-wide holders of the shared DAOs; each creates its DAO at the first read and keeps it.
#pragma once

#include "databases/dao/cloud_file_dao.h"
#include "databases/dao/open_log_dao.h"
#include "databases/dao/user_dao.h"
#include "framework/state.h"

#include <memory>

namespace qv {

inline const Provider<std::shared_ptr<CloudFileDAO>> cloudFileDaoProvider{
    QStringLiteral("cloudFileDaoProvider"),
    [](Ref &) -> std::shared_ptr<CloudFileDAO> { return std::make_shared<CloudFileDAOImpl>(); }};

inline const Provider<std::shared_ptr<UserDAO>> userDaoProvider{
    QStringLiteral("userDaoProvider"),
    [](Ref &) -> std::shared_ptr<UserDAO> { return std::make_shared<UserDAOImpl>(); }};

inline const Provider<std::shared_ptr<OpenLogoDAO>> openLogDaoProvider{
    QStringLiteral("openLogDaoProvider"),
    [](Ref &) -> std::shared_ptr<OpenLogoDAO> { return std::make_shared<OpenLogoDAOImpl>(); }};

} // namespace qv
