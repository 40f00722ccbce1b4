// List orders: every stored order over rows with size 0 and many equal keys, and the download
// list's groups.
#include "await_task.h"
#include "data/cloud_file_wrappers.h"
#include "databases/settings.h"
#include "platform/secure_store.h"
#include "utils/sort_util.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace qv;

namespace {

// Checks list sorting on small in-memory rows, then on a stored preference. The helpers build
// rows, read titles back in order and make large random lists with repeated keys. Fixed tables pin
// the exact order where titles differ; the random lists are checked by rule instead, since rows
// with equal keys may land in either order. The fixture gives the preference its own temporary
// file, and the index has to be stored before the sort that reads it. The last test covers the
// grouping of download records by operation.
CloudFileData row(qint64 id, const QString &title, qint64 length = 0, qint64 created = 0,
                  FileOperation op = FileOperation::normal)
{
    CloudFileData r;
    r.fileId = id;
    r.title = title;
    r.length = length;
    r.createTime = created;
    r.operation = qint64(op);
    return r;
}

QStringList titles(const QList<CloudFileData> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.title;
    return out;
}

// Many rows with few distinct keys, a third of them of size 0: the comparison must stay a
// strict weak ordering or std::sort may run off the end (asan catches that).
QList<CloudFileData> crowd(int n, unsigned seed)
{
    // A fixed seed makes the generator repeat the same list, so a failing seed and size can be run
    // again.
    std::mt19937 rng(seed);
    QList<CloudFileData> rows;
    for (int i = 0; i < n; ++i) {
        // Zero comes up in two ways: directly one time in three, and from a zero factor one time
        // in four of the rest. That is 1/3 + 2/3 * 1/4, so about half the rows; the others get
        // 1000, 2000 or 3000.
        const qint64 len = rng() % 3 == 0 ? 0 : qint64(rng() % 4) * 1000;
        rows << row(i, QStringLiteral("t%1").arg(rng() % 5), len, qint64(rng() % 4));
    }
    return rows;
}

TEST(SortUtil, NameComparesUtf16CodeUnits)
{
    // Code unit order has no notion of numbers or case: "A10" comes before "A2" because '1' is
    // below '2', and "B" before "a" because capitals have lower codes.
    QList<CloudFileData> rows{row(1, QStringLiteral("b")),    row(2, QStringLiteral("中文")),
                              row(3, QStringLiteral("B")),    row(4, QStringLiteral("a")),
                              row(5, QString(QChar(0xFF21))), row(6, QString::fromUtf8("\xF0\x9F\x98\x80")),
                              row(7, QStringLiteral("A2")),   row(8, QStringLiteral("A10"))};
    SortUtil::sortBy(rows, FileSort::name);
    // The emoji's high surrogate (D83D) sorts before U+FF21, as code units do.
    EXPECT_EQ(titles(rows),
              (QStringList{QStringLiteral("A10"), QStringLiteral("A2"), QStringLiteral("B"), QStringLiteral("a"),
                           QStringLiteral("b"), QStringLiteral("中文"), QString::fromUtf8("\xF0\x9F\x98\x80"),
                           QString(QChar(0xFF21))}));
    SortUtil::sortName(static_cast<QList<CloudFileData> *>(nullptr)); // a missing list is ignored
}

TEST(SortUtil, EveryOrderOverZeroSizesAndEqualKeys)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        // 0 and 1 leave the neighbour loop with no pair to compare. At 5000 rows, five titles,
        // four times and four sizes guarantee long runs of equal keys.
        for (int n : {0, 1, 2, 17, 300, 5000}) {
            const auto original = crowd(n, seed);
            auto time = original;
            SortUtil::sortBy(time, FileSort::time);
            auto name = original;
            SortUtil::sortBy(name, FileSort::name);
            auto size = original;
            SortUtil::sortBy(size, FileSort::length);
            for (const auto *sorted : {&time, &name, &size}) {
                ASSERT_EQ(sorted->size(), original.size());
                // crowd numbers its rows from 0 upwards, so a is already ascending and only b
                // needs sorting. Equal lists then mean that no row was lost or doubled, which the
                // order checks below would not notice.
                QList<qint64> a, b;
                for (int i = 0; i < n; ++i) {
                    a << original[i].fileId;
                    b << (*sorted)[i].fileId;
                }
                std::sort(b.begin(), b.end());
                ASSERT_EQ(a, b) << "not a permutation";
            }
            for (int i = 1; i < n; ++i) {
                EXPECT_GE(time[i - 1].createTime, time[i].createTime);
                // Asks that the later title is not less than the earlier one, which lets equal
                // titles stand side by side.
                EXPECT_FALSE(SortUtil::titleLess(name[i].title, name[i - 1].title));
                const auto &p = size[i - 1], &c = size[i];
                // Once a row of size 0 appears, its successor must be 0 too, so pair by pair all
                // zeros are held to the end. A sized row followed by a zero is the one boundary
                // and needs no check.
                if (p.length == 0) {
                    EXPECT_EQ(c.length, 0) << "a size-0 row before a sized one at " << i;
                    EXPECT_FALSE(SortUtil::titleLess(c.title, p.title));
                } else if (c.length != 0) {
                    EXPECT_GE(p.length, c.length);
                    if (p.length == c.length) {
                        EXPECT_FALSE(SortUtil::titleLess(c.title, p.title));
                    }
                }
            }
        }
    }
}

