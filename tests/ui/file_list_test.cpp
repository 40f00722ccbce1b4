// The file list: the sorted model, the selection anchored to files, the rows' trailing part,
// the sheet header's title, and the keys and clicks of the list.
#include "file_fixture.h"
#include "paint_recorder.h"

#include "framework/ui/app_utils.h"
#include "ui/file/cloud_file_head_info.h"
#include "framework/ui/custom_header.h"
#include "ui/file/cloud_file_list.h"
#include "ui/file/main_file_page.h"
#include "ui/album/album_child_widget.h"
#include "ui/category/cloud_category_pages.h"
#include "ui/history/open_log_page.h"
#include "ui/share/share_info_page.h"
#include "ui/transfer/transfer_rows.h"
#include "utils/cloud_file_utils.h"
#include "widget/picture_cache.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTemporaryDir>

#include <QSignalSpy>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

// Shared, immutable record for a listed file. The defaults (100 bytes, level 2, type 5) make it an
// ordinary user file, so a test spells out just the fields it sorts or compares by. Each call
// gives a new object, even when the values are the same.
CloudFileRow row(qint64 id, const QString &title, qint64 time, qint64 length = 100, int level = 2, int type = 5)
{
    CloudFileData d;
    d.fileId = id;
    d.title = title;
    d.createTime = time;
    d.length = length;
    d.level = level;
    d.type = type;
    return std::make_shared<const CloudFileData>(d);
}

// Reads the keys from row 0 down, so a test compares the model's order as one list of ids rather
// than row by row.
QList<qint64> shownIds(const CloudFileListModel &m)
{
    QList<qint64> out;
    for (int i = 0; i < m.rowCount(); ++i)
        out.push_back(m.keyAt(i));
    return out;
}

// Five files: ids 1..5, titles e d c b a, times 10..50 (5 is the newest).
QList<CloudFileRow> five()
{
    // Titles run against the ids and times run with them, so newest first and name order both list
    // 5, 4, 3, 2, 1. A row index r therefore means id 5 - r under either sort, which the selection
    // and input tests below rely on.
    return {row(1, QStringLiteral("e"), 10), row(2, QStringLiteral("d"), 20), row(3, QStringLiteral("c"), 30),
            row(4, QStringLiteral("b"), 40), row(5, QStringLiteral("a"), 50)};
}

} // namespace

// Checks through the model's signals that a page merged into a sorted list arrives as inserts at
// the right rows. A reset would make an attached view drop its current index and its scroll
// position, so none may be emitted.
TEST(FileListModelTest, PagesGoInAtTheirPlacesWithoutAReset)
{
    CloudFileListModel m;
    m.setOrder(CloudFileListModel::orderFor(FileSort::time));
    // Watches from before the first fill, so the count of zero further down covers setRows() on
    // the empty model as well as the merge.
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&m, &QAbstractItemModel::rowsInserted);
    m.setRows({row(1, QStringLiteral("x"), 10), row(3, QStringLiteral("y"), 30)});
    EXPECT_EQ(shownIds(m), (QList<qint64>{3, 1}));
    // Drops what the first fill emitted, so the count below belongs to the merge alone.
    inserts.clear();
    // 4 lands on top, 2 between: two inserts of one row each; 3 is listed already.
    m.mergeRows({row(4, QStringLiteral("z"), 40), row(2, QStringLiteral("w"), 20), row(3, QStringLiteral("y"), 30)});
    EXPECT_EQ(shownIds(m), (QList<qint64>{4, 3, 2, 1}));
    // Three records were merged but two signals are expected: id 3 is matched by its key and must
    // not be inserted a second time.
    ASSERT_EQ(inserts.size(), 2);
    EXPECT_EQ(resets.size(), 0);
    QSignalSpy layout(&m, &QAbstractItemModel::layoutChanged);
    m.setOrder(CloudFileListModel::orderFor(FileSort::name));
    // By name the titles are w (2), x (1), y (3), z (4). A change of sort is announced as one
    // layout change, which lets persistent indexes follow their rows.
    EXPECT_EQ(shownIds(m), (QList<qint64>{2, 1, 3, 4}));
    EXPECT_EQ(layout.size(), 1);
    // The key lookup has to be rebuilt with the sort: id 3 was at row 1 in time order and is at
    // row 2 by name. An id that is not listed gives -1.
    EXPECT_EQ(m.rowOfKey(3), 2);
    EXPECT_EQ(m.rowOfKey(99), -1);
}

