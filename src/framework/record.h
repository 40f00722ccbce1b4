// The value-record framework. A record is a value type with public data members, their
// defaults as member initialisers, and a static field table:
//
//   struct DownloadEngineItemInfo {
//       QString fid;
//       qint64 fsize = 0;
//       static constexpr std::string_view typeName = "DownloadEngineItemInfo";
//       static constexpr auto fields() {
//           return std::tuple{rec::field<&DownloadEngineItemInfo::fid>("fid"),
//                             rec::field<&DownloadEngineItemInfo::fsize>("fsize")};
//       }
//       QV_RECORD(DownloadEngineItemInfo)
//   };
//
// One generic reader, writer, equality, hash and text form serve every record; no record writes
// its JSON by hand. Records are values: each holder has its own copy, so nobody can change a
// record someone else holds; a changed record is made with copyWith.
//
// Field kinds: a field whose type is std::optional<T> is nullable (absent or null gives no
// value); a field flagged Required must be present and non-null; every other field takes its
// member initialiser as default when the key is absent or null. A value of the wrong JSON kind
// fails the whole read, even where a default exists. Unknown keys are ignored.
#pragma once

#include "framework/value_text.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qv {

// Marker base of decoded records; it has no members and no operations.
struct BaseEntity {
};

namespace rec {

// Field flags.
enum Flag : unsigned {
    None = 0,
    Required = 1, // absent or null fails the read
    Credential = 2, // left out of the text form
    Tag = 4, // written, but takes no part in equality, hash and text form
};

class ReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

template <auto Member> struct Field {
    static constexpr auto member = Member;
    std::string_view key;
    unsigned flags = None;
};

template <auto Member> constexpr Field<Member> field(std::string_view key, unsigned flags = None)
{
    return Field<Member>{key, flags};
}

template <class T> struct MemberTraits;
template <class C, class V> struct MemberTraits<V C::*> {
    using Class = C;
    using Value = V;
};

template <class T>
concept Record = requires
{
    T::fields();
    T::typeName;
};

template <class T> struct IsOptional : std::false_type {
};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};

template <class T> struct IsList : std::false_type {
};
template <class T> struct IsList<QList<T>> : std::true_type {
    using Element = T;
};

template <class R> inline constexpr auto kFields = R::fields();
template <class R>
inline constexpr std::size_t kFieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(R::fields())>>;

template <class R> constexpr auto fieldKeys()
{
    std::array<std::string_view, kFieldCount<R>> keys{};
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        ((keys[I] = std::get<I>(kFields<R>).key), ...);
    }
    (std::make_index_sequence<kFieldCount<R>>{});
    return keys;
}
template <class R> inline constexpr auto kKeys = fieldKeys<R>();

// ---- hashing helpers ----

inline std::size_t combine(std::size_t seed, std::size_t h)
{
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

inline std::size_t hashReal(double v)
{
    if (v == 0)
        v = 0; // -0.0 hashes like 0.0
    return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(v));
}

