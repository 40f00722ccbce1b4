// The record conventions, on a small record that has every kind of field.
#include "framework/record.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Inner {
    qint64 n = 0;
    static constexpr std::string_view typeName = "Inner";
    static constexpr auto fields() { return std::tuple{qv::rec::field<&Inner::n>("n", qv::rec::Required)}; }
    QV_RECORD(Inner)
};

struct Sample {
    QString name; // required
    qint64 count = 7; // default
    double ratio = 0.0; // default
    bool on = false; // default
    std::optional<QString> note;
    QList<qint64> ids;
    std::optional<QList<Inner>> inners;
    std::optional<Inner> inner;
    QString secret; // credential

    static constexpr std::string_view typeName = "Sample";
    static constexpr auto fields()
    {
        using namespace qv::rec;
        return std::tuple{field<&Sample::name>("name", Required),
                          field<&Sample::count>("count"),
                          field<&Sample::ratio>("ratio"),
                          field<&Sample::on>("on"),
                          field<&Sample::note>("note"),
                          field<&Sample::ids>("ids"),
                          field<&Sample::inners>("inners"),
                          field<&Sample::inner>("inner"),
                          field<&Sample::secret>("secret", Credential)};
    }
    QV_RECORD(Sample)
};

Sample readSample(const char *text)
{
    return Sample::fromJson(qv::Json::parse(text));
}

} // namespace

TEST(RecordRead, AbsentAndNullTakeDefaultsOrNull)
{
    for (const char *text : {R"({"name":"a"})", R"({"name":"a","count":null,"ratio":null,"on":null,"note":null,
                              "ids":null,"inners":null,"inner":null,"secret":null,"unknown":[1]})"}) {
        const Sample s = readSample(text);
        EXPECT_EQ(s.name, QStringLiteral("a"));
        EXPECT_EQ(s.count, 7);
        EXPECT_EQ(s.ratio, 0.0);
        EXPECT_FALSE(s.on);
        EXPECT_FALSE(s.note.has_value());
        EXPECT_TRUE(s.ids.isEmpty());
        EXPECT_FALSE(s.inners.has_value());
        EXPECT_FALSE(s.inner.has_value());
    }
}

TEST(RecordRead, WrongKindFailsTheWholeReadEvenWithADefault)
{
    const char *bad[] = {
        R"({})", // required key absent
        R"({"name":null})", // required key null
        R"({"name":5})", // number at a text key
        R"({"name":"a","count":1.0})", // real at an integer key
        R"({"name":"a","count":"1"})", // digits in a string
        R"({"name":"a","count":1e3})", // exponent form
        R"({"name":"a","count":9223372036854775808})", // above INT64_MAX
        R"({"name":"a","ratio":"0.5"})", // string at a real key
        R"({"name":"a","on":1})", // 1 is not true
        R"({"name":"a","note":3})", // nullable text with a number
        R"({"name":"a","ids":[1,null]})", // null list element
        R"({"name":"a","ids":[1,2.5]})", // wrong element kind
        R"({"name":"a","ids":{}})", // object where a list belongs
        R"({"name":"a","inner":{}})", // nested record misses its required key
        R"({"name":"a","inners":[{"n":1},{"n":"2"}]})", // one bad nested element
        R"({"name":"a","inner":[]})", // list where an object belongs
        R"([])", // not an object at all
    };
    for (const char *text : bad)
        EXPECT_THROW(readSample(text), qv::rec::ReadError) << text;
}

TEST(RecordRead, IntegerBoundsAndRealsFromIntegers)
{
    const Sample s = readSample(R"({"name":"","count":9223372036854775807,"ratio":5})");
    EXPECT_EQ(s.count, std::numeric_limits<qint64>::max());
    EXPECT_EQ(s.ratio, 5.0);
    EXPECT_EQ(readSample(R"({"name":"","count":-9223372036854775808})").count, std::numeric_limits<qint64>::min());
}

TEST(RecordWrite, EveryKeyInTableOrderNullsIncludedRealsAsReals)
{
    Sample s;
    s.name = QStringLiteral("n");
    s.inners = QList<Inner>{Inner{3}};
    s.secret = QStringLiteral("tok");
    EXPECT_EQ(
        s.toJson().dump(),
        R"({"name":"n","count":7,"ratio":0.0,"on":false,"note":null,"ids":[],"inners":[{"n":3}],"inner":null,"secret":"tok"})");
    // and it reads back to an equal record
    EXPECT_EQ(Sample::fromJson(s.toJson()), s);
}

TEST(RecordEquality, RealsNumericallyNaNBitwiseAndHashesAgree)
{
    Sample a;
    Sample b;
    a.ratio = std::nan("");
    b.ratio = a.ratio;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    a.ratio = 0.0;
    b.ratio = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    b.inner = Inner{1};
    EXPECT_NE(a, b);
    a.inner = Inner{1};
    EXPECT_EQ(a, b);

    // an empty list and no list are different values
    a.inners = QList<Inner>{};
    EXPECT_NE(a, b);
}

TEST(RecordText, FieldsInTableOrderWithoutCredentials)
{
    Sample s;
    s.name = QStringLiteral("x");
    s.ratio = 2;
    s.ids = {1, 2};
    s.inner = Inner{4};
    s.secret = QStringLiteral("must-not-show");
    const QString text = s.toString();
    EXPECT_EQ(text,
              QStringLiteral("Sample(name: x, count: 7, ratio: 2.0, on: false, note: null, ids: [1, 2], "
                             "inners: null, inner: Inner(n: 4))"));
    EXPECT_FALSE(text.contains(QStringLiteral("must-not-show")));
}

TEST(RecordFields, VisitorSeesEveryFieldInTableOrderAndCanWrite)
{
    Sample s = readSample(R"({"name":"a","count":3})");
    QStringList keys;
    QList<unsigned> flags;
    qv::rec::forEachField(s, [&](std::string_view key, unsigned f, auto &member) {
        keys << QString::fromLatin1(key.data(), qsizetype(key.size()));
        flags << f;
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(member)>, qint64>)
            member = 11;
    });
    EXPECT_EQ(keys,
              QStringList({QStringLiteral("name"), QStringLiteral("count"), QStringLiteral("ratio"),
                           QStringLiteral("on"), QStringLiteral("note"), QStringLiteral("ids"),
                           QStringLiteral("inners"), QStringLiteral("inner"), QStringLiteral("secret")}));
    EXPECT_EQ(flags.front(), unsigned(qv::rec::Required));
    EXPECT_EQ(flags.back(), unsigned(qv::rec::Credential));
    EXPECT_EQ(s.count, 11);

    // A const record hands out const members: the values match the writer's output.
    const Sample c = s;
    std::vector<std::string> written;
    qv::rec::forEachField(c, [&](std::string_view key, unsigned, const auto &) { written.emplace_back(key); });
    std::vector<std::string> jsonKeys;
    const qv::Json json = c.toJson();
    for (const auto &item : json.items())
        jsonKeys.push_back(item.key());
    EXPECT_EQ(written, jsonKeys);
}
