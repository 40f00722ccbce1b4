// A small client for devservice tests: plain HTTP on loopback, POST bodies signed and laid out
// the way the application's interceptor does ("other", then "sign", then "ext").
#pragma once

#include "dev_service.h"
#include "dev_signature.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <string>

namespace qv::dev::test {

class ApiClient
{
public:
    explicit ApiClient(const DevService &service) : m_client("127.0.0.1", service.port()), m_key(service.signKey()) { }

    std::string token;

    // The reply's JSON object; a transport failure or an HTTP status other than 200 fails the test.
    Json post(const std::string &path, Json body = Json::object())
    {
        Json other = body.contains("other") ? body["other"] : Json();
        body.erase("other");
        body.erase("sign");
        if (!body.empty()) {
            body["other"] = other;
            if (auto sign = expectedSignature(body, m_key))
                body["sign"] = *sign;
        }
        body["ext"] = Json{{"appName", "Quorvane"}, {"version", "1.0.0"}, {"os", 3}, {"guid", ""}};
        return check(m_client.Post(path, headers(), body.dump(), "application/json"), path);
    }

    Json get(const std::string &path, const httplib::Params &params)
    {
        return check(m_client.Get(path, params, headers()), path);
    }

private:
    httplib::Headers headers() const
    {
        httplib::Headers h{{"os", "3"}};
        if (!token.empty())
            h.emplace("Authorization", "Bearer " + token);
        return h;
    }

    static Json check(const httplib::Result &res, const std::string &path)
    {
        if (!res) {
            ADD_FAILURE() << path << ": no reply";
            return Json::object();
        }
        EXPECT_EQ(res->status, 200) << path << ": " << res->body;
        Json j = Json::parse(res->body, nullptr, false);
        EXPECT_TRUE(j.is_object()) << path << ": " << res->body;
        return j.is_object() ? j : Json::object();
    }

    httplib::Client m_client;
    std::string m_key;
};

} // namespace qv::dev::test