inline bool realEquals(double a, double b)
{
    return a == b || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// ---- per-type value codecs ----

[[noreturn]] inline void fail(std::string_view type, std::string_view key, const char *what)
{
    std::string msg(type);
    msg += '.';
    msg += key;
    msg += ": ";
    msg += what;
    throw ReadError(msg);
}

template <class V> struct Codec;

template <> struct Codec<QString> {
    static QString read(const Json &j, std::string_view t, std::string_view k)
    {
        if (!j.is_string())
            fail(t, k, "expected a text");
        const auto &s = j.get_ref<const std::string &>();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    static Json write(const QString &v) { return Json(v.toStdString()); }
    static bool equals(const QString &a, const QString &b) { return a == b; }
    static std::size_t hash(const QString &v) { return qHash(v); }
    static void text(QString &out, const QString &v) { out += v; }
};

template <> struct Codec<qint64> {
    static qint64 read(const Json &j, std::string_view t, std::string_view k)
    {
        if (j.is_number_unsigned()) {
            const auto u = j.get<std::uint64_t>();
            if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
                fail(t, k, "integer out of range");
            return qint64(u);
        }
        if (!j.is_number_integer())
            fail(t, k, "expected an integer");
        return j.get<std::int64_t>();
    }
    static Json write(qint64 v) { return Json(std::int64_t(v)); }
    static bool equals(qint64 a, qint64 b) { return a == b; }
    static std::size_t hash(qint64 v) { return std::hash<qint64>{}(v); }
    static void text(QString &out, qint64 v) { out += QString::number(v); }
};

template <> struct Codec<double> {
    static double read(const Json &j, std::string_view t, std::string_view k)
    {
        if (!j.is_number())
            fail(t, k, "expected a number");
        return j.get<double>();
    }
    static Json write(double v) { return Json(v); }
    static bool equals(double a, double b) { return realEquals(a, b); }
    static std::size_t hash(double v) { return hashReal(v); }
    static void text(QString &out, double v) { out += QString::fromStdString(realText(v)); }
};

template <> struct Codec<bool> {
    static bool read(const Json &j, std::string_view t, std::string_view k)
    {
        if (!j.is_boolean())
            fail(t, k, "expected true or false");
        return j.get<bool>();
    }
    static Json write(bool v) { return Json(v); }
    static bool equals(bool a, bool b) { return a == b; }
    static std::size_t hash(bool v) { return v ? 1231 : 1237; }
    static void text(QString &out, bool v) { out += v ? QStringLiteral("true") : QStringLiteral("false"); }
};

template <class R>
requires Record<R>
struct Codec<R> {
    static R read(const Json &j, std::string_view t, std::string_view k)
    {
        if (!j.is_object())
            fail(t, k, "expected an object");
        return R::fromJson(j);
    }
    static Json write(const R &v) { return v.toJson(); }
    static bool equals(const R &a, const R &b) { return a == b; }
    static std::size_t hash(const R &v) { return qHash(v); }
    static void text(QString &out, const R &v) { out += v.toString(); }
};

template <class E> struct Codec<QList<E>> {
    static QList<E> read(const Json &j, std::string_view t, std::string_view k)
    {
        if (!j.is_array())
            fail(t, k, "expected a list");
        QList<E> out;
        out.reserve(qsizetype(j.size()));
        for (const auto &e : j) {
            if (e.is_null())
                fail(t, k, "null list element");
            out.push_back(Codec<E>::read(e, t, k));
        }
        return out;
    }
    static Json write(const QList<E> &v)
    {
        Json a = Json::array();
        auto &arr = a.get_ref<Json::array_t &>();
        arr.reserve(std::size_t(v.size()));
        for (const auto &e : v)
            arr.push_back(Codec<E>::write(e));
        return a;
    }
    static bool equals(const QList<E> &a, const QList<E> &b)
    {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!Codec<E>::equals(a[i], b[i]))
                return false;
        return true;
    }
    static std::size_t hash(const QList<E> &v)
    {
        std::size_t h = 0x51ed;
        for (const auto &e : v)
            h = combine(h, Codec<E>::hash(e));
        return h;
    }
    static void text(QString &out, const QList<E> &v)
    {
        out += u'[';
        for (qsizetype i = 0; i < v.size(); ++i) {
            if (i)
                out += QStringLiteral(", ");
            Codec<E>::text(out, v[i]);
        }
        out += u']';
    }
};

template <class V> struct Codec<std::optional<V>> {
    static Json write(const std::optional<V> &v) { return v ? Codec<V>::write(*v) : Json(nullptr); }
    static bool equals(const std::optional<V> &a, const std::optional<V> &b)
    {
        if (a.has_value() != b.has_value())
            return false;
        return !a || Codec<V>::equals(*a, *b);
    }
    static std::size_t hash(const std::optional<V> &v) { return v ? Codec<V>::hash(*v) : 0x6e75; }
    static void text(QString &out, const std::optional<V> &v)
    {
        if (v)
            Codec<V>::text(out, *v);
        else
            out += QStringLiteral("null");
    }
};

// ---- generic operations ----

template <class R, auto M> void readField(R &r, const Field<M> &f, const Json *v)
{
    using V = typename MemberTraits<decltype(M)>::Value;
    if (!v || v->is_null()) {
        if (f.flags & Required)
            fail(R::typeName, f.key, "required key is missing or null");
        if constexpr (IsOptional<V>::value)
            r.*M = std::nullopt;
        return; // default stays
    }
    if constexpr (IsOptional<V>::value)
        r.*M = Codec<typename IsOptional<V>::Inner>::read(*v, R::typeName, f.key);
    else
        r.*M = Codec<V>::read(*v, R::typeName, f.key);
}

// Reads a record from a JSON object by its field table; throws ReadError on any fault.
template <Record R> R read(const Json &j)
{
    if (!j.is_object())
        throw ReadError(std::string(R::typeName) + ": expected an object");
    constexpr std::size_t N = kFieldCount<R>;
    std::array<const Json *, N> found{};
    // Keys usually arrive in table order: try the expected position first.
    std::size_t cursor = 0;
    for (const auto &item : j.get_ref<const Json::object_t &>()) {
        const std::string_view key = item.first;
        std::size_t idx = N;
        if (cursor < N && kKeys<R>[cursor] == key) {
            idx = cursor;
        } else {
            for (std::size_t i = 0; i < N; ++i)
                if (kKeys<R>[i] == key) {
                    idx = i;
                    break;
                }
        }
        if (idx < N) {
            if (!found[idx])
                found[idx] = &item.second;
            cursor = idx + 1;
        }
    }
    R r{};
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (readField(r, std::get<I>(kFields<R>), found[I]), ...);
    }
    (std::make_index_sequence<N>{});
    return r;
}

