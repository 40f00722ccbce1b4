// The play-history manager against devservice: which requests each operation sends with the
// upload switch on and off, what each reply does to the local table, and the synchronisation
// beside another user's rows.
#include "history_fixture.h"

#include "databases/dao/dao_providers.h"
#include "databases/dao/open_log_dao.h"
#include "services/open_log_manager.h"

using namespace qv;
using namespace qv::test;

namespace {

// Fills the fields that the tests don't vary with fixed values. An empty title becomes one made
// from the file id, such as "clip 11".
OpenLog makeLog(qint64 openLogId, qint64 fileId, qint64 ovid, const QString &userUid, const QString &title = {})
{
    OpenLog r;
    r.openLogId = openLogId;
    r.title = title.isEmpty() ? QStringLiteral("clip %1").arg(fileId) : title;
    r.createTime = 1000;
    r.position = 5;
    r.length = 60000;
    r.fileId = fileId;
    r.fileType = 1;
    r.ovid = ovid;
    r.userUid = userUid;
    r.updateTime = 7;
    return r;
}

// Manager and DAO are read from the same container, so rows put in through dao() are the ones the
// manager works on, and its writes can be checked directly.
class OpenLogManagerTest : public HistoryTest
{
protected:
    OpenLogManager &manager() { return *container().read(openLogManagerProvider); }
    OpenLogoDAO &dao() { return *container().read(openLogDaoProvider); }
    void setUpload(bool on) { awaitTask(Settings::allowUploadOpenLog(on)); }
};

} // namespace

// Upload on/off × reply (200 with an id, another code, no reply).
TEST_F(OpenLogManagerTest, AddFollowsSwitchAndReply)
{
    // The answers differ in what the caller sees: a refusal is a reply with another code and the
    // call completes, while none means that the connection gives no reply and the call throws.
    enum Reply { ok200, refused, none };
    struct Case {
        const char *name;
        bool upload;
        Reply reply;
        int requests;
        bool rowStored;
        bool serviceId; // the stored row has the service's id, not the provisional -5
    };
    // Without a reply no row is stored, so the local insert has to come after the request. A
    // refusal still stores the row, but under the provisional id -5. With upload off the reply
    // column has no effect, since nothing is sent.
    const Case cases[] = {
        {"off", false, ok200, 0, true, false},
        {"on_200", true, ok200, 1, true, true},
        {"on_refused", true, refused, 1, true, false},
        {"on_no_reply", true, none, 1, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A row for file 11 left from the previous case would count as a duplicate, and the new
        // one would not be stored.
        dao().deleteAll();
        setUpload(c.upload);
        service().clearLog();
        if (c.reply != ok200) {
            dev::Fault f;
            f.kind = c.reply == refused ? dev::Fault::CodeInBody : dev::Fault::Drop;
            f.code = 500;
            // The prefix limits the fault to the play-history endpoint.
            f.pathPrefix = "/cloudFile/openLogOperation";
            service().setFault(f);
        }
        const OpenLog log = makeLog(-5, 11, 11, uid());
        if (c.reply == none) {
            EXPECT_TRUE(awaitError(manager().addVideoOpenLog(log)).has_value());
        } else
            awaitTask(manager().addVideoOpenLog(log));
        service().clearFault();

        const auto bodies = historyBodies();
        // The fatal check protects the access to bodies[0] below.
        ASSERT_EQ(int(bodies.size()), c.requests);
        if (c.requests) {
            EXPECT_EQ(bodies[0]["operation"], 1);
            // The record travels as one text with its keys in field order.
            EXPECT_EQ(bodies[0]["data"], log.toJson().dump());
        }
        const auto row = dao().findByFileId(11);
        ASSERT_EQ(row.has_value(), c.rowStored);
        if (row) {
            // A positive id can only have come from the service, because the log went in with -5.
            EXPECT_EQ(row->openLogId > 0, c.serviceId) << row->openLogId;
        }
    }
}

// A row counts as a duplicate if either its ovid or its file id is already present. The second log
// shares just ovid 20 and the third just file 20. Both are sent to the service, yet the table
// keeps the first row unchanged.
TEST_F(OpenLogManagerTest, DuplicateAddKeepsRowButStillTellsService)
{
    setUpload(true);
    dao().insert(makeLog(1, 20, 20, uid(), QStringLiteral("first")));
    service().clearLog();
    awaitTask(manager().addVideoOpenLog(makeLog(2, 99, 20, uid(), QStringLiteral("second")))); // same ovid
    awaitTask(manager().addVideoOpenLog(makeLog(3, 20, 98, uid(), QStringLiteral("third")))); // same file
    EXPECT_EQ(historyBodies().size(), 2u);
    const auto rows = dao().findAll(uid());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].title, QStringLiteral("first"));
}

TEST_F(OpenLogManagerTest, UpdateWritesRowAndSkipsMissingRow)
{
    setUpload(true);
    const OpenLog log = makeLog(1, 30, 31, uid());
    dao().insert(log);
    service().clearLog();
    awaitTask(manager().updateOpenLog(42, 90000, log));
    const auto bodies = historyBodies();
    ASSERT_EQ(bodies.size(), 1u);
    // The service is told the ovid, 31, although the local row is looked up by file id 30 just
    // below. The comparison is on the exact text, so the order of the keys matters too.
    EXPECT_EQ(bodies[0].dump(), R"({"operation":3,"data":31,"other":{"position":42,"length":90000}})");
    EXPECT_EQ(dao().findByFileId(30)->position, 42);

    dao().deleteAll();
    // An update must not turn into an insert: with the row gone, the call completes and the table
    // stays empty.
    awaitTask(manager().updateOpenLog(50, 90000, log));
    EXPECT_FALSE(dao().findByFileId(30).has_value());
}

