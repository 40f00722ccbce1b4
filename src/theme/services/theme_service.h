// The store of the theme settings. It knows no setting by itself: every call names the key, and
// the value's C++ type names kind and form (bool, qint64, double, QString, Color or a theme
// enumeration; std::optional<...> of one of those for the nullable form).
//
//   qint64 level = store.load<qint64>(QStringLiteral("blendLevel"), 4);
//   store.save<std::optional<double>>(QStringLiteral("defaultRadius"), std::nullopt);
#pragma once

#include "theme/color.h"
#include "theme/same_types.h"
#include "theme/theme_enums.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

namespace qv {

// What a value is, as the store sees it.
struct ThemeValueKind {
    enum Kind { unknown, boolean, integer, real, text, colour, enumeration } kind = unknown;
    bool nullable = false;
    int enumCount = 0; // enumerations only
};

// A value in the store's own terms: empty, or one of the storage types (a colour and an
// enumeration value travel as their integer); text is its text form for the diagnostics.
struct ThemeValue {
    std::variant<std::monostate, bool, qint64, double, QString> value;
    QString text;
    bool empty() const { return std::holds_alternative<std::monostate>(value); }
};

namespace theme_detail {

template <class T> struct Unwrap {
    using type = T;
    static constexpr bool nullable = false;
};
template <class T> struct Unwrap<std::optional<T>> {
    using type = T;
    static constexpr bool nullable = true;
};

template <class T> ThemeValueKind kindOf()
{
    using U = typename Unwrap<T>::type;
    ThemeValueKind k;
    k.nullable = Unwrap<T>::nullable;
    if constexpr (sameTypes<U, bool>)
        k.kind = ThemeValueKind::boolean;
    else if constexpr (sameTypes<U, qint64>)
        k.kind = ThemeValueKind::integer;
    else if constexpr (sameTypes<U, double>)
        k.kind = ThemeValueKind::real;
    else if constexpr (sameTypes<U, QString>)
        k.kind = ThemeValueKind::text;
    else if constexpr (sameTypes<U, Color>)
        k.kind = ThemeValueKind::colour;
    else if constexpr (ThemeEnum<U>) {
        k.kind = ThemeValueKind::enumeration;
        k.enumCount = int(EnumTraits<U>::count);
    }
    return k;
}

template <class U> QString textOf(const U &v)
{
    if constexpr (sameTypes<U, bool>)
        return v ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (sameTypes<U, qint64> || sameTypes<U, double>)
        return QString::number(v);
    else if constexpr (sameTypes<U, QString>)
        return v;
    else if constexpr (sameTypes<U, Color>)
        return v.toString();
    else if constexpr (ThemeEnum<U>)
        return enumText(v);
    else
        return QStringLiteral("?");
}

template <class T> ThemeValue toValue(const T &v)
{
    using U = typename Unwrap<T>::type;
    if constexpr (Unwrap<T>::nullable) {
        if (!v)
            return {std::monostate{}, QStringLiteral("null")};
        return toValue<U>(*v);
    } else if constexpr (sameTypes<U, bool> || sameTypes<U, qint64> || sameTypes<U, double> || sameTypes<U, QString>) {
        return {v, textOf(v)};
    } else if constexpr (sameTypes<U, Color>) {
        return {qint64(v.value), textOf(v)};
    } else if constexpr (ThemeEnum<U>) {
        return {qint64(v), textOf(v)};
    } else {
        return {std::monostate{}, QStringLiteral("?")};
    }
}

template <class T> T fromValue(const ThemeValue &v, const T &fallback)
{
    using U = typename Unwrap<T>::type;
    if constexpr (Unwrap<T>::nullable) {
        if (v.empty())
            return std::nullopt;
        return fromValue<U>(v, fallback.value_or(U{}));
    } else if constexpr (sameTypes<U, bool> || sameTypes<U, qint64> || sameTypes<U, double> || sameTypes<U, QString>) {
        if (const U *p = std::get_if<U>(&v.value))
            return *p;
        return fallback;
    } else if constexpr (sameTypes<U, Color>) {
        if (const qint64 *p = std::get_if<qint64>(&v.value))
            return Color(quint32(*p));
        return fallback;
    } else if constexpr (ThemeEnum<U>) {
        if (const qint64 *p = std::get_if<qint64>(&v.value))
            return static_cast<U>(*p);
        return fallback;
    } else {
        return fallback;
    }
}

} // namespace theme_detail

class ThemeService
{
public:
    virtual ~ThemeService() = default;

    // Takes the preferences; once, before any load or save.
    virtual QCoro::Task<void> init() = 0;

    // The stored value, empty, or def; never fails to the caller.
    template <class T> T load(const QString &key, const T &def)
    {
        const ThemeValueKind kind = theme_detail::kindOf<T>();
        if (kind.kind == ThemeValueKind::unknown)
            return def;
        return theme_detail::fromValue<T>(loadValue(kind, key, theme_detail::toValue(def)), def);
    }

    // Writes value under key; the write reaches the disk in the background. Never fails to the
    // caller.
    template <class T> void save(const QString &key, const T &value)
    {
        const ThemeValueKind kind = theme_detail::kindOf<T>();
        if (kind.kind == ThemeValueKind::unknown)
            return;
        saveValue(kind, key, theme_detail::toValue(value));
    }

protected:
    // def is never empty for a non-nullable kind; the answer is def, empty or a stored value.
    virtual ThemeValue loadValue(const ThemeValueKind &kind, const QString &key, const ThemeValue &def) = 0;
    virtual void saveValue(const ThemeValueKind &kind, const QString &key, const ThemeValue &value) = 0;
};

} // namespace qv
