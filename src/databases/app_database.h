// The start-up step that creates the local tables that are missing.
#pragma once

namespace qv {

class AppDatabase
{
public:
    // Creates, in one transaction, the tables cloud_file_entity, user and open_log where they
    // are missing, with their look-up indexes. Running it again changes nothing. Throws
    // DatabaseError; start-up stops on it.
    static void initSqlDatabase();
};

} // namespace qv