// Runs one small list through the three stored sorts, then changes and removes rows while the name
// order is active.
TEST(FileListModelTest, OrdersAsTheStoredSort)
{
    CloudFileListModel m;
    // Id 1 has size 0 and type 8, the type the folder records in these tests carry, so the sort by
    // length has a row without a size to place.
    m.setRows({row(1, QStringLiteral("b"), 10, 0, 2, 8), row(2, QStringLiteral("a"), 20, 500),
               row(3, QStringLiteral("C"), 30, 900)});
    m.setOrder(CloudFileListModel::orderFor(FileSort::length));
    EXPECT_EQ(shownIds(m), (QList<qint64>{3, 2, 1})) << "largest first, size 0 last";
    m.setOrder(CloudFileListModel::orderFor(FileSort::name));
    // 'C' is U+0043, 'a' U+0061 and 'b' U+0062. Comparing code units puts C first, where a
    // comparison that ignores case would put it last.
    EXPECT_EQ(shownIds(m), (QList<qint64>{3, 2, 1})) << "code units: upper case first";
    m.setOrder(CloudFileListModel::orderFor(FileSort::time));
    EXPECT_EQ(shownIds(m), (QList<qint64>{3, 2, 1}));
    // A renamed row moves to its new place.
    m.setOrder(CloudFileListModel::orderFor(FileSort::name));
    // Id 3 goes from "C" to "z" and so from the first row to the last: a (2), b (1), z (3).
    m.updateRows({row(3, QStringLiteral("z"), 30, 900)});
    EXPECT_EQ(shownIds(m), (QList<qint64>{2, 1, 3}));
    // The record passed in has an empty title and time 0, unlike the listed one, so the removal
    // has to match by file id and not by contents or pointer.
    m.removeFiles({row(1, {}, 0)});
    EXPECT_EQ(shownIds(m), (QList<qint64>{2, 3}));
}

// A changed row that still sorts between its neighbours (a download's progress each second) is
// repainted where it is; one whose sort key changed moves once. Rows in time order: ids 5..1.
TEST(FileListModelTest, UpdatesRepaintInPlaceOrMoveOnce)
{
    // One update of a single row, with the order and the signals it must cause. For a row that
    // moves, changedRow is its place after the move: when id 5 becomes the oldest it leaves row 0
    // and is reported changed at row 4.
    struct Case {
        const char *name;
        CloudFileRow next;
        QList<qint64> order;
        int changedRow; // the row of the dataChanged
        int moves;
    };
    // The "same time" cases change the title and the length, which the time order does not look
    // at. Time 35 still lies between 40 (id 4) and 20 (id 2), so id 3 stays at row 2; time 60
    // passes the newest, 50, and takes it to row 0.
    const Case cases[] = {
        {"first row, same time", row(5, QStringLiteral("A"), 50, 7), {5, 4, 3, 2, 1}, 0, 0},
        {"middle row, same time", row(3, QStringLiteral("C"), 30, 7), {5, 4, 3, 2, 1}, 2, 0},
        {"last row, same time", row(1, QStringLiteral("E"), 10, 7), {5, 4, 3, 2, 1}, 4, 0},
        {"middle row, time between its neighbours", row(3, QStringLiteral("c"), 35), {5, 4, 3, 2, 1}, 2, 0},
        {"middle row becomes the newest", row(3, QStringLiteral("c"), 60), {3, 5, 4, 2, 1}, 0, 1},
        {"first row becomes the oldest", row(5, QStringLiteral("a"), 1), {4, 3, 2, 1, 5}, 4, 1},
        {"last row becomes the newest", row(1, QStringLiteral("e"), 99), {1, 5, 4, 3, 2}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, since an update would otherwise carry over into the next. No
        // order is set: the expected lists rest on the model sorting newest first from the start.
        CloudFileListModel m;
        m.setRows(five());
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QSignalSpy moved(&m, &QAbstractItemModel::rowsMoved);
        m.updateRows({c.next});
        EXPECT_EQ(shownIds(m), c.order);
        EXPECT_EQ(moved.size(), c.moves);
        // Has to stop the test when it fails, because the lines below index into the first
        // recorded signal. One signal with the same first and last row means that the neighbours
        // are not repainted.
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed[0][0].toModelIndex().row(), c.changedRow);
        EXPECT_EQ(changed[0][1].toModelIndex().row(), c.changedRow);
        // Rows are shared pointers, so this compares identity: the model must now hold the very
        // record it was given, and the key lookup must point at the row's final place.
        EXPECT_EQ(m.rowAt(c.changedRow), c.next);
        EXPECT_EQ(m.rowOfKey(c.next->getFileId()), c.changedRow);
    }
}

