// The three reply envelopes of the service's API and the result a view model hands to its screen.
//   BaseResp<T>      {code, msg, data: T or none}
//   BaseRespPage<T>  {code, msg, pagination: {data: [T], total}} (a refusal may have no pagination)
//   BaseRespList<T>  {code, msg, data: [T]}
// Code 200 is success; 401 and 422 also start the forced log-out (see UserInterceptor).
// Payloads are read through JsonConverterManager; a type without an entry (QString, integers,
// bool, double, JsonMap, untyped Json) is taken raw. A read that fails throws EnvelopeError.
// The payload type is checked when the envelope is compiled: a BaseResp or BaseRespList of a
// type that has neither a decoder entry (HasJsonDecoder) nor a raw form, and a BaseRespPage of a
// type without a decoder entry (a page skips items it cannot decode, so it would always read
// empty), fail the build.
#pragma once

#include "framework/record.h"
#include "http/json_converter_manager.h"

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QVariant>

#include <any>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace qv {

// "_baseRespLogger": nothing is attached to it (its lines are off unless enabled by rules).
Q_DECLARE_LOGGING_CATEGORY(baseRespLogger)

class EnvelopeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A map payload taken as it comes. Unlike untyped Json, only a JSON object reads as one: a text
// or any other value fails the read.
struct JsonMap : Json {
    using Json::Json;
    JsonMap(const Json &j) : Json(j) { }
};

namespace envelope {

// Raw payloads: which JSON values are already a T, and how to take them.
template <class T> struct Raw {
    static constexpr bool kRaw = false;
    static bool is(const Json &) { return false; }
    static T get(const Json &) { throw EnvelopeError("no raw form"); }
};
template <> struct Raw<QString> {
    static constexpr bool kRaw = true;
    static bool is(const Json &j) { return j.is_string(); }
    static QString get(const Json &j) { return QString::fromStdString(j.get_ref<const std::string &>()); }
};
// An integer that does not fit the target type fails the read instead of wrapping.
template <class I> I rawInteger(const Json &j)
{
    const bool fits = j.is_number_unsigned() ? j.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<I>::max())
                                             : j.get<std::int64_t>() >= std::numeric_limits<I>::min()
            && j.get<std::int64_t>() <= std::numeric_limits<I>::max();
    if (!fits)
        throw EnvelopeError("integer out of range");
    return I(j.get<std::int64_t>());
}
template <> struct Raw<qint64> {
    static constexpr bool kRaw = true;
    static bool is(const Json &j) { return j.is_number_integer(); }
    static qint64 get(const Json &j) { return rawInteger<qint64>(j); }
};
template <> struct Raw<int> {
    static constexpr bool kRaw = true;
    static bool is(const Json &j) { return j.is_number_integer(); }
    static int get(const Json &j) { return rawInteger<int>(j); }
};
template <> struct Raw<bool> {
    static constexpr bool kRaw = true;
    static bool is(const Json &j) { return j.is_boolean(); }
    static bool get(const Json &j) { return j.get<bool>(); }
};
template <> struct Raw<double> {
    static constexpr bool kRaw = true;
    static bool is(const Json &j) { return j.is_number_float(); }
    static double get(const Json &j) { return j.get<double>(); }
};
template <> struct Raw<JsonMap> {
    static constexpr bool kRaw = true;
    static bool is(const Json &j) { return j.is_object(); }
    static JsonMap get(const Json &j) { return JsonMap(j); }
};
template <> struct Raw<Json> {
    static constexpr bool kRaw = true;
    static bool is(const Json &) { return true; }
    static Json get(const Json &j) { return j; }
};

// A payload the envelopes can read: a record with a decoder entry, or a raw value.
template <class T>
concept Decodable = HasJsonDecoder<T>::value || Raw<T>::kRaw;

inline bool isEmptyData(const Json *d)
{
    return !d || d->is_null() || (d->is_string() && d->get_ref<const std::string &>().empty());
}

const Json *member(const Json &obj, const char *key);
int readCode(const Json &reply);
QString readMsg(const Json &reply);
void requireObject(const Json &reply);
QString typeLabel(const std::type_info &type);

template <class T> Json writeValue(const T &v)
{
    if constexpr (requires { v.toJson(); })
        return v.toJson();
    else if constexpr (std::is_same_v<T, QString>)
        return v.toStdString();
    else
        return Json(v);
}

// One item of a page or list through its reader; any reader failure fails the whole read.
template <class T> T readItem(const Json &e)
{
    if (!e.is_object())
        throw EnvelopeError("item is not a JSON object");
    try {
        return *JsonConverterManager::read<T>(e);
    } catch (const std::exception &ex) {
        throw EnvelopeError(ex.what());
    }
}

// Diagnostic text of a payload: records in their text form (credentials left out); raw values
// only by kind, since an untyped payload may carry a token.
template <class T> QString logText(const T &v)
{
    if constexpr (requires { v.toString(); })
        return v.toString();
    else
        return QStringLiteral("<%1>").arg(typeLabel(typeid(T)));
}

} // namespace envelope

