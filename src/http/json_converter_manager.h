// The decoder table: record type -> the function that reads that record from a JSON object.
// AppHttp::init fills it once at start-up, before any reply is read; envelopes look their payload
// type up here. Types without an entry (texts, integers, maps, untyped JSON) are taken raw.
//
// Which records have an entry is also known at compile time: RegisteredRecords lists them, the
// start-up fills the table from that list, and HasJsonDecoder<T> answers from it, so an envelope
// of a record nobody registered fails the build instead of reading as an empty page. A record
// registered elsewhere (a test's own record) specialises HasJsonDecoder and adds its entry itself:
//
//   template <> struct qv::HasJsonDecoder<Item> : std::true_type {};
//   JsonConverterManager::addJsonFactory({JsonConverterManager::entry<Item>()});
#pragma once

#include "framework/value_text.h"

#include <any>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

template <class... T> struct TypeList {
};

class User;
class CloudFileUploadInfo;
class CloudFileData;
class ShareCloudFile;
class HomeData;
class DownloadMustParameter;
class OpenLog;
class Activity;
class FamilyDiskData;
class VipConfig;
class AppUserConfig;
class AlbumData;
class Message;
class FamilyDiskMember;
class SearchConfigData;
class CloudDownloadFileInfo;
class Feedback;

// The 17 records the application's decoder table holds, in the order they are added.
using RegisteredRecords =
    TypeList<User, CloudFileUploadInfo, CloudFileData, ShareCloudFile, HomeData, DownloadMustParameter, OpenLog,
             Activity, FamilyDiskData, VipConfig, AppUserConfig, AlbumData, Message, FamilyDiskMember, SearchConfigData,
             CloudDownloadFileInfo, Feedback>;

template <class T, class List> inline constexpr bool kInTypeList = false;
template <class T, class... U> inline constexpr bool kInTypeList<T, TypeList<U...>> = (std::is_same_v<T, U> || ...);

// True for a type whose reader is in the decoder table once the application has started.
template <class T> struct HasJsonDecoder : std::bool_constant<kInTypeList<T, RegisteredRecords>> {
};

class JsonConverterManager
{
public:
    // Reads one record from a JSON object; throws on a value it cannot read.
    using Reader = std::function<std::any(const Json &)>;
    using Entry = std::pair<std::type_index, Reader>;

    // The entry for a record type with a static fromJson.
    template <class T> static Entry entry()
    {
        return {std::type_index(typeid(T)), [](const Json &j) { return std::any(T::fromJson(j)); }};
    }

    // Adds every entry, in order; an entry for a type already present replaces it.
    static void addJsonFactory(const std::vector<Entry> &entries);
    // The entries of a list of record types, in list order (the types must be complete here).
    template <class... T> static std::vector<Entry> entries(TypeList<T...>) { return {entry<T>()...}; }

    static bool has(std::type_index type);
    template <class T> static bool has() { return has(std::type_index(typeid(T))); }

    // Reads a T through its entry; nullopt when T has no entry. Reader failures propagate.
    template <class T> static std::optional<T> read(const Json &j)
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
