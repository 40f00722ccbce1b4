// The decoder table: record type -> the function that reads that record from a JSON object.
// AppHttp::init fills it once at start-up, before any reply is read; envelopes look their payload
// type up here. Types without an entry (texts, integers, maps, untyped JSON) are taken raw.
#pragma once

#include "data/value_text.h"

#include <any>
#include <functional>
#include <mutex>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

class JsonConverterManager
{
public:
    // Reads one record from a JSON object; throws on a value it cannot read.
    using Reader = std::function<std::any(const Json &)>;
    using Entry = std::pair<std::type_index, Reader>;

    // The entry for a record type with a static fromJson.
    template <class T>
    static Entry entry()
    {
        return {std::type_index(typeid(T)), [](const Json &j) { return std::any(T::fromJson(j)); }};
    }

    // Adds every entry, in order; an entry for a type already present replaces it.
    static void addJsonFactory(const std::vector<Entry> &entries);

    static bool has(std::type_index type);
    template <class T>
    static bool has() { return has(std::type_index(typeid(T))); }

    // Reads a T through its entry; nullopt when T has no entry. Reader failures propagate.
    template <class T>
    static std::optional<T> read(const Json &j)
    {
        const Reader reader = find(std::type_index(typeid(T)));
        if (!reader)
            return std::nullopt;
        return std::any_cast<T>(reader(j));
    }

    static std::size_t size();
    static void clearForTests();

private:
    static Reader find(std::type_index type);
    static std::unordered_map<std::type_index, Reader> &_factorys();
    static std::mutex &mutex();
};

} // namespace qv
