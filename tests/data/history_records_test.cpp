// The play-history record: eight required keys, three defaulted ones, copy-with for saved positions.
#include "data/open_log.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {
// Leaves out img, userUid and updateTime, the three keys that have defaults.
const char *kEight = R"({"openLogId":11,"title":"movie.mkv","createTime":1700000000000,"position":95,
    "length":600000,"fileId":7,"fileType":1,"ovid":8})";
}

TEST(OpenLog, EightRequiredKeysAloneReadAndWriteBackEleven)
{
    const OpenLog o = OpenLog::fromJson(Json::parse(kEight));
    EXPECT_EQ(o.position, 95);
    EXPECT_EQ(o.length, 600000);
    EXPECT_TRUE(o.img.isEmpty());
    EXPECT_TRUE(o.userUid.isEmpty());
    EXPECT_EQ(o.updateTime, 0);
    // The defaulted keys are written out as well, after the required ones, so a record read from
    // eight keys is stored with eleven.
    EXPECT_EQ(o.toJson().dump(),
              R"({"openLogId":11,"title":"movie.mkv","createTime":1700000000000,"position":95,)"
              R"("length":600000,"fileId":7,"fileType":1,"ovid":8,"img":"","userUid":"",)"
              R"("updateTime":0})");
    EXPECT_EQ(OpenLog::fromJson(o.toJson()), o);
}

TEST(OpenLog, EachRequiredKeyAndEachWrongKindFails)
{
    // A required key fails in two ways, when it is missing and when it is null; null does not
    // stand for a default here.
    for (const char *key : {"openLogId", "title", "createTime", "position", "length", "fileId", "fileType", "ovid"}) {
        Json j = Json::parse(kEight);
        j.erase(key);
        EXPECT_THROW(OpenLog::fromJson(j), rec::ReadError) << key;
        // Starts again from the full record, so that the null is the only fault.
        j = Json::parse(kEight);
        j[key] = nullptr;
        EXPECT_THROW(OpenLog::fromJson(j), rec::ReadError) << key;
    }
    // A fractional position is refused rather than rounded, and the optional img and updateTime
    // must still have the right kind when present.
    for (auto [key, value] :
         {std::pair<const char *, Json>{"position", 95.5}, {"img", 1}, {"updateTime", "0"}, {"title", false}}) {
        Json j = Json::parse(kEight);
        j[key] = value;
        EXPECT_THROW(OpenLog::fromJson(j), rec::ReadError) << key;
    }
    // a row of the local table carries its own "id", which the reader ignores
    Json row = Json::parse(kEight);
    row["id"] = 3;
    EXPECT_EQ(OpenLog::fromJson(row), OpenLog::fromJson(Json::parse(kEight)));
}

// Only the three fields set in the lambda change. The ids stay, so the saved copy still refers to
// the same entry, and the source keeps its position of 95.
TEST(OpenLog, CopyWithAPositionKeepsTheIdentifiers)
{
    const OpenLog o = OpenLog::fromJson(Json::parse(kEight));
    const OpenLog saved = o.copyWith([](OpenLog &c) {
        c.position = 120;
        c.length = 610000;
        c.updateTime = 1700000005000;
    });
    EXPECT_EQ(saved.openLogId, 11);
    EXPECT_EQ(saved.fileId, 7);
    EXPECT_EQ(saved.ovid, 8);
    EXPECT_NE(saved, o);
    EXPECT_EQ(o.position, 95);
    EXPECT_TRUE(saved.toString().startsWith(QStringLiteral("OpenLog(openLogId: 11, title: movie.mkv, ")));
}
