/*
 * Finds the SQLite library already in the process and fills one static table with pointers to its
 * C functions, looked up by name. api() hands that table out and keeps it for later calls; load()
 * fills it through resolve(), all or nothing, so a caller gets either a complete table or null.
 */
#include "zo_database/sqlite_api.h"

#include <dlfcn.h>

namespace qv::sqlite {

namespace {

// F is deduced from the table's member, so the untyped address from dlsym() takes the signature
// that sqlite3.h declares for that function.
template <class F> bool resolve(void *lib, F &out, const char *name)
{
    out = reinterpret_cast<F>(::dlsym(lib, name));
    return out != nullptr;
}

const Api *load()
{
    // RTLD_NOLOAD: only the library the driver already uses, never a new copy.
    void *lib = ::dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        return nullptr;
    static Api a{};
    // The chain stops at the first name not found and leaves the later pointers as they were,
    // hence the table is handed out only when the last look-up has succeeded too.
    const bool ok = resolve(lib, a.prepare_v2, "sqlite3_prepare_v2") && resolve(lib, a.finalize, "sqlite3_finalize")
        && resolve(lib, a.reset, "sqlite3_reset") && resolve(lib, a.clear_bindings, "sqlite3_clear_bindings")
        && resolve(lib, a.bind_parameter_count, "sqlite3_bind_parameter_count")
        && resolve(lib, a.bind_int64, "sqlite3_bind_int64") && resolve(lib, a.bind_double, "sqlite3_bind_double")
        && resolve(lib, a.bind_text, "sqlite3_bind_text") && resolve(lib, a.bind_null, "sqlite3_bind_null")
        && resolve(lib, a.step, "sqlite3_step") && resolve(lib, a.column_count, "sqlite3_column_count")
        && resolve(lib, a.column_name, "sqlite3_column_name") && resolve(lib, a.column_value, "sqlite3_column_value")
        && resolve(lib, a.value_type, "sqlite3_value_type") && resolve(lib, a.value_int64, "sqlite3_value_int64")
        && resolve(lib, a.value_double, "sqlite3_value_double") && resolve(lib, a.value_text, "sqlite3_value_text")
        && resolve(lib, a.value_bytes, "sqlite3_value_bytes") && resolve(lib, a.changes, "sqlite3_changes")
        && resolve(lib, a.total_changes, "sqlite3_total_changes")
        && resolve(lib, a.stmt_readonly, "sqlite3_stmt_readonly")
        && resolve(lib, a.last_insert_rowid, "sqlite3_last_insert_rowid") && resolve(lib, a.errmsg, "sqlite3_errmsg")
        && resolve(lib, a.db_handle, "sqlite3_db_handle");
    return ok ? &a : nullptr; // the library stays loaded with the driver: no dlclose
}

} // namespace

const Api *api()
{
    static const Api *a = nullptr;
    if (!a)
        a = load(); // again until the driver has loaded its library
    return a;
}

} // namespace qv::sqlite