template <class T> struct BaseResp {
    static_assert(envelope::Decodable<T>,
                  "BaseResp<T>: T has no entry in the decoder table and no raw form; add the record to "
                  "RegisteredRecords (http/json_converter_manager.h) or specialise HasJsonDecoder for it");
    int code = 0;
    QString msg;
    std::optional<T> data;

    bool isSuccess() const { return code == 200; }

    static BaseResp fromJson(const Json &reply)
    {
        envelope::requireObject(reply);
        BaseResp r;
        const Json *raw = envelope::member(reply, "data");
        if (!envelope::isEmptyData(raw)) {
            if (JsonConverterManager::has<T>()) {
                try {
                    if (!raw->is_object())
                        throw EnvelopeError("data is not a JSON object");
                    r.data = JsonConverterManager::read<T>(*raw);
                } catch (const std::exception &e) {
                    qCWarning(baseRespLogger) << e.what();
                    r.data.reset();
                }
            } else {
                qCWarning(baseRespLogger) << "not find form json functio";
                if (envelope::Raw<T>::is(*raw)) {
                    r.data = envelope::Raw<T>::get(*raw);
                } else {
                    const Json text = valueText(*raw);
                    if (!envelope::Raw<T>::is(text))
                        throw EnvelopeError("data is not a " + envelope::typeLabel(typeid(T)).toStdString());
                    r.data = envelope::Raw<T>::get(text);
                }
            }
        }
        r.code = envelope::readCode(reply);
        r.msg = envelope::readMsg(reply);
        return r;
    }

    Json toJson() const
    {
        return Json{{"data", data ? envelope::writeValue(*data) : Json()}, {"code", code}, {"msg", msg.toStdString()}};
    }
};

template <class T> struct _Pagination {
    QList<T> data;
};

template <class T> struct BaseRespPage {
    static_assert(
        HasJsonDecoder<T>::value,
        "BaseRespPage<T>: T has no entry in the decoder table, so every page would read empty; add "
        "the record to RegisteredRecords (http/json_converter_manager.h) or specialise HasJsonDecoder for it");
    int code = 0;
    QString msg;
    _Pagination<T> pagination;

    bool isSuccess() const { return code == 200; }

    static BaseRespPage fromJson(const Json &reply)
    {
        envelope::requireObject(reply);
        BaseRespPage r;
        const Json *page = envelope::member(reply, "pagination");
        if (!page || page->is_null()) {
            // A refusal ({code, msg, data: null}) carries no page: it reads as its code and
            // message over an empty page. A success without a page is still a broken reply.
            r.code = envelope::readCode(reply);
            r.msg = envelope::readMsg(reply);
            if (r.isSuccess())
                throw EnvelopeError("pagination is not a JSON object");
            return r;
        }
        if (!page->is_object())
            throw EnvelopeError("pagination is not a JSON object");
        const Json *list = envelope::member(*page, "data");
        if (!envelope::isEmptyData(list)) {
            if (!list->is_array())
                throw EnvelopeError("pagination data is not a list");
            if (JsonConverterManager::has<T>()) {
                r.pagination.data.reserve(qsizetype(list->size()));
                for (const Json &e : *list)
                    r.pagination.data.push_back(envelope::readItem<T>(e));
            }
        }
        const Json *total = envelope::member(*page, "total");
        if (!total || !total->is_number_integer())
            throw EnvelopeError("pagination total is not an integer");
        r.code = envelope::readCode(reply);
        r.msg = envelope::readMsg(reply);
        return r;
    }

    Json toJson() const
    {
        Json items = Json::array();
        for (const T &e : pagination.data)
            items.push_back(envelope::writeValue(e));
        return Json{{"data", Json{{"data", std::move(items)}}}, {"code", code}, {"msg", msg.toStdString()}};
    }
};

template <class T> struct BaseRespList {
    static_assert(envelope::Decodable<T>,
                  "BaseRespList<T>: T has no entry in the decoder table and no raw form; add the record to "
                  "RegisteredRecords (http/json_converter_manager.h) or specialise HasJsonDecoder for it");
    int code = 0;
    QString msg;
    QList<T> data;

    bool isSuccess() const { return code == 200; }

    static BaseRespList fromJson(const Json &reply)
    {
        envelope::requireObject(reply);
        BaseRespList r;
        qCDebug(baseRespLogger) << "T is" << envelope::typeLabel(typeid(T));
        const Json *list = envelope::member(reply, "data");
        if (envelope::isEmptyData(list)) {
            qCWarning(baseRespLogger) << "data is null or is emty";
        } else if (list->is_array()) {
            const bool hasReader = JsonConverterManager::has<T>();
            r.data.reserve(qsizetype(list->size()));
            for (const Json &e : *list) {
                if (hasReader) {
                    r.data.push_back(envelope::readItem<T>(e));
                } else {
                    qCWarning(baseRespLogger) << "not find form json functio";
                    if (!envelope::Raw<T>::is(e))
                        throw EnvelopeError("list item is not a " + envelope::typeLabel(typeid(T)).toStdString());
                    r.data.push_back(envelope::Raw<T>::get(e));
                }
            }
        } else {
            qCWarning(baseRespLogger) << "data is not a list";
        }
        if (baseRespLogger().isDebugEnabled()) {
            QStringList texts;
            for (const T &e : r.data)
                texts << envelope::logText(e);
            qCDebug(baseRespLogger).noquote() << "data is [" << texts.join(QStringLiteral(", ")) << "]";
        }
        r.code = envelope::readCode(reply);
        r.msg = envelope::readMsg(reply);
        return r;
    }

    Json toJson() const
    {
        Json items = Json::array();
        for (const T &e : data)
            items.push_back(envelope::writeValue(e));
        return Json{{"data", std::move(items)}, {"code", code}, {"msg", msg.toStdString()}};
    }
};

// What a view model hands to its screen after one call.
struct ResponseResult {
    QVariant message; // the service's msg on failure; on success a text or the call's value
    bool success = false;
    std::any data; // a decoded reply the screen needs, or empty

    QString messageText() const { return message.toString(); }
    bool hasData() const { return data.has_value(); }
    template <class T> const T *dataAs() const { return std::any_cast<T>(&data); }
};

} // namespace qv
