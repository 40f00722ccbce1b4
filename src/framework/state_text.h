// The text form of a holder's value, as the state logger prints it: texts as they are, numbers
// and booleans as written, enums by index, records by their own text form (which leaves out
// credential fields), lists as "[a, b]", no value as "null", other objects as "Instance of 'T'".
#pragma once

#include "framework/value_text.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>

namespace qv {

// Readable name of a C++ type ("qv::UserViewModel").
QString demangledTypeName(const std::type_info &type);

template <class T> QString stateText(const T &value);

namespace detail {
template <class T> struct IsQList : std::false_type {
};
template <class U> struct IsQList<QList<U>> : std::true_type {
};
template <class T> struct IsOptional : std::false_type {
};
template <class U> struct IsOptional<std::optional<U>> : std::true_type {
};
template <class T> struct IsSharedPtr : std::false_type {
};
template <class U> struct IsSharedPtr<std::shared_ptr<U>> : std::true_type {
};
template <class T>
concept HasToString = requires(const T &v)
{
    {
        v.toString()
        } -> std::convertible_to<QString>;
};
} // namespace detail

template <class T> QString stateText(const T &value)
{
    if constexpr (std::is_same_v<T, QString>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_integral_v<T>) {
        return QString::number(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return QString::fromStdString(realText(double(value)));
    } else if constexpr (std::is_enum_v<T>) {
        return QString::number(static_cast<qint64>(value));
    } else if constexpr (detail::HasToString<T>) {
        return value.toString();
    } else if constexpr (detail::IsQList<T>::value) {
        QString out = QStringLiteral("[");
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (i)
                out += QStringLiteral(", ");
            out += stateText(value.at(i));
        }
        return out + QLatin1Char(']');
    } else if constexpr (detail::IsOptional<T>::value) {
        return value ? stateText(*value) : QStringLiteral("null");
    } else if constexpr (detail::IsSharedPtr<T>::value) {
        if (!value)
            return QStringLiteral("null");
        if constexpr (detail::HasToString<typename T::element_type>)
            return value->toString();
        else
            return QStringLiteral("Instance of '") + demangledTypeName(typeid(*value)) + QLatin1Char('\'');
    } else {
        return QStringLiteral("Instance of '") + demangledTypeName(typeid(T)) + QLatin1Char('\'');
    }
}

// When a holder reports a change: plain values (numbers, booleans, enums, texts, and no-value
// versions of them) only when the new value differs; records, lists and objects at every
// assignment, because screens rely on a published copy always arriving.
template <class T>
struct NotifiesOnlyWhenDifferent
    : std::bool_constant<std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, QString>> {
};
template <class U> struct NotifiesOnlyWhenDifferent<std::optional<U>> : NotifiesOnlyWhenDifferent<U> {
};

template <class T> bool shouldNotify(const T &previous, const T &next)
{
    if constexpr (NotifiesOnlyWhenDifferent<T>::value)
        return !(previous == next);
    else
        return true;
}

} // namespace qv