// Plays short scripts of actions on a new selection over five rows and compares the rows selected,
// their order and whether selection mode is on.
TEST(FileSelectionTest, FollowsTheRulesAsATable)
{
    // One action of a script. longTap and tap read arg[0], so they need exactly one row there;
    // indexes passes the whole list; the other kinds leave arg empty.
    struct Step {
        enum Kind { longTap, tap, selectAll, selectNone, indexes, modeOff } kind;
        QList<int> arg;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        QList<int> indexes; // selected rows in selection order (time order: row i is id 5 - i)
        bool mode;
    };
    // In the first case the long press selects row 3, the tap on 1 adds it and the tap on 3 takes
    // 3 out again, leaving {1}. A list of indexes is taken whole or not at all: {0, 7} on five
    // rows is refused including the valid 0, and so is a list of six entries. Selecting none keeps
    // the mode on, while leaving the mode also empties the selection.
    const Case cases[] = {
        {"long press 3 then tap 1 and 3", {{Step::longTap, {3}}, {Step::tap, {1}}, {Step::tap, {3}}}, {1}, true},
        {"select all", {{Step::longTap, {0}}, {Step::selectAll, {}}}, {0, 1, 2, 3, 4}, true},
        {"select all then none", {{Step::longTap, {0}}, {Step::selectAll, {}}, {Step::selectNone, {}}}, {}, true},
        {"indexes out of range change nothing", {{Step::longTap, {2}}, {Step::indexes, {0, 7}}}, {2}, true},
        {"more indexes than rows", {{Step::longTap, {2}}, {Step::indexes, {0, 1, 2, 3, 4, 0}}}, {2}, true},
        {"indexes in their order", {{Step::longTap, {2}}, {Step::indexes, {4, 0}}}, {4, 0}, true},
        {"tap out of range", {{Step::longTap, {1}}, {Step::tap, {9}}}, {1}, true},
        {"mode off empties", {{Step::longTap, {1}}, {Step::tap, {2}}, {Step::modeOff, {}}}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CloudFileListModel m;
        m.setRows(five());
        CloudFileSelection s(&m);
        for (const Step &st : c.steps) {
            switch (st.kind) {
            case Step::longTap:
                s.longTap(st.arg[0]);
                break;
            case Step::tap:
                s.toggle(st.arg[0]);
                break;
            case Step::selectAll:
                s.setSelectAll(true);
                break;
            case Step::selectNone:
                s.setSelectAll(false);
                break;
            case Step::indexes:
                s.setSelectedIndexes(st.arg);
                break;
            case Step::modeOff:
                s.setMode(false);
                break;
            }
        }
        // The order counts in this comparison: indexes {4, 0} must come back as {4, 0}, not sorted
        // by row.
        EXPECT_EQ(s.selectedIndexes(), c.indexes);
        EXPECT_EQ(s.mode(), c.mode);
        EXPECT_EQ(s.selectedRows().size(), c.indexes.size());
    }
}

// The selection remembers file ids and works out row indexes when asked. One selection is taken
// through a new sort, a merged page, a replaced list and a removal, so each step starts from the
// state the one before it left.
TEST(FileSelectionTest, StaysWithItsFilesThroughSortsPagesAndReplacement)
{
    CloudFileListModel m;
    m.setRows(five());
    CloudFileSelection s(&m);
    s.longTap(0); // id 5
    s.toggle(3); // id 2
    ASSERT_EQ(s.selectedIds(), (QList<qint64>{5, 2}));
    m.setOrder(CloudFileListModel::orderFor(FileSort::name));
    EXPECT_EQ(s.selectedIds(), (QList<qint64>{5, 2}));
    EXPECT_EQ(s.selectedIndexes(), (QList<int>{0, 3})) << "a e.. order: 5(a) 4(b) 3(c) 2(d) 1(e)";
    // The title "0" sorts before "a", so id 6 becomes row 0 and pushes the selected files down by
    // one: id 5 from row 0 to 1, id 2 from row 3 to 4.
    m.mergeRows({row(6, QStringLiteral("0"), 60)});
    EXPECT_EQ(s.selectedIndexes(), (QList<int>{1, 4}));
    // Another folder's rows: the selected files are gone, and so is the selection.
    m.setRows({row(5, QStringLiteral("a"), 50), row(7, QStringLiteral("q"), 70)});
    // Replacing the rows drops just the ids that are no longer listed: 2 is gone, while 5 is among
    // the new rows and stays selected.
    EXPECT_EQ(s.selectedIds(), (QList<qint64>{5}));
    m.removeFiles({row(5, {}, 0)});
    EXPECT_TRUE(s.selectedIds().isEmpty());
    // Losing the last selected file does not leave selection mode; that takes an explicit step,
    // such as setMode(false) or Escape in the list.
    EXPECT_TRUE(s.mode());
}

// Table for the static choice of what a row shows at its end. It depends on the record and two
// flags alone, so neither a model nor a widget is needed.
TEST(FileRowTest, TrailingPartByLevelAndStatus)
{
    // The title is a parameter because it can decide the result: the last case differs from "user
    // folder" in nothing but its title, and that alone takes the "more" button away.
    auto folder = [](int level, int status, const QString &title = QStringLiteral("f")) {
        CloudFileData d;
        d.type = 8;
        d.level = level;
        d.status = status;
        d.title = title;
        return d;
    };
    auto file = [](int level) {
        CloudFileData d;
        d.type = 5;
        d.level = level;
        return d;
    };
    struct Case {
        const char *name;
        CloudFileData f;
        bool hasMore, mode;
        RowTrailing expected;
    };
    // The flags do not always decide. A system file shows nothing even with both of them set, and
    // a family disk in normal status shows nothing although hasMore is true. With status 5 the
    // same disk shows "more" although hasMore is false.
    const Case cases[] = {
        {"user file, no more action", file(2), false, false, RowTrailing::none},
        {"user file, selecting", file(2), false, true, RowTrailing::check},
        {"user file with more", file(2), true, false, RowTrailing::more},
        {"system file", file(1), true, true, RowTrailing::none},
        {"user folder", folder(2, 2), true, false, RowTrailing::more},
        {"user folder, no more, not selecting", folder(2, 2), false, false, RowTrailing::none},
        {"main cloud-download folder", folder(3, 2), true, false, RowTrailing::none},
        {"cloud-download folder of a task", folder(3, 5), true, false, RowTrailing::more},
        {"family disk, normal", folder(5, 2), true, false, RowTrailing::none},
        {"family disk, cloud download", folder(5, 5), false, false, RowTrailing::more},
        {"my transfers folder", folder(2, 2, QStringLiteral("我的转存")), true, false, RowTrailing::none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CloudFileRowDelegate::trailing(c.f, c.hasMore, c.mode), c.expected);
    }
}

// Two rules of the file header: how a long title is shortened, and from which size on the detail
// line names the size.
TEST(FileHeadInfoTest, ShortensLongTitlesByWholeCharacters)
{
    // The limit is counted in UTF-8 bytes, but the cut is made in whole characters. These strings
    // keep the two counts apart: a han character takes 3 bytes and one UTF-16 unit, the emoji 4
    // bytes and two units, so a cut by units could split a surrogate pair.
    const QString cjk20 = QString(20, QChar(0x6587)); // 60 bytes
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(20); // 80 bytes, 40 UTF-16 units
    const QString emoji13 = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(13);
    struct Case {
        QString title;
        QString expected;
    };
    // 50 bytes pass unchanged and 51 are cut to the first 15 and the last 15 characters around
    // three dots. The two ends may overlap: 20 han characters are 60 bytes, so they are cut, and
    // the result of 15 + 3 + 15 is longer than the title. With fewer than 15 characters each end
    // is the whole title. Markup comes back as it went in, without escaping.
    const Case cases[] = {
        {cjk20, QString(15, QChar(0x6587)) + QStringLiteral("...") + QString(15, QChar(0x6587))},
        {QString(50, QLatin1Char('a')), QString(50, QLatin1Char('a'))},
        {QString(51, QLatin1Char('a')),
         QString(15, QLatin1Char('a')) + QStringLiteral("...") + QString(15, QLatin1Char('a'))},
        {emoji,
         QString::fromUtf8("\xF0\x9F\x98\x80").repeated(15) + QStringLiteral("...")
             + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(15)},
        {QStringLiteral("<b>x</b>"), QStringLiteral("<b>x</b>")},
        // 52 bytes in 13 characters: fewer than 15 on either side of the cut.
        {emoji13, emoji13 + QStringLiteral("...") + emoji13},
        {QStringLiteral("a") + emoji13,
         QStringLiteral("a") + emoji13 + QStringLiteral("...") + QStringLiteral("a") + emoji13},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CloudFileHeadInfo::shortTitle(c.title), c.expected) << c.title.toStdString();
    CloudFileData d;
    d.length = 1000;
    // The size appears from 1001 bytes on; at exactly 1000 the line has none. The check after it
    // accepts plain bytes or a K unit, so it does not tie the test to one format.
    EXPECT_FALSE(CloudFileHeadInfo::detail(d).contains(QStringLiteral("B")));
    d.length = 1001;
    EXPECT_TRUE(CloudFileHeadInfo::detail(d).contains(QStringLiteral("1001 B"))
                || CloudFileHeadInfo::detail(d).contains(QStringLiteral("K")));
}

// Row tests that need a window and the fake clock but neither the service nor a signed-in account,
// hence UiFixture as the base and not FileTest.
class FileListInputTest : public UiFixture
{
};

// The pictures of painted rows, one table of row kinds: a picture through the image loader once
// it has come (a video's thumbnail; a photo's own in the photo and video views; a family disk's
// folder image in the file list; any record's image in the play history), and the kind's
// picture before it comes and for rows without one.
TEST_F(FileListInputTest, RowsPaintTheirFilesPictureOnceLoaded)
{
    // Declared first so that the folder, and the picture in it, outlives every load started below.
    QTemporaryDir dir;
    const QString red = dir.filePath(QStringLiteral("red.png"));
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 0));
    ASSERT_TRUE(picture.save(red, "PNG"));

    CloudFileData video;
    video.fileId = 1;
    video.title = QStringLiteral("clip.mp4");
    video.type = qint64(FileType::video);
    video.level = 2;
    video.img = red;
    // The copies keep the link to the red picture. Where a row then shows its kind's picture
    // instead, that follows from its type or level and not from a missing link; bare is the one
    // record whose link is cleared.
    CloudFileData photo = video;
    photo.fileId = 2;
    photo.title = QStringLiteral("photo.png");
    photo.type = qint64(FileType::image);
    CloudFileData text = video; // a kind without a picture, whatever link it carries
    text.fileId = 3;
    text.title = QStringLiteral("notes.txt");
    text.type = qint64(FileType::txt);
    CloudFileData bare = video; // a video without a thumbnail
    bare.fileId = 4;
    bare.title = QStringLiteral("bare.mp4");
    bare.img.clear();
    CloudFileData family = video; // a family disk's folder with the disk's image
    family.fileId = 5;
    family.title = QStringLiteral("家");
    family.type = qint64(FileType::folder);
    family.level = qint64(FileLevel::familyDisk);
    CloudFileData userFolder = family; // a user's folder never shows one
    userFolder.fileId = 6;
    userFolder.level = 2;
    // The video comes first on purpose: the check before loading paints row 0, which must be a row
    // that asks for the picture in every case.
    const QList<CloudFileData> files{video, photo, text, bare};

    // A painted row kind: its model over the files, its delegate, the pictures it paints through,
    // its size and where its picture lies.
    struct Rows {
        std::unique_ptr<QAbstractItemModel> model;
        std::unique_ptr<QStyledItemDelegate> delegate;
        // Not owned: it belongs to the delegate held above and is valid as long as that is.
        CloudFileImage *images;
        QSize size;
        QRect picture;
    };
    // Builds the rows of the delegates that paint a CloudFileListModel. wrap chooses the record
    // class, since the transfer and download rows are given their own subclasses of the file
    // record, and makeDelegate makes the delegate whose ownership passes to Rows.
    const auto cloudFileRows = [](QList<CloudFileData> rows, auto wrap, auto makeDelegate) {
        auto model = std::make_unique<CloudFileListModel>();
        QList<CloudFileRow> wrapped;
        for (const CloudFileData &d : rows)
            wrapped << wrap(d);
        model->setRows(wrapped);
        auto *delegate = makeDelegate();
        // The raw pointer may still be used for images() after the unique_ptr has taken the
        // delegate, because taking ownership does not move the object.
        return Rows{std::move(model), std::unique_ptr<QStyledItemDelegate>(delegate), delegate->images(),
                    QSize(400, 77), QRect(16, 13, 50, 50)};
    };
    // Entity appears in no parameter and so cannot be deduced, which is why the callers name it
    // through .template operator()<...>. Each entity is made from the same file records, so the
    // pictured ids mean the same in each case.
    const auto entityRows = []<class Entity>(QList<CloudFileData> rows, auto *delegate, QSize size, QRect pic) {
        auto model = std::make_unique<KeyedListModel<Entity, qint64>>([](const Entity &e) { return e.fileId; });
        QList<Entity> entities;
        for (const CloudFileData &d : rows)
            entities << Entity::from(d);
        model->setList(entities, false);
        return Rows{std::move(model), std::unique_ptr<QStyledItemDelegate>(delegate), delegate->images(), size, pic};
    };
    const auto albumRows = [](QList<CloudFileData> rows, auto *delegate) {
        auto model = std::make_unique<AlbumChildListModel>([](const CloudFileData &f) { return f.getFileId(); });
        model->setList(rows, false);
        return Rows{std::move(model), std::unique_ptr<QStyledItemDelegate>(delegate), delegate->images(),
                    QSize(400, 70), QRect(12, 10, 50, 50)};
    };
    const auto plain = [](const CloudFileData &d) -> CloudFileRow { return std::make_shared<const CloudFileData>(d); };
    struct Case {
        const char *name;
        QList<CloudFileData> rows;
        std::function<Rows(const QList<CloudFileData> &)> make;
        QList<qint64> pictured; // the rows showing the picture once loaded
    };
    // Which rows are pictured depends on the view: the photo shows its kind's picture in the file
    // list but its own in the photo and video views. The file list alone also gets the two
    // folders, which share a link and differ in level, so that just the family disk's shows it.
    const Case cases[] = {
        {"file list",
         files + QList<CloudFileData>{family, userFolder},
         [&](const QList<CloudFileData> &r) {
             return cloudFileRows(r, plain, [] { return new CloudFileRowDelegate(nullptr); });
         },
         {video.fileId, family.fileId}},
        {"cloud download task",
         files,
         [&](const QList<CloudFileData> &r) {
             return cloudFileRows(
                 r, [](const CloudFileData &d) -> CloudFileRow { return std::make_shared<const CloudDownloadFile>(d); },
                 [] { return new TransferRowDelegate(TransferRowDelegate::Kind::transfer, nullptr); });
         },
         {video.fileId}},
        {"download",
         files,
         [&](const QList<CloudFileData> &r) {
             return cloudFileRows(
                 r, [](const CloudFileData &d) -> CloudFileRow { return std::make_shared<const DownloadCloudFile>(d); },
                 [] { return new TransferRowDelegate(TransferRowDelegate::Kind::download, nullptr); });
         },
         {video.fileId}},
        {"photo view tile",
         files,
         [&](const QList<CloudFileData> &r) {
             // A 130 wide tile: the picture in the middle of the 125 left of the spacing, 6 from the top.
             return entityRows.template operator()<ImageEntity>(r, new CategoryTileDelegate(false, nullptr),
                                                                QSize(130, 135), QRect(37, 6, 50, 50));
         },
         {video.fileId, photo.fileId}},
        {"video view tile",
         files,
         [&](const QList<CloudFileData> &r) {
             // The x of 37 is half of what the 125 wide area leaves beside a 50 wide picture, 75 /
             // 2, rounded down.
             return entityRows.template operator()<VideoEntity>(r, new CategoryTileDelegate(true, nullptr),
                                                                QSize(130, 135), QRect(37, 6, 50, 50));
         },
         {video.fileId, photo.fileId}},
        {"photo and video list row",
         files,
         [&](const QList<CloudFileData> &r) {
             return entityRows.template operator()<ImageEntity>(r, new MyFileCloudWidget, QSize(400, 68),
                                                                QRect(12, 9, 50, 50));
         },
         {video.fileId, photo.fileId}},
        {"album and shared folder file row",
         files,
         [&](const QList<CloudFileData> &r) { return albumRows(r, new AlbumChildRows); },
         {video.fileId}},
        {"received share row",
         files,
         [&](const QList<CloudFileData> &r) { return albumRows(r, new ShareChildCheckRow({})); },
         {video.fileId}},
        {"play history",
         files,
         [&](const QList<CloudFileData> &r) {
             // These rows are keyed by ovid, so the file's id is used for it too. The history goes
             // by the link and not by the type: the text file is pictured here, and just the video
             // without a link is not.
             auto model = std::make_unique<OpenLogListModel>([](const OpenLog &o) { return o.ovid; });
             QList<OpenLog> records;
             for (const CloudFileData &d : r) {
                 OpenLog o;
                 o.title = d.title;
                 o.fileType = d.type;
                 o.img = d.img;
                 o.ovid = d.fileId;
                 o.fileId = d.fileId;
                 records << o;
             }
             model->setList(records, false);
             auto *delegate = new OpenLogItemDelegate;
             return Rows{std::move(model), std::unique_ptr<QStyledItemDelegate>(delegate), delegate->images(),
                         QSize(400, 72), QRect(12, 11, 50, 50)};
         },
         {video.fileId, photo.fileId, text.fileId}},
    };
    // Leaves some room around pure red, so that scaling or a colour conversion on the way does not
    // fail the check.
    const auto isRed = [](QRgb c) { return qRed(c) > 230 && qGreen(c) < 30 && qBlue(c) < 30; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row kind paints through the one shared cache: each starts without the picture.
        PictureCache::shared().clear();
        Rows rows = c.make(c.rows);
        ASSERT_EQ(rows.model->rowCount(), c.rows.size());
        // Paints one row straight through the delegate into an image, without a view. The option
        // therefore has to carry what a view would fill in: the rect, widget, font and palette.
        const auto paintRow = [&](int row) {
            QImage out(rows.size, QImage::Format_RGB32);
            out.fill(Qt::white);
            QPainter p(&out);
            QStyleOptionViewItem option;
            option.rect = QRect(QPoint(0, 0), rows.size);
            option.widget = window.get();
            option.font = window->font();
            option.palette = window->palette();
            rows.delegate->paint(&p, option, rows.model->index(row, 0));
            // The painter has to let go of the image before it is returned; copying or reading it
            // while painting is still active is not reliable.
            p.end();
            return out;
        };
        // The kind's picture as the shared painter draws it at the same place.
        const auto kindPicture = [&](const CloudFileData &d) {
            QImage out(rows.size, QImage::Format_RGB32);
            out.fill(Qt::white);
            QPainter p(&out);
            CloudFileImage().paintPicture(&p, rows.picture, {},
                                          CloudFileUtils::defaultImageAsset(d.fileType(), d.title, true), nullptr);
            p.end();
            return out.copy(rows.picture);
        };
        // The first row to ask for the picture shows its kind meanwhile (later rows may find it
        // already decoded).
        ASSERT_TRUE(c.pictured.contains(c.rows[0].fileId));
        // This first paint does double duty: it must show the kind's picture, and it is also what
        // asks for the red one. Without it the wait below would have nothing to wait for.
        EXPECT_EQ(paintRow(0).copy(rows.picture), kindPicture(c.rows[0])) << "before the picture came";
        // Loading finishes through the event loop and in real time, which the fake clock does not
        // move, so this waits for it, 10 seconds at the longest.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows.images->isLoaded(red); }, 10000));
        for (int row = 0; row < c.rows.size(); ++row) {
            const QImage painted = paintRow(row);
            if (c.pictured.contains(c.rows[row].fileId))
                EXPECT_TRUE(isRed(painted.pixel(rows.picture.center()))) << "row " << row;
            else
                EXPECT_EQ(painted.copy(rows.picture), kindPicture(c.rows[row])) << "row " << row;
        }
    }
}

