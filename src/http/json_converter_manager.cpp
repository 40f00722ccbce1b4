/*
 * Keeps one process-wide map from record type to reader, built on first use. Every function that
 * reads or changes the map takes the mutex first; _factorys itself does not lock. Lookups from
 * read go through find.
 */
#include "http/json_converter_manager.h"

namespace qv {

std::unordered_map<std::type_index, JsonConverterManager::Reader> &JsonConverterManager::_factorys()
{
    static std::unordered_map<std::type_index, Reader> table;
    return table;
}

// Readers are looked up from the worker that decodes large replies too, so the table is guarded.
std::mutex &JsonConverterManager::mutex()
{
    static std::mutex m;
    return m;
}

void JsonConverterManager::addJsonFactory(const std::vector<Entry> &entries)
{
    std::lock_guard lock(mutex());
    for (const auto &[type, reader] : entries)
        _factorys().insert_or_assign(type, reader);
}

bool JsonConverterManager::has(std::type_index type)
{
    std::lock_guard lock(mutex());
    return _factorys().count(type) != 0;
}

JsonConverterManager::Reader JsonConverterManager::find(std::type_index type)
{
    std::lock_guard lock(mutex());
    const auto it = _factorys().find(type);
    // Returns a copy, so the reader runs after the lock is released and may itself use the table.
    // An empty Reader means no entry.
    return it == _factorys().end() ? Reader() : it->second;
}

std::size_t JsonConverterManager::size()
{
    std::lock_guard lock(mutex());
    return _factorys().size();
}

void JsonConverterManager::clearForTests()
{
    std::lock_guard lock(mutex());
    _factorys().clear();
}

} // namespace qv
