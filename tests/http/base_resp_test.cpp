// Reading replies into the three envelopes, with a record registered in the decoder table and
// with raw payload types that have no entry.
#include "http/base_resp.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

struct Item {
    qint64 id = 0;
    QString name;
    static constexpr std::string_view typeName = "Item";
    static constexpr auto fields()
    {
        return std::tuple{rec::field<&Item::id>("id", rec::Required), rec::field<&Item::name>("name")};
    }
    QV_RECORD(Item)
};

// A record declared as registered whose entry was never added (start-up did not run).
struct NotAdded {
    qint64 id = 0;
    static constexpr std::string_view typeName = "NotAdded";
    static constexpr auto fields() { return std::tuple{rec::field<&NotAdded::id>("id")}; }
    QV_RECORD(NotAdded)
};

} // namespace

template <> struct qv::HasJsonDecoder<Item> : std::true_type {
};
template <> struct qv::HasJsonDecoder<NotAdded> : std::true_type {
};

namespace {

class BaseRespTest : public ::testing::Test
{
protected:
    void SetUp() override { JsonConverterManager::addJsonFactory({JsonConverterManager::entry<Item>()}); }
};

Json reply(Json data, Json code = 200, Json msg = "ok")
{
    return Json{{"code", std::move(code)}, {"msg", std::move(msg)}, {"data", std::move(data)}};
}

TEST_F(BaseRespTest, RecordPayloads)
{
    const auto full = BaseResp<Item>::fromJson(reply(Json{{"id", 7}, {"name", "a"}}));
    EXPECT_EQ(full.code, 200);
    EXPECT_EQ(full.msg, QStringLiteral("ok"));
    ASSERT_TRUE(full.data);
    EXPECT_EQ(full.data->id, 7);

    // Empty, missing or unreadable payloads give no data but keep code and msg.
    for (const Json &data : {Json(""), Json(), Json{{"name", "no id"}}, Json(5), Json::array({1})}) {
        const auto r = BaseResp<Item>::fromJson(reply(data, 422, "expired"));
        EXPECT_FALSE(r.data) << data.dump();
        EXPECT_EQ(r.code, 422);
        EXPECT_EQ(r.msg, QStringLiteral("expired"));
    }
    Json noData{{"code", 200}, {"msg", "ok"}};
    EXPECT_FALSE(BaseResp<Item>::fromJson(noData).data);
    // A record whose entry is missing from the table at run time cannot be read. (A record that
    // is not registered at all does not compile: see compile_fail/.)
    EXPECT_THROW(BaseResp<NotAdded>::fromJson(reply(Json{{"id", 1}})), EnvelopeError);
}

TEST_F(BaseRespTest, RawPayloads)
{
    EXPECT_EQ(*BaseResp<QString>::fromJson(reply(5)).data, QStringLiteral("5"));
    EXPECT_EQ(*BaseResp<QString>::fromJson(reply("5")).data, QStringLiteral("5"));
    EXPECT_EQ(*BaseResp<QString>::fromJson(reply(Json{{"a", 1}, {"b", {1, nullptr}}})).data,
              QStringLiteral("{a: 1, b: [1, null]}"));
    EXPECT_EQ(*BaseResp<qint64>::fromJson(reply(5)).data, 5);
    EXPECT_THROW(BaseResp<qint64>::fromJson(reply("5")), EnvelopeError);
    EXPECT_EQ(*BaseResp<Json>::fromJson(reply(Json{{"k", "v"}})).data, (Json{{"k", "v"}}));
    EXPECT_EQ(*BaseResp<bool>::fromJson(reply(true)).data, true);
}

// Raw integers read only when they fit the target type; outside it the read fails instead of
// wrapping (2147483648 must never become -2147483648).
TEST_F(BaseRespTest, RawIntegersOutOfRangeFailTheRead)
{
    const struct {
        const char *json;
        std::optional<int> asInt;
        std::optional<qint64> asInt64;
    } cases[] = {
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", std::numeric_limits<int>::min(), -2147483648LL},
        {"2147483648", std::nullopt, 2147483648LL},
        {"-2147483649", std::nullopt, -2147483649LL},
        {"4294967296", std::nullopt, 4294967296LL},
        {"9223372036854775807", std::nullopt, std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::nullopt, std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"18446744073709551615", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const Json value = Json::parse(c.json);
        if (c.asInt)
            EXPECT_EQ(*BaseResp<int>::fromJson(reply(value)).data, *c.asInt);
        else
            EXPECT_THROW(BaseResp<int>::fromJson(reply(value)), EnvelopeError);
        if (c.asInt64)
            EXPECT_EQ(*BaseResp<qint64>::fromJson(reply(value)).data, *c.asInt64);
        else
            EXPECT_THROW(BaseResp<qint64>::fromJson(reply(value)), EnvelopeError);
        // The same in a list of raw integers.
        if (c.asInt)
            EXPECT_EQ(BaseRespList<int>::fromJson(reply(Json::array({value}))).data, QList<int>{*c.asInt});
        else
            EXPECT_THROW(BaseRespList<int>::fromJson(reply(Json::array({value}))), EnvelopeError);
    }
}

TEST_F(BaseRespTest, CodeAndMsgAreCheckedInEveryEnvelope)
{
    const Json bad[] = {
        reply(nullptr, 200, nullptr), // null msg
        reply(nullptr, "200"), // code as text
        reply(nullptr, 200.5), // code as real
        Json{{"msg", "ok"}, {"data", nullptr}}, // no code
        Json::array(), // not an object
    };
    for (const Json &r : bad) {
        SCOPED_TRACE(r.dump());
        EXPECT_THROW(BaseResp<Item>::fromJson(r), EnvelopeError);
        EXPECT_THROW(BaseRespList<Item>::fromJson(r), EnvelopeError);
        Json page = r;
        if (page.is_object())
            page["pagination"] = Json{{"data", nullptr}, {"total", 0}};
        EXPECT_THROW(BaseRespPage<Item>::fromJson(page), EnvelopeError);
    }
}

Json pageReply(Json pagination)
{
    return Json{{"code", 200}, {"msg", "ok"}, {"pagination", std::move(pagination)}};
}

TEST_F(BaseRespTest, Pages)
{
    const auto r = BaseRespPage<Item>::fromJson(pageReply({{"data", {{{"id", 1}}, {{"id", 2}}}}, {"total", 40}}));
    ASSERT_EQ(r.pagination.data.size(), 2);
    EXPECT_EQ(r.pagination.data[1].id, 2);
    EXPECT_TRUE(BaseRespPage<Item>::fromJson(pageReply({{"data", nullptr}, {"total", 0}})).pagination.data.isEmpty());
    EXPECT_TRUE(BaseRespPage<Item>::fromJson(pageReply({{"data", ""}, {"total", 0}})).pagination.data.isEmpty());
    // Items of a type whose entry is missing at run time are skipped.
    EXPECT_TRUE(
        BaseRespPage<NotAdded>::fromJson(pageReply({{"data", {{{"id", 1}}}}, {"total", 1}})).pagination.data.isEmpty());

    const Json failing[] = {
        pageReply({{"data", Json::array()}}), // no total
        pageReply({{"data", Json::array()}, {"total", "3"}}), // total as text
        pageReply({{"data", {{{"name", "no id"}}}}, {"total", 1}}), // unreadable item
        pageReply({{"data", {5}}, {"total", 1}}), // item not an object
        pageReply({{"data", {{"id", 1}}}, {"total", 1}}), // data not a list
        Json{{"code", 200}, {"msg", "ok"}, {"pagination", nullptr}},
    };
    for (const Json &p : failing)
        EXPECT_THROW(BaseRespPage<Item>::fromJson(p), EnvelopeError) << p.dump();
}

// A refusal comes as {code, msg, data: null} without a page: its code and message over an empty
// page, not a broken reply; a success without a page and a refusal without a message still are.
TEST_F(BaseRespTest, ARefusalWithoutAPageReadsAsItsCodeAndMessage)
{
    const struct {
        Json reply;
        int code;
        const char *msg;
    } refusals[] = {
        {Json{{"code", 500}, {"msg", "任务不存在"}, {"data", nullptr}}, 500, "任务不存在"},
        {Json{{"code", 404}, {"msg", "gone"}}, 404, "gone"},
        {Json{{"code", 401}, {"msg", ""}, {"pagination", nullptr}}, 401, ""},
    };
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.reply.dump());
        const auto r = BaseRespPage<Item>::fromJson(c.reply);
        EXPECT_FALSE(r.isSuccess());
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.msg, QString::fromUtf8(c.msg));
        EXPECT_TRUE(r.pagination.data.isEmpty());
    }
    const Json broken[] = {
        Json{{"code", 200}, {"msg", "ok"}, {"data", nullptr}},
        Json{{"code", 500}, {"data", nullptr}},
        Json{{"code", "500"}, {"msg", "x"}},
        Json{{"code", 500}, {"msg", "x"}, {"pagination", "none"}},
    };
    for (const Json &r : broken)
        EXPECT_THROW(BaseRespPage<Item>::fromJson(r), EnvelopeError) << r.dump();
}

