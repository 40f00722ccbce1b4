// The player's caches: the page cache's shared keys, its age boundary on the fake clock and its
// renewal by storing; the grant cache's split.
#include "framework/clock.h"
#include "framework/state.h"
#include "utils/cloud_file_cache.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Runs the page cache against a fake clock and the grant cache against plain lookups. A page is
// stored under a pair of ids, read back and aged by advancing the clock; eviction comes from a
// direct evict() call or from the timer of a cache that a provider container made. The grant cache
// is static, so its test clears it before the first lookup.
QList<CloudFileData> page(std::initializer_list<qint64> ids)
{
    QList<CloudFileData> rows;
    for (qint64 id : ids) {
        CloudFileData r;
        r.fileId = id;
        rows.append(r);
    }
    return rows;
}

class CloudFileCacheTest : public ::testing::Test
{
protected:
    FakeClock clock;
    // Members are built in this order and destroyed in reverse: the container goes first, while
    // the fake clock is still installed, and the clock outlives the override that refers to it.
    ClockOverride over{clock};
    ProviderContainer container;
};

} // namespace

TEST_F(CloudFileCacheTest, PairsWithTheSameSumShareOneEntry)
{
    auto cache = container.read(cloudFileCacheProvider);
    // 1 + 100 and 0 + 101 both give 101, so the store under (0, 101) below replaces this page; 2 +
    // 100 gives 102 and finds nothing.
    cache->setCloudFileChilds(1, 100, page({1, 2}));
    auto hit = cache->getCloudFileChilds(0, 101);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->size(), 2);
    cache->setCloudFileChilds(0, 101, page({}));
    ASSERT_TRUE(cache->getCloudFileChilds(1, 100).has_value());
    EXPECT_TRUE(cache->getCloudFileChilds(1, 100)->isEmpty()); // an empty page is cached too
    EXPECT_EQ(cache->size(), 1);
    EXPECT_FALSE(cache->getCloudFileChilds(2, 100).has_value());
}

TEST_F(CloudFileCacheTest, BoundaryAndRenewal)
{
    struct Case {
        const char *name;
        qint64 storedBeforeTick;
        bool kept;
    };
    const Case cases[] = {{"younger", 1'799'999, true}, {"exactly", 1'800'000, true}, {"older", 1'800'001, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CloudFileCache cache;
        cache.setCloudFileChilds(0, 7, page({7}));
        clock.advance(std::chrono::milliseconds(c.storedBeforeTick));
        cache.evict();
        EXPECT_EQ(cache.getCloudFileChilds(0, 7).has_value(), c.kept);
    }

    // Reading does not renew; storing again does.
    CloudFileCache cache;
    cache.setCloudFileChilds(0, 7, page({7}));
    clock.advance(1'000'000ms);
    (void)cache.getCloudFileChilds(0, 7);
    // 1,000,000 + 800,001 ms puts the entry 1 ms past the limit; had the read renewed it, it would
    // be 800,001 ms old and kept.
    clock.advance(800'001ms);
    cache.evict();
    EXPECT_FALSE(cache.getCloudFileChilds(0, 7).has_value());
    cache.setCloudFileChilds(0, 7, page({7}));
    clock.advance(1'000'000ms);
    cache.evict();
    EXPECT_TRUE(cache.getCloudFileChilds(0, 7).has_value());
}

TEST_F(CloudFileCacheTest, HolderTimerRunsAndDisposeEmpties)
{
    std::shared_ptr<CloudFileCache> cache;
    {
        ProviderContainer c;
        cache = c.read(cloudFileCacheProvider);
        cache->setCloudFileChilds(0, 3, page({3}));
        EXPECT_EQ(clock.activeTimers(), 1);
        clock.advance(1'800'000ms); // stored exactly the age: kept
        EXPECT_EQ(cache->size(), 1);
        // The page is now 3,600,000 ms old and goes without an evict() call from the test.
        clock.advance(1'800'000ms);
        EXPECT_EQ(cache->size(), 0);
        cache->setCloudFileChilds(0, 4, page({4}));
    }
    // The test's own pointer keeps the cache object alive past its container, so disposal itself
    // must have stopped the timer and emptied the cache.
    EXPECT_EQ(clock.activeTimers(), 0);
    EXPECT_EQ(cache->size(), 0);
}

TEST(CloudFileInfoCacheTest, GetUrlSplitsTheStoredText)
{
    CloudFileInfoCache::clearForTest();
    EXPECT_FALSE(CloudFileInfoCache::getUrl(42).has_value());
    CloudFileInfoCache::setUrl(42, QStringLiteral("9001___tok-a"));
    EXPECT_EQ(*CloudFileInfoCache::getUrl(42), (QStringList{QStringLiteral("9001"), QStringLiteral("tok-a")}));
    CloudFileInfoCache::setUrl(42, QStringLiteral("9002___tok-b"));
    EXPECT_EQ(CloudFileInfoCache::getUrl(42)->last(), QStringLiteral("tok-b"));
    EXPECT_FALSE(CloudFileInfoCache::getUrl(43).has_value());
}