// The row leaves the table in all three cases. A request goes out if upload is on or mustDelete is
// set, so off_must still sends one.
TEST_F(OpenLogManagerTest, DeleteRespectsSwitchAndMustDelete)
{
    struct Case {
        const char *name;
        bool upload, mustDelete;
        int requests;
    };
    const Case cases[] = {{"off", false, false, 0}, {"on", true, false, 1}, {"off_must", false, true, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dao().deleteAll();
        dao().insert(makeLog(1, 40, 41, uid()));
        setUpload(c.upload);
        service().clearLog();
        // With a single id, 41 serves both as the data sent and as the ovid by which the row is
        // removed. The row's file id, 40, plays no part.
        awaitTask(manager().deleteOpenLog(41, c.mustDelete));
        const auto bodies = historyBodies();
        ASSERT_EQ(int(bodies.size()), c.requests);
        if (c.requests) {
            EXPECT_EQ(bodies[0].dump(), R"({"operation":2,"data":41})");
        }
        EXPECT_FALSE(dao().findByOvId(41).has_value());
    }

    // The sheet's road: the service hears the file id, the row leaves by its ovid; no reply keeps it.
    setUpload(true);
    dao().insert(makeLog(1, 50, 51, uid()));
    service().clearLog();
    // The third argument separates the two roles: 50 is sent to the service and 51 finds the row.
    awaitTask(manager().deleteOpenLog(50, false, 51));
    EXPECT_EQ(historyBodies().at(0)["data"], 50);
    EXPECT_FALSE(dao().findByOvId(51).has_value());

    dao().insert(makeLog(1, 52, 53, uid()));
    dev::Fault f;
    f.kind = dev::Fault::Drop;
    service().setFault(f);
    // The missing reply surfaces as an error before the row is touched, so local and remote stay
    // in step.
    EXPECT_TRUE(awaitError(manager().deleteOpenLog(52, false, 53)).has_value());
    service().clearFault();
    EXPECT_TRUE(dao().findByOvId(53).has_value());
}

TEST_F(OpenLogManagerTest, ListIsTheSignedInUsersAndClearTakesEveryone)
{
    dao().insert(makeLog(1, 60, 60, uid()));
    dao().insert(makeLog(2, 61, 61, QStringLiteral("someone-else")));
    const auto mine = manager().findAllOpenLogs();
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine[0].fileId, 60);
    // Lookup by file id is not limited to the signed-in user: file 61 belongs to someone else and
    // is found all the same.
    EXPECT_EQ(manager().findOpenLog(61)->fileId, 61);
    manager().clearOpenLog();
    EXPECT_TRUE(dao().findAll(QStringLiteral("someone-else")).isEmpty());
}

// A sync sends this user's rows with operation 4, fetches the service's list with operation 0 and
// replaces the user's rows with it. The other user's row is neither sent nor removed.
TEST_F(OpenLogManagerTest, SyncReplacesOnlyThisUsersRows)
{
    setUpload(true);
    dao().insert(makeLog(1, 70, 700, uid()));
    dao().insert(makeLog(2, 71, 71, QStringLiteral("someone-else")));
    service().clearLog();
    awaitTask(manager().syncCloudFileOpenLog());

    const auto bodies = historyBodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0]["operation"], 4);
    // The data field is itself JSON stored as text, so it has to be parsed a second time.
    const Json sent = Json::parse(bodies[0]["data"].get<std::string>());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["fileId"], 700); // the ovid stands in for the file id
    EXPECT_EQ(bodies[1].dump(), R"({"operation":0})");

    const auto mine = dao().findAll(uid());
    ASSERT_EQ(mine.size(), 1);
    // The local row had file id 70. Finding 700 shows that it was replaced and not merely kept.
    EXPECT_EQ(mine[0].fileId, 700); // the service's copy
    EXPECT_EQ(dao().findAll(QStringLiteral("someone-else")).size(), 1);
}

// Both faults hit the upload, the first of the two requests. A refusal ends the sync quietly and a
// missing reply throws, but in either case the local row survives.
TEST_F(OpenLogManagerTest, SyncFailuresLeaveTheTable)
{
    struct Case {
        const char *name;
        dev::Fault::Kind kind;
        bool throws;
    };
    const Case cases[] = {
        {"upload_refused", dev::Fault::CodeInBody, false},
        {"upload_no_reply", dev::Fault::Drop, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dao().deleteAll();
        dao().insert(makeLog(1, 80, 80, uid()));
        dev::Fault f;
        f.kind = c.kind;
        f.code = 500;
        service().setFault(f);
        service().clearLog();
        if (c.throws) {
            EXPECT_TRUE(awaitError(manager().syncCloudFileOpenLog()).has_value());
        } else
            awaitTask(manager().syncCloudFileOpenLog());
        service().clearFault();
        // One request means that the fetch was not attempted. Going on to it after a failed upload
        // could replace rows that the service never received.
        EXPECT_EQ(historyBodies().size(), 1u);
        EXPECT_EQ(dao().findAll(uid()).size(), 1);
    }
}
