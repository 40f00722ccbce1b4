// The SQLite C functions of the library that the QSQLITE driver runs on. The per-second transfer
// polling reads thousands of rows; through QSqlQuery a look-up by key costs ~25 µs (the driver
// rebuilds its column descriptions at every run), on the C interface of the same connection ~5 µs.
// The functions are taken from the copy of SQLite that the driver has already loaded, so the
// connection's handle is never given to a second copy; without one the callers stay on
// QSqlQuery.
#pragma once

#include <sqlite3.h>

namespace qv::sqlite {

struct Api {
    decltype(&::sqlite3_prepare_v2) prepare_v2;
    decltype(&::sqlite3_finalize) finalize;
    decltype(&::sqlite3_reset) reset;
    decltype(&::sqlite3_clear_bindings) clear_bindings;
    decltype(&::sqlite3_bind_parameter_count) bind_parameter_count;
    decltype(&::sqlite3_bind_int64) bind_int64;
    decltype(&::sqlite3_bind_double) bind_double;
    decltype(&::sqlite3_bind_text) bind_text;
    decltype(&::sqlite3_bind_null) bind_null;
    decltype(&::sqlite3_step) step;
    decltype(&::sqlite3_column_count) column_count;
    decltype(&::sqlite3_column_name) column_name;
    decltype(&::sqlite3_column_value) column_value;
    decltype(&::sqlite3_value_type) value_type;
    decltype(&::sqlite3_value_int64) value_int64;
    decltype(&::sqlite3_value_double) value_double;
    decltype(&::sqlite3_value_text) value_text;
    decltype(&::sqlite3_value_bytes) value_bytes;
    decltype(&::sqlite3_changes) changes;
    decltype(&::sqlite3_last_insert_rowid) last_insert_rowid;
    decltype(&::sqlite3_errmsg) errmsg;
    decltype(&::sqlite3_db_handle) db_handle;
};

// The functions, or null when the driver's SQLite library is not loaded as a shared library.
const Api *api();

} // namespace qv::sqlite