// Writes every key of the table in table order, nulls included.
template <Record R> Json write(const R &r)
{
    Json j = Json::object();
    auto &obj = j.get_ref<Json::object_t &>();
    using Base = std::vector<std::pair<const std::string, Json>, typename Json::object_t::allocator_type>;
    auto &vec = static_cast<Base &>(obj); // keys are unique by construction: skip the look-up
    vec.reserve(kFieldCount<R>);
    std::apply([&](const auto &...f) { (vec.emplace_back(std::string(f.key), fieldJson(r, f)), ...); }, kFields<R>);
    return j;
}

template <class R, auto M> Json fieldJson(const R &r, const Field<M> &)
{
    using V = typename MemberTraits<decltype(M)>::Value;
    return Codec<V>::write(r.*M);
}

template <Record R> bool equals(const R &a, const R &b)
{
    return std::apply([&](const auto &...f) { return (fieldEquals(a, b, f) && ...); }, kFields<R>);
}

template <class R, auto M> bool fieldEquals(const R &a, const R &b, const Field<M> &f)
{
    if (f.flags & Tag)
        return true;
    using V = typename MemberTraits<decltype(M)>::Value;
    return Codec<V>::equals(a.*M, b.*M);
}

template <Record R> std::size_t hash(const R &r)
{
    std::size_t h = std::hash<std::string_view>{}(R::typeName);
    std::apply([&](const auto &...f) { ((h = fieldHash(h, r, f)), ...); }, kFields<R>);
    return h;
}

template <class R, auto M> std::size_t fieldHash(std::size_t h, const R &r, const Field<M> &f)
{
    if (f.flags & Tag)
        return h;
    using V = typename MemberTraits<decltype(M)>::Value;
    return combine(h, Codec<V>::hash(r.*M));
}

// Text form for diagnostic lines: "TypeName(key: value, ...)", credentials and tags left out.
template <Record R> QString text(const R &r)
{
    QString out = QString::fromLatin1(R::typeName.data(), qsizetype(R::typeName.size()));
    out += u'(';
    bool first = true;
    std::apply([&](const auto &...f) { (fieldText(out, first, r, f), ...); }, kFields<R>);
    out += u')';
    return out;
}

template <class R, auto M> void fieldText(QString &out, bool &first, const R &r, const Field<M> &f)
{
    if (f.flags & (Credential | Tag))
        return;
    if (!first)
        out += QStringLiteral(", ");
    first = false;
    out += QString::fromLatin1(f.key.data(), qsizetype(f.key.size()));
    out += QStringLiteral(": ");
    using V = typename MemberTraits<decltype(M)>::Value;
    Codec<V>::text(out, r.*M);
}

// Calls f(key, flags, member) for every field in table order, member being a reference into r
// (const when r is). Lets storage code read and write records without going through JSON.
template <class R, class F>
requires Record<std::remove_const_t<R>>
void forEachField(R &r, F &&f)
{
    std::apply([&](const auto &...fl) { (f(fl.key, fl.flags, r.*(std::remove_cvref_t<decltype(fl)>::member)), ...); },
               kFields<std::remove_const_t<R>>);
}

// Reads a JSON array of records; one bad element fails the whole read.
template <Record R> QList<R> readList(const Json &j)
{
    return Codec<QList<R>>::read(j, R::typeName, "[]");
}

} // namespace rec
} // namespace qv

// Equality, hash, text form and writer of a record, all from its field table.
#define QV_RECORD_NO_READER(T)                                                                                         \
    friend bool operator==(const T &a, const T &b)                                                                     \
    {                                                                                                                  \
        return ::qv::rec::equals(a, b);                                                                                \
    }                                                                                                                  \
    friend std::size_t qHash(const T &r, std::size_t seed = 0)                                                         \
    {                                                                                                                  \
        return ::qv::rec::hash(r) ^ seed;                                                                              \
    }                                                                                                                  \
    QString toString() const                                                                                           \
    {                                                                                                                  \
        return ::qv::rec::text(*this);                                                                                 \
    }                                                                                                                  \
    ::qv::Json toJson() const                                                                                          \
    {                                                                                                                  \
        return ::qv::rec::write(*this);                                                                                \
    }

// The same, plus the strict reader.
#define QV_RECORD(T)                                                                                                   \
    QV_RECORD_NO_READER(T)                                                                                             \
    static T fromJson(const ::qv::Json &j)                                                                             \
    {                                                                                                                  \
        return ::qv::rec::read<T>(j);                                                                                  \
    }
