// The database file: its creation, the tables made at start-up, the upgrades of older files.
#include "databases/app_database.h"
#include "databases/dao/cloud_file_dao.h"
#include "databases/dao/user_dao.h"
#include "db_fixture.h"
#include "zo_database/app_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;
using qv::test::DbTest;

namespace {

// Builds the statement that start-up is expected to run, from column names and a kind: 'T' is
// text, 'I' is integer, anything else is real. For table t with a as 'T' and b as 'I' it gives
// "Create table t(id INTEGER PRIMARY KEY autoincrement,a TEXT default '',b INTEGER default 0)".
// The tests compare the text character by character, so blanks and commas count.
QString createSql(const char *table, const std::vector<std::pair<const char *, char>> &cols)
{
    QString s = QStringLiteral("Create table %1(id INTEGER PRIMARY KEY autoincrement,").arg(QLatin1String(table));
    bool first = true;
    for (const auto &[name, kind] : cols) {
        // The id part already ends with a comma, so the first column must not add another.
        if (!first)
            s += u',';
        first = false;
        s += QLatin1String(name) + u' ';
        s += kind == 'T'  ? QStringLiteral("TEXT default ''")
            : kind == 'I' ? QStringLiteral("INTEGER default 0")
                          : QStringLiteral("REAL default 0.0");
    }
    return s + u')';
}

// Order and spelling of the columns are part of the comparison; a column added to the table has to
// be added here at the same place.
const QString kCloudSql = createSql("cloud_file_entity",
                                    {{"title", 'T'},
                                     {"sutitle", 'T'},
                                     {"url", 'T'},
                                     {"localPath", 'T'},
                                     {"type", 'I'},
                                     {"length", 'I'},
                                     {"has", 'I'},
                                     {"progress", 'R'},
                                     {"sha1", 'T'},
                                     {"psha1", 'T'},
                                     {"fileId", 'I'},
                                     {"uploadFileId", 'T'},
                                     {"token", 'T'},
                                     {"folderId", 'I'},
                                     {"status", 'I'},
                                     {"childLength", 'I'},
                                     {"cloudDownloadId", 'I'},
                                     {"operation", 'I'},
                                     {"isFolder", 'I'},
                                     {"statusString", 'T'},
                                     {"speed", 'I'},
                                     {"uploadId", 'I'},
                                     {"level", 'I'},
                                     {"downloadId", 'I'},
                                     {"uid", 'T'},
                                     {"img", 'T'},
                                     {"fid", 'T'},
                                     {"createTime", 'I'},
                                     {"retentionTime", 'I'},
                                     {"remark", 'T'},
                                     {"parentPath", 'T'},
                                     {"star", 'I'},
                                     {"isFinish", 'I'},
                                     {"role", 'I'},
                                     {"runtimeType", 'T'}});

// A fresh table has account before phone, while an upgraded one gets phone and then account at its
// end. The upgrade tests therefore compare old files by their last columns and not with this text.
const QString kUserSql = createSql("user",
                                   {{"uid", 'T'},
                                    {"token", 'T'},
                                    {"coin", 'I'},
                                    {"vipTime", 'I'},
                                    {"nickname", 'T'},
                                    {"downloadToken", 'T'},
                                    {"avatar", 'T'},
                                    {"hasCloudFileSize", 'I'},
                                    {"isVip", 'I'},
                                    {"email", 'T'},
                                    {"account", 'T'},
                                    {"phone", 'T'}});

// Written out in full: no blank after the commas, none before the parenthesis.
const QString kOpenLogSql = QStringLiteral(
    "Create table open_log(id INTEGER PRIMARY KEY autoincrement,openLogId INTEGER default 0,title TEXT default '',"
    "createTime INTEGER default 0,position INTEGER default 0,length INTEGER default 0,fileId INTEGER default 0,"
    "fileType INTEGER default 0,ovid INTEGER default 0,img TEXT default '',userUid TEXT default '',"
    "updateTime INTEGER default 0)");

// SQLite keeps the statement, with its leading keywords in upper case.
QString stored(const QString &createStatement)
{
    // Drops the 12 characters of "Create table" and puts the upper-case form in their place, so
    // the argument has to begin with exactly those words.
    return QStringLiteral("CREATE TABLE") + createStatement.mid(12);
}

// Gives an invalid QVariant if there is no such table, which reads as an empty text in a
// comparison and fails isValid(). Like the other helpers it goes through getDatabase(), so calling
// it opens the file if it is still closed.
QVariant tableSql(const char *table)
{
    QSqlDatabase db = DatabaseManager::instance().getDatabase();
    QSqlQuery q = runSql(db, QStringLiteral("select sql from sqlite_master where type='table' and name=?"),
                         {QLatin1String(table)});
    return q.next() ? q.value(0) : QVariant();
}

// "name type default" of every column.
QStringList columns(const char *table)
{
    QSqlDatabase db = DatabaseManager::instance().getDatabase();
    QSqlQuery q = runSql(db, QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)));
    QStringList out;
    // A column without a default ends in "-", which keeps it apart from one whose default is an
    // empty text. The declaration "phone text" comes out as "phone TEXT -", with the type in upper
    // case.
    while (q.next())
        out << q.value(1).toString() + u' ' + q.value(2).toString() + u' '
                + (q.value(4).isNull() ? QStringLiteral("-") : q.value(4).toString());
    return out;
}