// The heart of a starred row shows only where the list asks for the star mark (the folder
// picker and the in-folder search do not).
TEST_F(FileListInputTest, StarredRowsShowTheHeartOnlyWithTheStarMark)
{
    // A file and a folder with the same star, since both kinds of row have to follow the option.
    CloudFileData starred;
    starred.fileId = 1;
    starred.title = QStringLiteral("a.txt");
    starred.type = qint64(FileType::txt);
    starred.level = 2;
    starred.star = 1;
    CloudFileData folder = starred;
    folder.fileId = 2;
    folder.title = QStringLiteral("dir");
    folder.type = qint64(FileType::folder);
    for (const bool showStar : {true, false}) {
        SCOPED_TRACE(showStar ? "star mark" : "no star mark");
        CloudFileListModel model;
        model.setRows({std::make_shared<const CloudFileData>(starred), std::make_shared<const CloudFileData>(folder)});
        CloudFileSelection selection(&model);
        CloudFileRowDelegate delegate(&selection);
        delegate.setOptions({.showStar = showStar});
        for (int row = 0; row < 2; ++row) {
            QImage out(400, CloudFileRowDelegate::kRowHeight, QImage::Format_RGB32);
            QStyleOptionViewItem option;
            option.rect = out.rect();
            option.font = window->font();
            option.palette = window->palette();
            // Starts from the palette's base colour, so that pixels close to the primary colour
            // come from what the delegate paints.
            out.fill(option.palette.color(QPalette::Base));
            QPainter p(&out);
            delegate.paint(&p, option, model.index(row));
            p.end();
            // Right of the picture only the heart is in the primary colour.
            const QColor primary = option.palette.color(QPalette::Highlight);
            // Counts pixels whose red, green and blue differ from the primary colour by less than
            // 40 in sum: 10 off in each channel gives 30 and counts, 15 off gives 45 and does not.
            // The tolerance lets softened edges through. The scan starts at x = 66, where the 50
            // wide picture that begins at 16 ends.
            int hearts = 0;
            for (int y = 0; y < out.height(); ++y)
                for (int x = 16 + 50; x < out.width(); ++x) {
                    const QColor c = out.pixelColor(x, y);
                    hearts += std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green())
                            + std::abs(c.blue() - primary.blue())
                        < 40;
                }
            EXPECT_EQ(hearts > 0, showStar) << "row " << row;
        }
    }
}

