// Shared pieces of the service tests: a fixture whose devservice answers every path with one
// canned reply, and the label of an envelope type for tables.
#pragma once

#include "dev_service_fixture.h"

#include "data/cloud_file_entity.h"
#include "http/app_http.h"
#include "http/base_resp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test {

template <class T> std::string payloadLabel()
{
    if constexpr (std::is_same_v<T, QString>)
        return "text";
    else if constexpr (std::is_same_v<T, qint64>)
        return "integer";
    else if constexpr (std::is_same_v<T, JsonMap>)
        return "map";
    else if constexpr (std::is_same_v<T, Json>)
        return "untyped";
    else if constexpr (std::is_same_v<T, CloudFileData>)
        return "CloudFileData";
    else
        return std::string(T::typeName);
}

template <class T> std::string envelopeLabel(const BaseResp<T> &)
{
    return "BaseResp<" + payloadLabel<T>() + ">";
}
template <class T> std::string envelopeLabel(const BaseRespPage<T> &)
{
    return "BaseRespPage<" + payloadLabel<T>() + ">";
}
template <class T> std::string envelopeLabel(const BaseRespList<T> &)
{
    return "BaseRespList<" + payloadLabel<T>() + ">";
}

// Awaits a service call; what is left is its envelope's label, or nothing at all.
template <class Env> QCoro::Task<std::string> labelOf(QCoro::Task<Env> task)
{
    const Env env = co_await std::move(task);
    co_return envelopeLabel(env);
}
template <class Env> QCoro::Task<void> drop(QCoro::Task<Env> task)
{
    co_await std::move(task);
}

inline std::vector<std::string> keysOf(const Json &obj)
{
    std::vector<std::string> keys;
    if (obj.is_object())
        for (const auto &[k, v] : obj.items())
            keys.push_back(k);
    return keys;
}

class ServiceTest : public DevServiceTest
{
protected:
    static void SetUpTestSuite() { AppHttp::registerJsonFactories(); }

    void SetUp() override
    {
        DevServiceTest::SetUp();
        service().addSession("tok", 1);
        session().token = QStringLiteral("tok");
    }

    // Every request gets this reply (HTTP 200, JSON), whatever its path.
    void answerEverything(const Json &reply)
    {
        dev::Fault f;
        f.kind = dev::Fault::NotJson;
        f.body = reply.dump();
        f.contentType = "application/json";
        service().setFault(f);
    }

    dev::LoggedRequest onlyRequest()
    {
        const auto log = service().requests();
        EXPECT_EQ(log.size(), 1u);
        return log.empty() ? dev::LoggedRequest{} : log.back();
    }
};

// One reply that every envelope reads: an empty payload, an empty page and an empty list.
inline Json emptyReplyForAnyEnvelope()
{
    return Json{
        {"code", 200}, {"msg", "ok"}, {"data", nullptr}, {"pagination", {{"data", Json::array()}, {"total", 0}}}};
}

} // namespace qv::test