// Gives -1 if the query has no row, a value that none of the tests expects.
int userVersion()
{
    QSqlDatabase db = DatabaseManager::instance().getDatabase();
    QSqlQuery q = runSql(db, QStringLiteral("PRAGMA user_version"));
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

TEST(CreateTableSql, ColumnTypesFollowTheKindOfEachDefaultValue)
{
    // One key for each JSON kind. The id is left out of the generated columns because the
    // statement always begins with its own; true becomes an INTEGER, and null, array and object
    // become TEXT.
    const Json defaults = Json::parse(R"({"id":5,"a":"x","b":3,"c":1.5,"d":true,"e":null,"f":[1],"g":{}})");
    EXPECT_EQ(AppdatabaseHelperMixin::_createTableSql(QStringLiteral("t"), defaults),
              QStringLiteral("Create table t(id INTEGER PRIMARY KEY autoincrement,a TEXT default '',"
                             "b INTEGER default 0,c REAL default 0.0,d INTEGER default 0,e TEXT default '',"
                             "f TEXT default '',g TEXT default '')"));
}

// Opening and creating tables are separate steps: opening alone stamps the version, and
// initSqlDatabase() then adds the tables.
TEST_F(DbTest, FreshFileHasVersion3AndNoTablesUntilStartUpCreatesThem)
{
    DatabaseManager::instance().getDatabase();
    EXPECT_EQ(userVersion(), 3);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from sqlite_master where type='table'")).toInt(), 0);

    AppDatabase::initSqlDatabase();
    EXPECT_EQ(tableSql("cloud_file_entity").toString(), stored(kCloudSql));
    EXPECT_EQ(tableSql("user").toString(), stored(kUserSql));
    EXPECT_EQ(tableSql("open_log").toString(), stored(kOpenLogSql));
    // Created in this order.
    QSqlDatabase db = DatabaseManager::instance().getDatabase();
    // The autoincrement columns make SQLite add its own table sqlite_sequence, which the name
    // filter removes. In a fresh file the rowids of sqlite_master follow the order of creation.
    QSqlQuery q = runSql(db,
                         QStringLiteral("select name from sqlite_master where type='table' "
                                        "and name not like 'sqlite_%' order by rowid"));
    QStringList order;
    while (q.next())
        order << q.value(0).toString();
    EXPECT_EQ(order,
              QStringList({QStringLiteral("cloud_file_entity"), QStringLiteral("user"), QStringLiteral("open_log")}));
    // The polling look-ups have their indexes.
    for (const char *col : {"url", "fileId", "folderId", "status"}) {
        // Asks for the plan only, so the bound 1 is just a filler and no rows are needed. Value 3
        // of the result is the readable description, which names an index when the search uses
        // one. A column name cannot be bound, hence the arg().
        QSqlQuery p = runSql(
            db, QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM cloud_file_entity WHERE %1=?").arg(QLatin1String(col)),
            {1});
        ASSERT_TRUE(p.next());
        EXPECT_TRUE(p.value(3).toString().contains(QStringLiteral("USING INDEX"))) << col;
    }
}

// The row would be gone if the second call made the tables anew, and the joined schema text would
// change if it added or altered a table or an index.
TEST_F(DbTest, InitSqlDatabaseTwiceChangesNothing)
{
    AppDatabase::initSqlDatabase();
    sql(QStringLiteral("insert into user (uid) values ('u1')"));
    const QVariant schema = sql(QStringLiteral("select group_concat(sql, ';') from sqlite_master"));
    AppDatabase::initSqlDatabase();
    EXPECT_EQ(sql(QStringLiteral("select group_concat(sql, ';') from sqlite_master")), schema);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from user")).toInt(), 1);
}

TEST_F(DbTest, TablesAskedForBeforeOpeningAreMadeByTheFirstUseOfEachFile)
{
    DatabaseManager &m = DatabaseManager::instance();
    // Only registers the wish for tables; the two checks after it must come before any sql() call,
    // since that would open the file.
    AppDatabase::tablesOnOpen();
    EXPECT_FALSE(m.isOpen());
    EXPECT_FALSE(QFileInfo::exists(path())) << "nothing opened before a use";

    // A write is the first use: the table it needs is there.
    sql(QStringLiteral("insert into user (uid) values ('u1')"));
    EXPECT_EQ(tableSql("user").toString(), stored(kUserSql));
    EXPECT_EQ(tableSql("open_log").toString(), stored(kOpenLogSql));

    // Another file gets them as well when it is opened.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    // Points the manager at another folder, where the next use opens a new file. The count of 0
    // proves that it is not the first file, which holds the user u1.
    m.setFolder(other.path());
    EXPECT_EQ(sql(QStringLiteral("select count(*) from user")).toInt(), 0);
    EXPECT_EQ(tableSql("cloud_file_entity").toString(), stored(kCloudSql));
    // The temporary folder is deleted when this scope ends, so the connection into it has to be
    // closed before that.
    m.close();
}

// The callback fails on its first call and works on the second, which shows both that a failed
// opening leaves nothing behind and that the next use runs the callback again.
TEST_F(DbTest, TablesThatCannotBeMadeFailTheOpeningAndTheNextUseTriesAgain)
{
    DatabaseManager &m = DatabaseManager::instance();
    // Fetches the connection by itself although it also runs inside the opening. There
    // getDatabase() has to hand out the connection being opened; starting another opening would
    // call the callback again and spoil the count.
    const auto run = [](const char *text) {
        QSqlDatabase db = DatabaseManager::instance().getDatabase();
        runSql(db, QString::fromLatin1(text));
    };
    // The callback holds this by reference, so it must not be called once the test has ended; the
    // later setTables() replaces it.
    int calls = 0;
    m.setTables([&calls, run] {
        if (++calls == 1) {
            run("create table half(a)"); // undone with the failure
            throw DatabaseError("disk full");
        }
        run("create table whole(a)");
    });
    EXPECT_THROW(m.getDatabase(), DatabaseError);
    EXPECT_FALSE(m.isOpen());

    // Finding "whole" alone shows that the table "half", made before the exception, was rolled
    // back.
    EXPECT_EQ(sql(QStringLiteral("select group_concat(name) from sqlite_master where type='table'")).toString(),
              QStringLiteral("whole"));
    EXPECT_EQ(calls, 2);

    // Asked for while the file is open, they are made at once.
    m.setTables([run] { run("create table later(a)"); });
    // Checks that a callback given while the file is open has taken effect without closing and
    // reopening it.
    EXPECT_TRUE(tableSql("later").isValid());
}

namespace {

// The user table of a version 1 file: phone and account are not there yet.
const QString kOldUser = QStringLiteral(
    "Create table user(id INTEGER PRIMARY KEY autoincrement,uid TEXT default '',token TEXT default '',"
    "coin INTEGER default 0,vipTime INTEGER default 0,nickname TEXT default '',downloadToken TEXT default '',"
    "avatar TEXT default '',hasCloudFileSize INTEGER default 0,isVip INTEGER default 0,email TEXT default '')");
// The user table of a version 2 file, with phone and account at the end and without defaults, in
// the same order in which the upgrade from version 1 adds them.
const QString kV2User = QStringLiteral(
    "Create table user(id INTEGER PRIMARY KEY autoincrement,uid TEXT default '',token TEXT default '',"
    "coin INTEGER default 0,vipTime INTEGER default 0,nickname TEXT default '',downloadToken TEXT default '',"
    "avatar TEXT default '',hasCloudFileSize INTEGER default 0,isVip INTEGER default 0,email TEXT default '',"
    "phone text,account text)");
// Has no role column, which the upgrade is expected to append; until then folderId is the last
// one.
const QString kOldCloud = QStringLiteral(
    "Create table cloud_file_entity(id INTEGER PRIMARY KEY autoincrement,title TEXT default '',url TEXT default '',"
    "fileId INTEGER default 0,status INTEGER default 0,uid TEXT default '',folderId INTEGER default 0)");

// Describes a file before opening and the columns expected after it. A tail stays empty if the
// file lacks that table, and the test then skips the comparison.
struct UpgradeCase {
    const char *name;
    int version;
    bool user; // the file has table user
    bool cloud; // the file has table cloud_file_entity
    QStringList userTail; // last columns of user after opening
    QStringList cloudTail; // last columns of cloud_file_entity after opening
};

} // namespace

class UpgradeTest : public DbTest, public ::testing::WithParamInterface<UpgradeCase>
{
};

// Opening must upgrade the tables that exist and pass over the ones that do not, without failing.
// Only the start-up call that follows creates the missing ones, in their current form.
TEST_P(UpgradeTest, OldFilesGetTheMissingColumnsAndStartUpAddsMissingTables)
{
    const UpgradeCase &c = GetParam();
    QStringList statements;
    // Version 1 selects the table without phone and account, any other version the one that has
    // them.
    if (c.user)
        statements << (c.version == 1 ? kOldUser : kV2User)
                   << QStringLiteral("insert into user (uid, nickname) values ('u1', 'Ann')");
    if (c.cloud)
        statements << kOldCloud << QStringLiteral("insert into cloud_file_entity (title, fileId) values ('a', 7)");
    makeFile(statements, c.version);

    DatabaseManager::instance().getDatabase();
    EXPECT_EQ(userVersion(), 3);
    if (c.user) {
        // Takes as many columns from the end as the case names; with two expected names these are
        // the last two.
        EXPECT_EQ(columns("user").mid(columns("user").size() - c.userTail.size()), c.userTail);
    }
    if (c.cloud) {
        EXPECT_EQ(columns("cloud_file_entity").last(), c.cloudTail.last());
    }

    AppDatabase::initSqlDatabase();
    // None of the starting files has open_log, so it has to come from start-up in every case.
    EXPECT_EQ(tableSql("open_log").toString(), stored(kOpenLogSql));
    if (!c.user) {
        EXPECT_EQ(tableSql("user").toString(), stored(kUserSql));
    }
    if (!c.cloud) {
        EXPECT_EQ(tableSql("cloud_file_entity").toString(), stored(kCloudSql));
    }

    // Old rows read through the DAOs: new columns without a value take the record defaults.
    if (c.user) {
        // The row was written before phone and account existed, or without naming them. Both are
        // NULL in it as they have no default, and the record has to turn that into empty texts.
        const auto u = UserDAOImpl().findByUser();
        ASSERT_TRUE(u.has_value());
        EXPECT_EQ(u->nickname, QStringLiteral("Ann"));
        EXPECT_TRUE(u->phone.isEmpty());
        EXPECT_TRUE(u->account.isEmpty());
    }
    if (c.cloud) {
        const auto r = CloudFileDAOImpl().findByCloudFileId(7);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->title, QStringLiteral("a"));
        EXPECT_EQ(r->role, 0);
    }
}