// One session on a real list, each step building on the state before it: a click opens, a hold
// starts the selection, Ctrl+click and the keys change it, Escape leaves it and Return opens
// again. Row r is id 5 - r throughout.
TEST_F(FileListInputTest, MouseAndKeysSelectOpenAndLeave)
{
    CloudFileListModel m;
    m.setRows(five());
    CloudFileSelection s(&m);
    auto *list = new CloudFileList(&m, &s, window.get());
    list->resize(400, 500);
    list->show();
    QList<qint64> opened;
    list->setOnTap([&](CloudFileRow r) { opened.push_back(r->getFileId()); });
    turn();
    QListView *v = list->view();
    // Looks the place up at each call, so a click goes to where the row lies at that moment.
    auto centre = [&](int r) { return v->visualRect(m.index(r)).center(); };
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, centre(1));
    EXPECT_EQ(opened, (QList<qint64>{4}));
    // Press and hold: the selection starts (the fake clock passes the hold time).
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, centre(2));
    // The hold is timed by the fake clock, so it has to be advanced between press and release;
    // otherwise the pair would count as a plain click and open id 3.
    clock.advance(CloudFileList::kHoldTime);
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, centre(2));
    EXPECT_TRUE(s.mode());
    EXPECT_EQ(s.selectedIds(), (QList<qint64>{3}));
    EXPECT_EQ(opened.size(), 1) << "the release after a hold opens nothing";
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(0));
    // While selecting, Ctrl+click on row 0 adds id 5 behind the 3 already there: ids are kept in
    // the order they were picked.
    EXPECT_EQ(s.selectedIds(), (QList<qint64>{3, 5}));
    v->setFocus();
    // Space and Return act on the current row, so it is set by hand to row 4, which is id 1. It is
    // still current after Escape, which is why Return opens id 1 further down.
    v->setCurrentIndex(m.index(4));
    QTest::keyClick(v, Qt::Key_Space);
    EXPECT_EQ(s.selectedIds(), (QList<qint64>{3, 5, 1}));
    QTest::keyClick(v, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(s.count(), 5);
    QTest::keyClick(v, Qt::Key_Escape);
    EXPECT_FALSE(s.mode());
    EXPECT_EQ(s.count(), 0);
    QTest::keyClick(v, Qt::Key_Return);
    EXPECT_EQ(opened.last(), 1);
    // Outside the selection Ctrl+click is the long press.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(1));
    EXPECT_TRUE(s.mode());
    EXPECT_EQ(s.selectedIds(), (QList<qint64>{4}));
}