TEST(SortUtil, SizeOrderPutsFoldersLastByTitle)
{
    QList<CloudFileData> rows{row(1, QStringLiteral("folder b")),   row(2, QStringLiteral("small"), 10),
                              row(3, QStringLiteral("folder a")),   row(4, QStringLiteral("big"), 900),
                              row(5, QStringLiteral("same y"), 10), row(6, QStringLiteral("same x"), 10)};
    SortUtil::sortBy(rows, FileSort::length);
    // 900 leads, the three rows of 10 follow by title, and the rows left at the default size 0
    // close the list by title.
    EXPECT_EQ(titles(rows),
              (QStringList{QStringLiteral("big"), QStringLiteral("same x"), QStringLiteral("same y"),
                           QStringLiteral("small"), QStringLiteral("folder a"), QStringLiteral("folder b")}));
    // Rows behind pointers and of a wrapper type sort the same way.
    QList<std::shared_ptr<const CloudFile>> refs;
    // Prepending reverses the sorted rows, so the second sort has real work to do. The titles are
    // all different, which leaves one valid result to compare with.
    for (const auto &r : rows)
        refs.prepend(std::make_shared<DownloadCloudFile>(r));
    SortUtil::sortBy(refs, FileSort::length);
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(refs[i]->getFileTitle(), rows[i].title);
}

class StoredOrderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Settings::shutdown();
        // The preference file lives in the temporary folder, and waiting here means the settings
        // are ready before a test body stores an index.
        test::awaitTask(
            Settings::initAppData(dir.filePath(QStringLiteral("prefs.json")), std::make_shared<MemorySecureStore>()));
    }
    void TearDown() override { Settings::shutdown(); }
    QTemporaryDir dir;
};

TEST_F(StoredOrderTest, SortFollowsTheStoredIndex)
{
    const QList<CloudFileData> rows{row(1, QStringLiteral("b"), 5, 30), row(2, QStringLiteral("c"), 0, 10),
                                    row(3, QStringLiteral("a"), 7, 20)};
    struct Case {
        qint64 index;
        QStringList order;
    };
    // Index 0 puts the newest first: times 30, 20, 10 give b, a, c. Index 1 goes by title, and
    // index 2 by size, where 7, 5, 0 give a, b, c.
    const Case cases[] = {
        {0, {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}},
        {1, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {2, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {7, {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}}, // no such order: left alone
    };
    for (const auto &c : cases) {
        // The sort takes no order argument and reads the stored index, so the write has to finish
        // first.
        test::awaitTask(Settings::fileSort(c.index));
        auto sorted = rows;
        SortUtil::sort(sorted);
        EXPECT_EQ(titles(sorted), c.order) << c.index;
    }
}

TEST(SortUtil, DownloadFileSortGroups)
{
    using O = FileOperation;
    const QList<CloudFileData> records{
        row(1, QStringLiteral("z done"), 0, 0, O::normal), row(2, QStringLiteral("q2"), 0, 0, O::queue),
        row(3, QStringLiteral("d2"), 0, 0, O::download),   row(4, QStringLiteral("p"), 0, 0, O::pause),
        row(5, QStringLiteral("a done"), 0, 0, O::normal), row(6, QStringLiteral("f"), 0, 0, O::fail),
        row(7, QStringLiteral("d1"), 0, 0, O::download),   row(8, QStringLiteral("q1"), 0, 0, O::queue),
        row(9, QStringLiteral("c"), 0, 0, O::compute),     row(10, QStringLiteral("m done"), 0, 0, O::normal)};
    const auto shown = SortUtil::downloadFileSort(records);
    // Finished rows lead and keep the order of the records, although "a done" would come before "z
    // done" by title. Running and queued rows follow, each group by title: d2 was recorded before
    // d1 yet comes after it.
    EXPECT_EQ(titles(shown),
              (QStringList{QStringLiteral("z done"), QStringLiteral("a done"), QStringLiteral("m done"),
                           QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("q1"), QStringLiteral("q2"),
                           QStringLiteral("c"), QStringLiteral("f"), QStringLiteral("p")}));
    EXPECT_EQ(titles(records).first(), QStringLiteral("z done")); // the given list is not changed
    EXPECT_TRUE(SortUtil::downloadFileSort(QList<CloudFileData>{}).isEmpty());
}

} // namespace