// The version 1 files with both tables need phone, account and role; in the version 2 file only
// role is missing. The cases lacking a table check that its upgrade steps are skipped.
INSTANTIATE_TEST_SUITE_P(
    Files, UpgradeTest,
    ::testing::Values(
        UpgradeCase{"v1_both",
                    1,
                    true,
                    true,
                    {QStringLiteral("phone TEXT -"), QStringLiteral("account TEXT -")},
                    {QStringLiteral("role INTEGER 0")}},
        UpgradeCase{"v1_without_user", 1, false, true, {}, {QStringLiteral("role INTEGER 0")}},
        UpgradeCase{
            "v1_without_cloud", 1, true, false, {QStringLiteral("phone TEXT -"), QStringLiteral("account TEXT -")}, {}},
        UpgradeCase{"v1_empty", 1, false, false, {}, {}},
        UpgradeCase{"v2_both",
                    2,
                    true,
                    true,
                    {QStringLiteral("phone TEXT -"), QStringLiteral("account TEXT -")},
                    {QStringLiteral("role INTEGER 0")}},
        UpgradeCase{"v2_without_cloud",
                    2,
                    true,
                    false,
                    {QStringLiteral("phone TEXT -"), QStringLiteral("account TEXT -")},
                    {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The table has no role column although the file says version 3. It must stay that way, which
// shows that the upgrade goes by the version number and does not look at the columns.
TEST_F(DbTest, CurrentFileIsLeftAlone)
{
    makeFile({kOldCloud}, 3);
    DatabaseManager::instance().getDatabase();
    EXPECT_EQ(columns("cloud_file_entity").last(), QStringLiteral("folderId INTEGER 0"));
    EXPECT_EQ(userVersion(), 3);
}

TEST_F(DbTest, FailedUpgradeRollsBackAndTheNextOpeningTriesAgain)
{
    // "account" already there: the second statement of the 1→2 step fails.
    makeFile(
        {QStringLiteral("Create table user(id INTEGER PRIMARY KEY autoincrement,uid TEXT,account text)"), kOldCloud},
        1);
    // The first opening throws in the middle of the upgrade and must leave the manager closed. The
    // second has to start from the same state and so fails again, instead of handing out a
    // half-upgraded file.
    EXPECT_THROW(DatabaseManager::instance().getDatabase(), DatabaseError);
    EXPECT_FALSE(DatabaseManager::instance().isOpen());
    EXPECT_THROW(DatabaseManager::instance().getDatabase(), DatabaseError);

    // Nothing of the upgrade stayed: no "phone" from the first statement, still version 1.
    {
        // The manager cannot open this file, so a separate connection looks at it. The inner block
        // ends the life of the connection and its queries before removeDatabase(), which Qt
        // requires.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        db.setDatabaseName(path());
        ASSERT_TRUE(db.open());
        QSqlQuery v = runSql(db, QStringLiteral("PRAGMA user_version"));
        ASSERT_TRUE(v.next());
        EXPECT_EQ(v.value(0).toInt(), 1);
        QSqlQuery c = runSql(db, QStringLiteral("select count(*) from pragma_table_info('user')"));
        ASSERT_TRUE(c.next());
        // The three are id, uid and account; a fourth would be the phone column left over from the
        // first statement.
        EXPECT_EQ(c.value(0).toInt(), 3);
        // Open statements would keep the connection busy, so both queries are finished before it
        // is closed.
        v.finish();
        c.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
}

TEST_F(DbTest, FileIsReadableByItsOwnerOnly)
{
    // An existing file with a looser mode is tightened too.
    QFile f(path());
    // Creates an empty file, which SQLite accepts as a new database, so that the manager finds a
    // file with a mode already set.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ::chmod(QFile::encodeName(path()).constData(), 0644);

    AppDatabase::initSqlDatabase();
    // The write brings the WAL file into being; without one the loop would have only the main file
    // to look at.
    sql(QStringLiteral("insert into cloud_file_entity (token) values ('secret')"));
    for (const QString &p : QStringList{path(), path() + QStringLiteral("-wal")}) {
        if (!QFileInfo::exists(p))
            continue;
        struct stat st {
        };
        ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &st), 0);
        // The mask removes the file type bits and leaves the permissions, which must be read and
        // write for the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << p.toStdString();
    }
    // The loop skips files that do not exist, so this makes sure that the WAL file was really
    // among those checked.
    EXPECT_TRUE(QFileInfo::exists(path() + QStringLiteral("-wal")));
}

// Runs without a backend() override, so it covers what the manager uses under the plain fixture.
TEST_F(DbTest, StatementsRunOnTheCInterfaceOfTheDriversLibrary)
{
    DatabaseManager::instance().getDatabase();
    EXPECT_TRUE(DatabaseManager::instance().usesCInterface());
}

// ---- damaged and read-only files -------------------------------------------------------------

namespace {

// One way to damage a valid file: these bytes are written over it at the offset, and the rest
// stays.
struct DamageCase {
    const char *name;
    qint64 offset; // where the bytes are overwritten
    QByteArray bytes;
};

class DamagedFileTest : public DbTest, public ::testing::WithParamInterface<DamageCase>
{
protected:
    // Sorting by name puts the database file first, because its name is the beginning of the names
    // with "-shm" and "-wal". The test relies on this when it takes entry 0 as the database.
    QStringList asideFiles() const
    {
        return QDir(QFileInfo(path()).absolutePath())
            .entryList({QStringLiteral("zo_database.damaged-*")}, QDir::Files, QDir::Name);
    }
};

} // namespace

// A file SQLite finds damaged while opening does not stop start-up: it is set aside with its WAL
// and SHM under one time-stamped name, said in one line, and a fresh file takes its place.
TEST_P(DamagedFileTest, IsSetAsideAndAFreshFileTakesItsPlace)
{
    // Starts from a real database with one user, so that a count of 0 at the end proves the file
    // was replaced. Closing comes before the damage, as the bytes are changed behind the manager's
    // back.
    AppDatabase::initSqlDatabase();
    sql(QStringLiteral("insert into user (uid) values ('u1')"));
    DatabaseManager::instance().close();
    // A stale WAL and SHM next to the damaged file must not reach the fresh one.
    for (const char *suffix : {"-wal", "-shm"}) {
        QFile f(path() + QLatin1String(suffix));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(32, 'j'));
    }
    {
        QFile f(path());
        // ReadWrite keeps the content; WriteOnly alone would empty the file and leave nothing to
        // damage.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(GetParam().offset));
        f.write(GetParam().bytes);
    }
    QFile damaged(path());
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    // Kept from before the opening, to compare with the file that is set aside.
    const QByteArray damagedBytes = damaged.readAll();
    damaged.close();

    QStringList warnings;
    // The message handler is a plain function pointer, so the lambda cannot capture the list and
    // reaches it through this static pointer.
    static QStringList *sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { *sink << m; });
    EXPECT_NO_THROW(AppDatabase::initSqlDatabase());
    // Has to happen before the list goes out of scope, since the handler writes into it.
    // EXPECT_NO_THROW catches an exception from the call, so this line is reached in that case
    // too.
    qInstallMessageHandler(previous);

    EXPECT_EQ(userVersion(), 3);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from user")).toInt(), 0) << "a fresh file";
    // SQLite removes a journal it found empty when the failed connection closes; one that is
    // left goes with the file under the same name.
    const QStringList aside = asideFiles();
    ASSERT_GE(aside.size(), 1);
    // The database itself carries no suffix, only two groups of 8 and 9 digits; the journals that
    // remain must repeat this very name and add their suffix.
    EXPECT_TRUE(aside[0].contains(QRegularExpression(QStringLiteral("^zo_database\\.damaged-\\d{8}-\\d{9}$"))));
    for (const QString &f : aside.mid(1))
        EXPECT_TRUE(f == aside[0] + QStringLiteral("-shm") || f == aside[0] + QStringLiteral("-wal"))
            << f.toStdString();
    QFile kept(QDir(m_dir.path()).filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damagedBytes) << "the old bytes are kept as they were";
    // Other warnings may occur, but the one naming the new place must come exactly once and
    // without a line break.
    const QStringList said = warnings.filter(QStringLiteral("set aside as "));
    ASSERT_EQ(said.size(), 1) << warnings.join(u'\n').toStdString();
    EXPECT_FALSE(said[0].contains(u'\n'));
}

// The first case overwrites the 16 bytes by which SQLite recognises its files. The second starts
// right behind the 100-byte file header, where the schema page begins its own header. The third
// covers bytes 3696 to 4095, the end of a first page of 4096 bytes, where SQLite places the schema
// entries.
INSTANTIATE_TEST_SUITE_P(Damages, DamagedFileTest,
                         ::testing::Values(DamageCase{"NotADatabaseHeader", 0, QByteArray("garbage garbage!")},
                                           DamageCase{"SchemaPageZeroed", 100, QByteArray(50, '\0')},
                                           DamageCase{"SchemaCellsOverwritten", 4096 - 400, QByteArray(400, '\xff')}),
                         [](const auto &info) { return std::string(info.param.name); });

// A file that cannot be written says so; it is not damaged, so it stays where it is.
TEST_F(DbTest, ReadOnlyFileSaysItIsReadOnly)
{
    AppDatabase::initSqlDatabase();
    // Closed before the fork, because an open SQLite connection must not be carried into a child
    // process.
    DatabaseManager::instance().close();
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0400), 0);
    const QString dir = m_dir.path();
    // Root writes whatever the mode says: the opening runs in a child without that privilege.
    int pipeFds[2];
    // The pipe has to exist before the fork so that both processes hold its ends; the child
    // reports the outcome through it.
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // The folder and the file change owner while the child may still do so. The group is
        // dropped before the user, since after setuid() the right to change it is gone. If a step
        // fails the child exits with 2, which the parent's status check reports.
        if (::geteuid() == 0) {
            const QByteArray d = QFile::encodeName(dir);
            const QByteArray f = QFile::encodeName(DatabaseManager::instance().filePath());
            if (::chown(d.constData(), 65534, 65534) != 0 || ::chown(f.constData(), 65534, 65534) != 0
                || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
        }
        // Stays as it is if the opening succeeds, and the parent then fails because the text lacks
        // "is read-only".
        std::string message = "opened";
        try {
            DatabaseManager::instance().getDatabase();
        } catch (const DatabaseError &e) {
            message = e.what();
        }
        // The child leaves through _exit() afterwards, so it skips the destructors and exit
        // handlers; otherwise it could remove the temporary folder that the parent still needs.
        [[maybe_unused]] auto n = ::write(pipeFds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray said;
    char buf[512];
    // Reads until the end of the pipe, which comes only when no process holds a writing end. For
    // this reason the parent closes its own before the loop.
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        said.append(buf, n);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Tells a child that broke down or could not drop its rights from one that ran through, before
    // its message is judged.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(said.contains("is read-only")) << said.toStdString();
    EXPECT_FALSE(said.contains("cannot create")) << said.toStdString();
    // A failed opening alone is no reason to move the file; only damage is, so no file set aside
    // may appear here.
    EXPECT_TRUE(QDir(dir).entryList({QStringLiteral("zo_database.damaged-*")}, QDir::Files).isEmpty());
}