// Follows the pull distance that decides between opening the plaza and reloading the tab: the
// largest pull is remembered, and forgotten three seconds after the door opened.
TEST_F(FileListInputTest, PlazaDoorOpensPastEightyAndForgetsThreeSecondsLater)
{
    // The offset is a global that outlives the test, so it is cleared here and again at the end to
    // keep one test's pull out of another.
    maxPullOffset = 0;
    ProviderContainer unwired;
    EXPECT_FALSE(PlazaDoor::shouldOpen(unwired));
    PlazaDoor::report(85);
    EXPECT_FALSE(PlazaDoor::shouldOpen(unwired)) << "no plaza installed: the tab reloads";
    int opened = 0;
    // Overriding the seam is what counts as having a plaza: the same recorded 85 that was refused
    // for the unwired container is now enough.
    ProviderContainer plaza({plazaOpenerSeam.overrideWithValue([&opened](QWidget *) { ++opened; })});
    EXPECT_TRUE(PlazaDoor::shouldOpen(plaza));
    PlazaDoor::opened();
    clock.advance(std::chrono::seconds(2));
    // A smaller pull does not lower the record, and it does not put off the forgetting either: the
    // offset is back to 0 three seconds after opened(), one second after this report.
    PlazaDoor::report(70);
    EXPECT_TRUE(PlazaDoor::shouldOpen(plaza)) << "two seconds on, the recorded 85 still counts";
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(maxPullOffset, 0);
    PlazaDoor::report(70);
    EXPECT_FALSE(PlazaDoor::shouldOpen(plaza)) << "a pull to 70 reloads";
    maxPullOffset = 0;
}