TEST_F(BaseRespTest, Lists)
{
    EXPECT_EQ(BaseRespList<Item>::fromJson(reply({{{"id", 1}}, {{"id", 2}}})).data.size(), 2);
    EXPECT_TRUE(BaseRespList<Item>::fromJson(reply("")).data.isEmpty());
    EXPECT_TRUE(BaseRespList<Item>::fromJson(reply(nullptr)).data.isEmpty());
    // Present but not a list: an empty list, not a failure.
    EXPECT_TRUE(BaseRespList<Item>::fromJson(reply(Json{{"id", 1}})).data.isEmpty());
    EXPECT_THROW(BaseRespList<Item>::fromJson(reply({{{"name", "no id"}}})), EnvelopeError);
    EXPECT_THROW(BaseRespList<Item>::fromJson(reply({5})), EnvelopeError);

    const auto texts = BaseRespList<QString>::fromJson(reply({"a", "b"}));
    EXPECT_EQ(texts.data, (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_THROW(BaseRespList<QString>::fromJson(reply({"a", 1})), EnvelopeError);
}

TEST_F(BaseRespTest, ToJsonPutsDataFirst)
{
    const auto r = BaseResp<Item>::fromJson(reply(Json{{"id", 3}, {"name", "n"}}, 200, "ok"));
    const Json j = r.toJson();
    EXPECT_EQ(j.begin().key(), "data");
    EXPECT_EQ(j.dump(), R"({"data":{"id":3,"name":"n"},"code":200,"msg":"ok"})");
    const auto p = BaseRespPage<Item>::fromJson(pageReply({{"data", {{{"id", 1}}}}, {"total", 1}}));
    EXPECT_EQ(p.toJson().dump(), R"({"data":{"data":[{"id":1,"name":""}]},"code":200,"msg":"ok"})");
}

TEST_F(BaseRespTest, AddingAFactoryTwiceReplacesTheEntry)
{
    const auto before = JsonConverterManager::size();
    JsonConverterManager::addJsonFactory({{std::type_index(typeid(Item)), [](const Json &) {
                                               Item i;
                                               i.id = 99;
                                               return std::any(i);
                                           }}});
    EXPECT_EQ(JsonConverterManager::size(), before);
    EXPECT_EQ(BaseResp<Item>::fromJson(reply(Json{{"id", 1}})).data->id, 99);
}

} // namespace
