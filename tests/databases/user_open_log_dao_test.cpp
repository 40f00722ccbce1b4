// The user DAO with its repository mixin, and the play-history DAO.
#include "databases/app_database.h"
#include "databases/dao/dao_providers.h"
#include "databases/dao/open_log_dao.h"
#include "databases/dao/user_dao.h"
#include "databases/user_repository.h"
#include "db_fixture.h"
#include "framework/clock.h"

using namespace qv;

namespace {

using qv::test::Backend;

// Each TEST_P below runs once per Backend. The parameter reaches DbTest::SetUp through backend(),
// so the choice between the C interface and QSqlQuery is made before the first statement of a test
// runs.
class DaoTest : public qv::test::DbTest, public ::testing::WithParamInterface<Backend>
{
protected:
    Backend backend() const override { return GetParam(); }

    // The base set-up has to come first: it points the manager at this test's temporary folder and
    // picks the backend, and only then may initSqlDatabase work on that database.
    void SetUp() override
    {
        DbTest::SetUp();
        AppDatabase::initSqlDatabase();
    }

    // Both credentials are filled in on purpose: a test that finds them empty in the table then
    // proves that the insert dropped them.
    static User user(const char *uid)
    {
        User u;
        u.uid = QLatin1String(uid);
        u.token = QStringLiteral("session-secret");
        u.downloadToken = QStringLiteral("download-secret");
        u.nickname = QStringLiteral("nick ") + u.uid;
        u.coin = 3;
        u.isVip = 1;
        u.phone = QStringLiteral("123");
        return u;
    }

    // The title follows fileId, so log(100, 7, 70) is "video 7". The times are fixed, which lets a
    // row read back be compared with a second call of log() using the same arguments.
    static OpenLog log(qint64 openLogId, qint64 fileId, qint64 ovid, const char *uid = "u1")
    {
        OpenLog l;
        l.openLogId = openLogId;
        l.title = QStringLiteral("video %1").arg(fileId);
        l.createTime = 1000;
        l.position = 5;
        l.length = 600000;
        l.fileId = fileId;
        l.fileType = 1;
        l.ovid = ovid;
        l.img = QStringLiteral("http://img");
        l.userUid = QLatin1String(uid);
        l.updateTime = 2000;
        return l;
    }
};

struct Repo : UserRepository {
};

} // namespace

// The generator ends each test's name with the backend, so a failure shows which of the two paths
// broke.
INSTANTIATE_TEST_SUITE_P(Backends, DaoTest, ::testing::Values(Backend::cInterface, Backend::qSqlQuery),
                         [](const auto &info) { return qv::test::backendName(info.param); });

// Two log-ins through the repository must leave one row, the later one, and its id must be greater
// than the first even though the first row is gone.
TEST_P(DaoTest, UserRowIsReplacedAtEachLogInAndHoldsNoCredential)
{
    UserDAOImpl dao;
    EXPECT_FALSE(dao.findByUser().has_value());

    Repo repo;
    const qint64 first = repo.inserUser(user("u1"));
    const qint64 second = repo.inserUser(user("u2"));
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from user")).toInt(), 1);
    // In SQL, joining text with NULL gives NULL. A result of exactly "|" therefore shows that both
    // columns hold empty text and not NULL.
    EXPECT_EQ(sql(QStringLiteral("select token || '|' || downloadToken from user")).toString(), QStringLiteral("|"));

    const auto back = dao.findByUser();
    ASSERT_TRUE(back.has_value());
    // The expected record is the inserted one minus its two credentials, so the comparison also
    // covers the fields that must survive the round trip.
    User want = user("u2");
    want.token.clear();
    want.downloadToken.clear();
    EXPECT_EQ(*back, want);

    EXPECT_EQ(dao.deleteAll(), 1);
    EXPECT_FALSE(dao.findByUser().has_value());
    EXPECT_EQ(dao.deleteAll(), 0);
}

// The trigger makes the insert of "u2" fail inside SQLite. If the DAO has removed "u1" by then,
// the removal must be undone together with the failed insert.
TEST_P(DaoTest, FailedUserInsertKeepsThePreviousRow)
{
    UserDAOImpl dao;
    dao.insert(user("u1"));
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON user BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_THROW(dao.insert(user("u2")), DatabaseError);
    const auto back = dao.findByUser();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->uid, QStringLiteral("u1"));
    // The connection is usable afterwards.
    sql(QStringLiteral("DROP TRIGGER refuse"));
    dao.insert(user("u3"));
    EXPECT_EQ(dao.findByUser()->uid, QStringLiteral("u3"));
}

