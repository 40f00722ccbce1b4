// The local tables: cloud_file_entity, user and open_log.
#pragma once

namespace qv {

class AppDatabase
{
public:
    // Has the database make, in one transaction each time it opens its file, the tables that
    // are missing, with their look-up indexes; opens nothing itself. The file is then opened by
    // its first use. Running it again changes nothing.
    static void tablesOnOpen();

    // tablesOnOpen(), then opens the file now, so the tables are there on return. Throws
    // DatabaseError.
    static void initSqlDatabase();
};

} // namespace qv
