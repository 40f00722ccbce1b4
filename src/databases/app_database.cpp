/*
 * Registers the callback that creates the three local tables and, on request, opens the database
 * at once.
 */
#include "databases/app_database.h"

#include "databases/dao/cloud_file_dao.h"
#include "databases/dao/open_log_dao.h"
#include "databases/dao/user_dao.h"
#include "zo_database/database_manager.h"

namespace qv {

void AppDatabase::tablesOnOpen()
{
    DatabaseManager::instance().setTables([] {
        CloudFileDAOImpl().createTable();
        UserDAOImpl().createTable();
        OpenLogoDAOImpl().createTable();
    });
}

void AppDatabase::initSqlDatabase()
{
    // Has to come before getDatabase(), since the registered callback runs when the file opens.
    tablesOnOpen();
    DatabaseManager::instance().getDatabase();
}

} // namespace qv
