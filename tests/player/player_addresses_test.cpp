// What the player hands the engine: the id hash, URI-component paths, stream addresses, and the
// stream-status slot held while a player lives.
#include "ui/cloud/render/player/player_addresses.h"

#include "framework/state.h"
#include "morvex.h"
#include "tessik/nativee_global.h"
#include "utils/player_manager.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace qv;

TEST(PlayerAddressesTest, IdHashMatchesValuesWorkedOutByHand)
{
    // The rows agree with this reckoning: id times 11601 as an unsigned 128-bit product, its high
    // half XOR its low half, that XOR itself shifted right by 32, then the low 30 bits. For 2^62 +
    // 5 the large bit shifts down to bit 30, just outside the mask, which leaves 58005 XOR 2900 =
    // 59841.
    const struct {
        qint64 id, hash;
        const char *why;
    } cases[] = {
        {0, 0, "zero"},
        {1, 11601, "the product fits the low half"},
        {123456789, 924358120, "1432222209189 XOR (it >> 32 = 333), low 30 bits"},
        {-1, 0, "all ones: the product's halves are 11600 and its complement"},
        {(qint64(1) << 62) + 5, 59841, "high half 2900, low half 2^62 + 58005; 58005 XOR 2900"},
        {std::numeric_limits<qint64>::min(), 5800, "2^63 by its pattern: high half 5800, low half 2^63"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(playerIdHash(c.id), c.hash) << c.why;
}

TEST(PlayerAddressesTest, UriComponentKeepsOnlyItsOwnSet)
{
    // The slash is escaped too, so a whole path becomes one component, and a space turns into %20,
    // not a plus sign. Non-ASCII text goes byte by byte through UTF-8: 下 gives %E4%B8%8B.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"AZaz09-_.!~*'()", "AZaz09-_.!~*'()"},
        {"/下载/a b&c", "%2F%E4%B8%8B%E8%BD%BD%2Fa%20b%26c"},
        {";/?:@=+$,#%", "%3B%2F%3F%3A%40%3D%2B%24%2C%23%25"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(encodeUriComponent(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(PlayerAddressesTest, StreamAddressesAskTheEngineWithEncodedPaths)
{
    Platform<TessikBindings>::set(nullptr);
    QTemporaryDir dir;
    const QString docs = dir.path();
    const qint64 s = NativeeGlobal::zeltRunSession(docs, docs, QStringLiteral("device-1"));
    ASSERT_NE(s, 0);
    // Recording starts after the session is made, so the comparison below sees just the two
    // address requests.
    morvex_test_record_calls(true);
    const QString local = localStreamUrl(QStringLiteral("/下载/视频 一.mp4"), s);
    cloudStreamUrl(QStringLiteral("srv-7"), QStringLiteral("/dl/a&b.mkv"), s, QStringLiteral("tk"));
    morvex_test_record_calls(false);
    // The recorder hands over a malloc'd string that the caller must free; the parsed JSON keeps
    // its own copy.
    char *raw = morvex_test_take_calls();
    const auto calls = nlohmann::json::parse(raw);
    std::free(raw);
    using J = nlohmann::json;
    const uint64_t us = uint64_t(s);
    EXPECT_EQ(calls,
              J::array({
                  J{{"fn", "zelt_session_get_stream_url"},
                    {"args", {us, "", "%2F%E4%B8%8B%E8%BD%BD%2F%E8%A7%86%E9%A2%91%20%E4%B8%80.mp4", ""}}},
                  J{{"fn", "zelt_session_get_stream_url"}, {"args", {us, "srv-7", "%2Fdl%2Fa%26b.mkv", "tk"}}},
              }))
        << calls.dump(1);
    // The engine was given %2F for the slashes, while the returned file URL keeps them as
    // separators and escapes what lies between.
    EXPECT_EQ(local, QStringLiteral("file:///%E4%B8%8B%E8%BD%BD/%E8%A7%86%E9%A2%91%20%E4%B8%80.mp4"));
    // The session runs on the temporary directory, so it is closed before dir goes out of scope
    // and deletes it.
    morvex_test_close_session(us);
}

TEST(PlayerAddressesTest, TheSlotFeedsTheHolderWhileItLivesAndEmptiesOnItsEnd)
{
    ProviderContainer container;
    std::function<void(int, int)> slot;
    QList<qint64> sessions;
    // Stands in for the engine's registration. It captures by reference, so slot and sessions are
    // declared outside the inner block and outlive the player's slot object.
    const auto reg = [&](std::function<void(int, int)> h, qint64 session) {
        slot = std::move(h);
        sessions << session;
    };
    {
        StreamStatusSlot player(container, 42, reg);
        ASSERT_TRUE(slot);
        slot(2, 1048576);
        EXPECT_EQ(container.read(playerRequestStateProvider), (PlayerReqestState{2, 1048576}));
        slot(0, 0);
        EXPECT_EQ(container.read(playerRequestStateProvider), (PlayerReqestState{0, 0}));
    }
    EXPECT_FALSE(slot); // nobody's handler until the next player
    // Two registrations for session 42: the handler on construction, an empty one on destruction.
    EXPECT_EQ(sessions, (QList<qint64>{42, 42}));
}

TEST(PlayerAddressesTest, ReleaseClearsEveryFlag)
{
    // The manager is one object for the whole process, so flags left set would carry over into
    // later tests.
    PlayerManager &m = PlayerManager::instance();
    m.isPlayerActive = m.isLoadingVideo = m.noMore = true;
    m.playedIndices = {3, 1};
    m.release();
    EXPECT_FALSE(m.isPlayerActive || m.isLoadingVideo || m.noMore);
    EXPECT_TRUE(m.playedIndices.isEmpty());
}
