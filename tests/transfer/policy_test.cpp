// The network policy over sequences of connectivity events: the remembered list, the rows, the
// uploads, and what a cable or an allowed mobile link changes (nothing).
#include "transfer_fixture.h"

namespace qv::test {
namespace {

// Rows go straight into the local table, past the hand-off and the pump, so a test fixes
// operation, status and account itself and then judges what the policy makes of them.
class PolicyTest : public TransferTest
{
protected:
    // The title doubles as the end of the url and of the fid, which is how "up" is found again as
    // downloads + "/up". An empty uid means the fixture's signed-in user. Download rows go in
    // through insertDownload, the others through insertUrl.
    void put(qint64 id, const QString &title, FileOperation op, FileStatus status = FileStatus::download,
             const QString &uid = {})
    {
        CloudFileData r;
        r.fileId = id;
        r.title = title;
        r.url = downloads + QLatin1Char('/') + title;
        r.fid = QStringLiteral("fid-") + title;
        r.folderId = -1;
        r.operation = qint64(op);
        r.status = qint64(status);
        r.uid = uid.isEmpty() ? user.uid : uid;
        if (status == FileStatus::download)
            dao()->insertDownload(DownloadCloudFile(r));
        else
            dao()->insertUrl(r);
    }
    QStringList remembered() { return Settings::unexpectedStopDownloadCloudFile(); }
};

TEST_F(PolicyTest, SequencesOfLinks)
{
    using C = ConnectivityResult;
    using O = FileOperation;
    // The titles are out of step with the ids so that title order can be told from id order: the
    // running pair 1 "b" and 2 "a" gives 2, 1, and the waiting 3 "e", 4 "c", 5 "d" gives 4, 5, 3.
    put(1, QStringLiteral("b"), O::download);
    put(2, QStringLiteral("a"), O::download);
    put(3, QStringLiteral("e"), O::queue);
    put(4, QStringLiteral("c"), O::queue, FileStatus::download, QStringLiteral("someone-else"));
    put(5, QStringLiteral("d"), O::queue);
    put(6, QStringLiteral("p"), O::pause);
    put(7, QStringLiteral("n"), O::normal);
    put(8, QStringLiteral("up"), O::upload, FileStatus::upload);
    container->read(connectivityProvider);

    // A step starts from what the step before left in the table, the settings and the list, so
    // their order is part of the test. An empty rows map checks the list alone.
    struct Step {
        const char *what;
        std::function<void()> before;
        QList<C> link;
        QStringList remembered;
        std::map<qint64, O> rows;
    };
    const QStringList once{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("5"),
                           QStringLiteral("3")};
    const Step steps[] = {
        {"a cable changes nothing", {}, {C::ethernet}, {}, {{1, O::download}, {3, O::queue}, {8, O::upload}}},
        {"mobile: running ones first, then waiting ones, each by title, every account's",
         {},
         {C::mobile},
         once,
         {{1, O::pause}, {2, O::pause}, {3, O::queue}, {4, O::queue}, {6, O::pause}, {7, O::normal}, {8, O::fail}}},
        {"mobile again: the waiting ones are remembered twice",
         {},
         {C::mobile},
         once + QStringList{QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("3")},
         {}},
        {"an allowed mobile link changes nothing",
         [] { Settings::allowMobileNetwork(true); },
         {C::mobile},
         once + QStringList{QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("3")},
         {}},
        {"a remembered row deleted, then Wi-Fi: all queued again, the list emptied",
         [&] {
             Settings::allowMobileNetwork(false);
             // Id 5 is in the list twice by now, so two of its eight texts have lost their row and
             // six can still be queued.
             dao()->deleteFileId(5);
         },
         {C::wifi},
         {},
         {{1, O::queue}, {2, O::queue}, {3, O::queue}, {4, O::queue}, {6, O::pause}, {7, O::normal}, {8, O::fail}}},
    };
    for (const Step &s : steps) {
        if (s.before)
            s.before();
        connectivity->set(s.link);
        EXPECT_EQ(remembered(), s.remembered) << s.what;
        for (const auto &[id, op] : s.rows) {
            // A row that is gone reads as drity, which no step expects, so a missing record fails
            // the check as well.
            const auto r = dao()->findByCloudFileId(id);
            if (id == 8)
                EXPECT_EQ(FileOperation(dao()->findByUrl(downloads + QStringLiteral("/up"))->operation), op) << s.what;
            else
                EXPECT_EQ(r ? FileOperation(r->operation) : O::drity, op) << s.what << " row " << id;
        }
    }
    // One queue entry per remembered text with a row: 2, 1, 4, 3, 4, 3.
    EXPECT_EQ(components().queueSize(), 6);
}

} // namespace
} // namespace qv::test