// A name of a million characters: a row lays out only the start its two lines can show and ends
// it with an ellipsis, in the file list, the transfer tab's rows and the download rows alike; a
// short name is painted whole.
TEST_F(FileListInputTest, RowsShowTheStartOfANameOfAnyLengthAndAnEllipsis)
{
    // The single character U+2026, not the three dots that the file header puts into a shortened
    // title.
    const QChar ellipsis(0x2026);
    const struct {
        const char *name;
        QString title;
        bool cut;
    } titles[] = {
        {"short", QStringLiteral("movie.mkv"), false},
        {"a million letters", QString(1000000, QLatin1Char('a')), true},
        {"a million in words and han", QStringLiteral("第一季 episode ").repeated(1000000 / 14), true},
    };
    // Each kind of row pairs the record class it expects with its delegate; a mismatch would hand
    // the delegate a record without the fields of its kind.
    const struct {
        const char *name;
        std::function<CloudFileRow(const CloudFileData &)> wrap;
        std::function<QStyledItemDelegate *(CloudFileSelection *)> delegate;
    } delegates[] = {
        {"file list", [](const CloudFileData &d) -> CloudFileRow { return std::make_shared<const CloudFileData>(d); },
         [](CloudFileSelection *s) -> QStyledItemDelegate * { return new CloudFileRowDelegate(s); }},
        {"cloud download task",
         [](const CloudFileData &d) -> CloudFileRow { return std::make_shared<const CloudDownloadFile>(d); },
         [](CloudFileSelection *s) -> QStyledItemDelegate * {
             return new TransferRowDelegate(TransferRowDelegate::Kind::transfer, s);
         }},
        {"download",
         [](const CloudFileData &d) -> CloudFileRow { return std::make_shared<const DownloadCloudFile>(d); },
         [](CloudFileSelection *s) -> QStyledItemDelegate * {
             return new TransferRowDelegate(TransferRowDelegate::Kind::download, s);
         }},
    };
    for (const auto &d : delegates)
        for (const auto &t : titles) {
            SCOPED_TRACE(std::string(d.name) + ", " + t.name);
            CloudFileData file;
            file.fileId = 1;
            file.title = t.title;
            file.type = qint64(FileType::video);
            file.level = 2;
            CloudFileListModel model;
            model.setRows({d.wrap(file)});
            CloudFileSelection selection(&model);
            // Declared after the selection it points to, so it is destroyed first.
            std::unique_ptr<QStyledItemDelegate> delegate(d.delegate(&selection));
            // Records the strings drawn instead of pixels, so the test can tell how much of a name
            // reached the painter.
            PaintRecorder device;
            QPainter p(&device);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, 400, 77);
            option.widget = window.get();
            option.font = window->font();
            option.palette = window->palette();
            delegate->paint(&p, option, model.index(0));
            p.end();
            // Joined without a separator, because one name may be drawn in several pieces over its
            // two lines.
            const QString painted = device.texts().join(QString());
            EXPECT_TRUE(painted.startsWith(t.title.left(3))) << painted.left(40).toStdString();
            if (t.cut) {
                EXPECT_TRUE(painted.contains(ellipsis)) << painted.toStdString();
                // A bound with much room: it allows for the row's other texts but fails as soon as
                // the whole name is handed to the painter.
                EXPECT_LT(painted.size(), 1000);
            } else {
                EXPECT_TRUE(painted.contains(t.title)) << painted.toStdString();
                EXPECT_FALSE(painted.contains(ellipsis)) << painted.toStdString();
            }
        }
}