// The seeded row is (100, 7, 70). Each refused case repeats just one of its three identifiers, so
// a check that is lost for any of them shows up under that case's name.
TEST_P(DaoTest, OpenLogInsertRefusesAnyKnownFileIdOvidOrLogId)
{
    OpenLogoDAOImpl dao;
    const qint64 id = dao.insert(log(100, 7, 70));
    EXPECT_GT(id, 0);

    struct Case {
        const char *name;
        OpenLog entry;
        bool inserted;
    };
    const Case cases[] = {
        {"same fileId", log(101, 7, 71), false},
        {"same ovid", log(102, 8, 70), false},
        {"same openLogId only", log(100, 9, 72), false},
        {"all new", log(103, 10, 73), true},
    };
    for (const Case &c : cases) {
        // A refusal is told by a result that is not positive, not by an exception.
        const qint64 r = dao.insert(c.entry);
        EXPECT_EQ(r > 0, c.inserted) << c.name;
    }
    // Two rows are the seeded one and "all new". The lookup by fileId 7 then shows that the
    // refused entries did not overwrite the seeded row.
    EXPECT_EQ(dao.findAll(QStringLiteral("u1")).size(), 2);
    EXPECT_EQ(dao.findByFileId(7), log(100, 7, 70));
    EXPECT_EQ(dao.findByOvId(73), log(103, 10, 73));
    EXPECT_FALSE(dao.findByOvId(99).has_value());
}

TEST_P(DaoTest, OpenLogListsAndDeletes)
{
    OpenLogoDAOImpl dao;
    EXPECT_TRUE(dao.findAll(QStringLiteral("u1")).isEmpty());
    dao.insert(log(1, 7, 8));
    dao.insert(log(2, 9, 7, "u2"));
    dao.insert(log(3, 11, 12));
    const auto mine = dao.findAll(QStringLiteral("u1"));
    ASSERT_EQ(mine.size(), 2);
    // The list must come in this order: entry 1 before entry 3, with the entry of "u2" left out.
    EXPECT_EQ(mine[0].openLogId, 1);
    EXPECT_EQ(mine[1].openLogId, 3);

    // Deletes by "ovid": the row whose ovid is 7, not the one whose fileId is 7.
    EXPECT_EQ(dao.deleteByFileId(7), 1);
    EXPECT_TRUE(dao.findByFileId(7).has_value());
    EXPECT_FALSE(dao.findByFileId(9).has_value());
    // The two rows are entries 1 and 3, both of "u1", as entry 2 went with the delete above.
    EXPECT_EQ(dao.deleteAll(), 2);
    EXPECT_EQ(dao.deleteAll(), 0);
}

// A comparison with NULL matches no row in SQL, so a null QString bound as NULL would find
// nothing. Null and empty texts must both find the row stored with an empty uid.
TEST_P(DaoTest, OpenLogOfAnEmptyUserUidIsFoundByAnEmptyText)
{
    OpenLogoDAOImpl dao;
    dao.insert(log(1, 7, 8, ""));
    dao.insert(log(2, 9, 10, "u1"));
    for (const QString &empty : {QString(), QStringLiteral("")}) {
        SCOPED_TRACE(empty.isNull() ? "null" : "empty");
        const auto found = dao.findAll(empty);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].openLogId, 1);
        EXPECT_FALSE(found[0].userUid.isNull());
    }
}

TEST_P(DaoTest, VideoPositionUpdateChangesPositionLengthAndTimeOfEachRow)
{
    // With the clock fixed, the updateTime written by the update is known exactly and can be
    // compared below.
    FakeClock clock(1'750'000'000'000);
    ClockOverride use(clock);
    OpenLogoDAOImpl dao;
    // With no matching row the update reports 0 and must not create an entry.
    EXPECT_EQ(dao.updateVideoPostion(95, 700000, 7), 0);
    EXPECT_TRUE(dao.findAll(QStringLiteral("u1")).isEmpty());

    dao.insert(log(1, 7, 8));
    dao.insert(log(2, 20, 21));
    // A second row for the same file (the table allows it when written by other means).
    OpenLog twin = log(5, 7, 9, "u2");
    twin.title = QStringLiteral("twin");
    // Written in plain SQL because dao.insert refuses a fileId that is already in the table.
    sql(QStringLiteral(
        "insert into open_log (openLogId, title, createTime, position, length, fileId, fileType, ovid, "
        "img, userUid, updateTime) values (5, 'twin', 1000, 5, 600000, 7, 1, 9, 'http://img', 'u2', 2000)"));

    // The update matches by fileId 7 alone, across users: entry 1 of "u1" and the twin of "u2"
    // make 2, while the entry with fileId 20 stays as it was.
    EXPECT_EQ(dao.updateVideoPostion(95, 700000, 7), 2);
    auto change = [&](OpenLog l) {
        l.position = 95;
        l.length = 700000;
        l.updateTime = 1'750'000'000'000;
        return l;
    };
    EXPECT_EQ(dao.findAll(QStringLiteral("u1")), QList<OpenLog>({change(log(1, 7, 8)), log(2, 20, 21)}));
    EXPECT_EQ(dao.findAll(QStringLiteral("u2")), QList<OpenLog>({change(twin)}));
}

// Two reads from one container must give the same object. The empty results at the end show that
// both DAOs also work on the database made in SetUp.
TEST_P(DaoTest, HoldersKeepOneDaoEach)
{
    ProviderContainer c;
    const std::shared_ptr<CloudFileDAO> files = c.read(cloudFileDaoProvider);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(c.read(cloudFileDaoProvider), files);
    const std::shared_ptr<UserDAO> users = c.read(userDaoProvider);
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(c.read(userDaoProvider), users);
    EXPECT_FALSE(users->findByUser().has_value());
    EXPECT_TRUE(files->findAllCloudFile().isEmpty());
}
