// The link page, its reply rules and the pick sheet, offscreen against devservice.
#include "cloud_download_fixture.h"

#include "router/mobile_router.h"
#include "ui/dialogs/select_cloud_download_list_dialog.h"
#include "ui/transfer/add_cloud_download_page.h"
#include "utils/link_limits.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

namespace qv::test {
namespace {

// Follows a link from the text field to a created task. The pick model and the reply parser are
// tested alone on tables of cases, with items() building the rows. The page is then driven through
// its buttons against the service, and the tests read back what was toasted, what stayed in the
// field and which requests arrived. Request counts add up within a test, so later steps expect one
// more than earlier ones. Delays run on a clock the tests advance, and checks just before and just
// after a delay pin its length.
QList<CloudDownloadFileInfoItem> items(std::initializer_list<const char *> names)
{
    QList<CloudDownloadFileInfoItem> out;
    qint64 i = 0;
    for (const char *n : names) {
        CloudDownloadFileInfoItem item;
        item.fname = QString::fromUtf8(n);
        // Reads i before the next line raises it: the first row gets size 1000 and index 0, the
        // second 2000 and index 1.
        item.fsize = 1000 * (i + 1);
        item.index = i++;
        out.push_back(item);
    }
    return out;
}

// Picks as a user makes them: "v" preselects videos, a number toggles that row, "A" is "全选".
TEST(CloudDownloadPick, SequencesGiveIndexesInPickOrder)
{
    struct Case {
        const char *name;
        // Applied after the videos are preselected, so an empty list checks the preselection
        // itself.
        std::vector<int> steps; // -1: 全选
        QList<qint64> indexs;
    };
    // Rows 0 and 2 are the videos, so every case starts from {0, 2}. For {0, 0}, the first toggle
    // leaves {2} and the second appends, giving {2, 0}. For {-1, 1, -1}, row 1 is off when the
    // second -1 comes, yet the result must be empty: comparing the selection with the full listing
    // would wrongly select all again.
    const std::vector<Case> cases = {
        {"videos preselected, case-insensitive", {}, {0, 2}},
        {"a toggle off and on moves to the end", {0, 0}, {2, 0}},
        {"a new pick goes last", {1}, {0, 2, 1}},
        {"全选 selects all in listing order", {-1}, {0, 1, 2, 3}},
        {"全选 twice empties, whatever was picked between", {-1, 1, -1}, {}},
        {"after emptying, picks start again", {-1, -1, 3, 0}, {3, 0}},
    };
    for (const Case &cs : cases) {
        // A new model for each case, so no pick order carries over.
        CloudDownloadPickModel m(items({"a.MKV", "b.txt", "c.mp4", "d.srt"}));
        m.preselectVideos();
        for (int s : cs.steps)
            s < 0 ? m.toggleAll() : m.toggle(s);
        EXPECT_EQ(m.selectedIndexes(), cs.indexs) << cs.name;
        EXPECT_EQ(m.selectedCount(), cs.indexs.size()) << cs.name;
    }
}

// A listing is a JSON object with an integer "code"; anything else is the service's plain message.
TEST(CloudDownloadReplyParse, ListingOrPlainMessage)
{
    struct Case {
        const char *text;
        bool listing;
        qint64 code;
        // Whether a body is expected. Like code, it is looked at only when listing is true.
        bool body;
    };
    // The near misses matter most. A body with only fname still counts as a listing, but without a
    // body. Plain text containing the word code, JSON cut short, an array and a code given as a
    // string are all messages, so neither a text search nor a successful JSON parse is enough to
    // tell them apart.
    const std::vector<Case> cases = {
        {R"({"code":-1,"message":"无法解析该链接"})", true, -1, false},
        {R"({"code":0,"message":"ok","body":{"fname":"x","fsize":1,"items":[{"fname":"x.mkv","fsize":1,"index":0}],"hash":"h","multi":false}})",
         true, 0, true},
        {R"({"code":0,"message":"ok"})", true, 0, false},
        {R"({"code":0,"message":"ok","body":{"fname":"x"}})", true, 0, false},
        {"任务已创建", false, 0, false},
        {"the code was accepted", false, 0, false},
        {R"({"code":0,"body":)", false, 0, false},
        {R"(["code"])", false, 0, false},
        {R"({"code":"0"})", false, 0, false},
    };
    for (const Case &cs : cases) {
        const CloudDownloadReply r = CloudDownloadReply::parse(QString::fromUtf8(cs.text));
        // Must be an assertion that stops the test, since the lines below dereference the listing.
        ASSERT_EQ(r.listing.has_value(), cs.listing) << cs.text;
        if (cs.listing) {
            EXPECT_EQ(r.listing->code, cs.code) << cs.text;
            EXPECT_EQ(r.listing->body.has_value(), cs.body) << cs.text;
        } else {
            // The message is the reply text unchanged, even when it looks like broken JSON.
            EXPECT_EQ(r.message, QString::fromUtf8(cs.text));
        }
    }
}

class LinkPageTest : public CloudDownloadTest
{
protected:
    // Pushes the page with the link and waits until its field exists. It uses EXPECT because
    // ASSERT returns without a value and cannot compile in a function returning a pointer, so
    // callers assert on the result themselves.
    AddCloudDownloadPage *open(const QString &link)
    {
        spawn(router->push(MobileRouter::addCloudDownload(mainFolder, QStringLiteral("我的云下载"), link)));
        AddCloudDownloadPage *page = nullptr;
        EXPECT_TRUE(waitFor([&] { return (page = shown<AddCloudDownloadPage>()) && page->field(); }));
        return page;
    }
    // Replaces the whole text and clicks create. It does not wait, so callers poll for the
    // outcome.
    void create(AddCloudDownloadPage *page, const QString &text)
    {
        page->field()->setPlainText(text);
        page->findChild<QPushButton *>(QStringLiteral("createButton"))->click();
    }
    // Looks the sheet up afresh on each call and gives null when the window has none, which lets
    // tests use it for both presence and absence.
    _ShowBottomSelectCloudDownloadListDIalog *sheet()
    {
        return window->findChild<_ShowBottomSelectCloudDownloadListDIalog *>();
    }
    // The name is the button's object name, and such a button must exist under the given widget,
    // because the pointer found is used directly.
    void press(QWidget *in, const char *name) { in->findChild<QPushButton *>(QString::fromUtf8(name))->click(); }
};

TEST_F(LinkPageTest, LinksReachTheFieldWhole)
{
    // These links hold what a URL would split or decode: &, #, a space, percent escapes and
    // non-ASCII letters. Decoded once too often, %E4%B8%AD%25 would turn into 中%. The first link
    // also carries its own folderId, which could be mistaken for the page's.
    for (const char *link :
         {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a&folderId=9",
          "https://example.com/a b.mkv#frag", "ftp://h/%E4%B8%AD%25.iso", "ed2k://|file|电影.mkv|1|ABC|/"}) {
        AddCloudDownloadPage *page = open(QString::fromUtf8(link));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->field()->toPlainText(), QString::fromUtf8(link));
        EXPECT_EQ(page->folderId(), mainFolder) << "a folderId inside the link changes nothing";
        // Leaves the page before the next pass, so that open() finds the new one and not this one.
        router->pop();
        turn();
    }
}

TEST_F(LinkPageTest, LengthBoundaryAndRefusals)
{
    AddCloudDownloadPage *page = open(QString());
    ASSERT_TRUE(page);
    // Nine characters, one below the limit: the page refuses them by itself and no request goes
    // out.
    create(page, QStringLiteral("123456789"));
    turn();
    EXPECT_TRUE(toasted(QStringLiteral("输入的链接错误")));
    EXPECT_TRUE(requestsTo("/cloudFile/cloudDownload/getFileInfo").empty());
    EXPECT_EQ(page->field()->toPlainText(), QStringLiteral("123456789"));

    // Ten characters go out; the service cannot read them and answers code -1.
    create(page, QStringLiteral("1234567890"));
    ASSERT_TRUE(waitFor([&] { return requestsTo("/cloudFile/cloudDownload/getFileInfo").size() == 1; }));
    ASSERT_TRUE(toasted(QStringLiteral("无法解析该链接")));
    EXPECT_EQ(page->field()->toPlainText(), QStringLiteral("1234567890"));
    EXPECT_FALSE(sheet());

    // Another code than 200: the envelope's message, the text kept.
    service().setFault(
        {.kind = dev::Fault::CodeInBody, .code = 500, .pathPrefix = "/cloudFile/cloudDownload/getFileInfo"});
    create(page, QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"));
    // Two, because the ten-character link was the first. A request answered with a fault is
    // counted too.
    ASSERT_TRUE(waitFor([&] { return requestsTo("/cloudFile/cloudDownload/getFileInfo").size() == 2; }));
    // The wait above ends when the service has the request, not when the page has the answer.
    // Without more turns the missing sheet would prove nothing.
    turn(10);
    EXPECT_FALSE(sheet());
    EXPECT_FALSE(page->field()->toPlainText().isEmpty());
    service().clearFault();
}

TEST_F(LinkPageTest, ATextLongerThanAnyLinkNeverReachesTheField)
{
    const QString refusal = QStringLiteral("输入的链接错误");
    QString huge = QStringLiteral("https://example.com/a.iso?");
    // Pads to exactly 10 MiB characters: the prefix has 26, so 10485734 are added.
    huge += QString(10 * 1024 * 1024 - huge.size(), u'a');

    // Handed to the page: refused with the toast, the field empty, nothing of it kept.
    AddCloudDownloadPage *page = open(huge.left(kMaxLinkLength + 1));
    ASSERT_TRUE(page);
    EXPECT_TRUE(toasted(refusal));
    EXPECT_TRUE(page->field()->toPlainText().isEmpty());
    router->pop();
    flushDeletes();

    // Pasted or dropped into the field: refused before the field takes any of it.
    page = open(QString());
    ASSERT_TRUE(page);
    const QString link = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
    page->field()->setPlainText(link);
    // With everything selected, an accepted paste would replace the link, so the unchanged text
    // below shows that nothing was taken.
    page->field()->selectAll();
    QApplication::clipboard()->setText(huge);
    page->field()->paste();
    EXPECT_TRUE(toasted(refusal));
    shot("link_page_overlong_paste");
    EXPECT_EQ(page->field()->toPlainText(), link) << "the field keeps its text";
    // A QTextDocument counts its final paragraph separator as a character, hence the extra one: 61
    // for this link of 60.
    EXPECT_LE(page->field()->document()->characterCount(), link.size() + 1);
    // A paste that fits goes in, up to the bound.
    page->field()->clear();
    QApplication::clipboard()->setText(huge.left(kMaxLinkLength));
    page->field()->paste();
    EXPECT_EQ(page->field()->toPlainText().size(), kMaxLinkLength);
    // The application clipboard outlives this test, so the long text is not left in it.
    QApplication::clipboard()->clear();

    // Typed past the bound some other way: refused at "立即创建", nothing sent.
    page->field()->setPlainText(huge.left(kMaxLinkLength + 1));
    page->findChild<QPushButton *>(QStringLiteral("createButton"))->click();
    EXPECT_TRUE(toasted(refusal));
    // Covers the whole test: none of the refused texts led to a request.
    EXPECT_TRUE(requestsTo("/cloudFile/cloudDownload/getFileInfo").empty());
}

TEST_F(LinkPageTest, PickSheetCreatesTheTaskAndThePageClosesLater)
{
    // The clipboard holds the same link as the page, so the last check can see it emptied.
    clipboard->value = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Talk");
    AddCloudDownloadPage *page = open(clipboard->value);
    ASSERT_TRUE(page);
    press(page, "createButton");
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    auto *s = sheet();
    // Talk.mkv, Talk.srt, readme.txt: the video alone is picked.
    EXPECT_EQ(s->model()->selectedIndexes(), QList<qint64>{0});
    // The first press selects all and the second selects nothing, so the download button meets an
    // empty selection.
    press(s, "allButton");
    press(s, "allButton");
    press(s, "downloadButton");
    turn();
    EXPECT_TRUE(toasted(QStringLiteral("没有选择需要下载的内容")));
    // The listing request went to a longer path under this one and is not counted here.
    EXPECT_TRUE(requestsTo("/cloudFile/cloudDownload").empty());
    // Picked in the order 2, 0 so that the request can be told from one sorted by listing order.
    s->model()->toggle(2);
    s->model()->toggle(0);
    // The service refuses once: the sheet stays with its message.
    service().setFault({.kind = dev::Fault::CodeInBody, .code = 500, .pathPrefix = "/cloudFile/cloudDownload"});
    press(s, "downloadButton");
    // The service sees the request before the sheet has its answer, so the wait also asks that
    // sending is over before the sheet is checked and pressed again.
    ASSERT_TRUE(waitFor([&] { return requestsTo("/cloudFile/cloudDownload").size() == 1 && !s->sending(); }));
    turn();
    EXPECT_TRUE(sheet());
    service().clearFault();
    // Nothing is picked again: the request checked below must carry the selection that survived
    // the refusal.
    press(s, "downloadButton");
    ASSERT_TRUE(waitFor([&] { return requestsTo("/cloudFile/cloudDownload").size() == 2; }));
    const auto sent = requestsTo("/cloudFile/cloudDownload");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back().json()["indexs"], dev::Json({2, 0}));
    EXPECT_EQ(sent.back().json()["folderId"], mainFolder);
    EXPECT_EQ(sent.back().json()["parentPath"], "我的云下载");
    ASSERT_TRUE(waitFor([&] { return page->field()->toPlainText().isEmpty(); }));
    EXPECT_TRUE(toasted(QStringLiteral("任务已创建")));
    // 1900 ms leaves the page up and 2100 ms in all closes it, so the delay is about two seconds.
    clock.advance(std::chrono::milliseconds(1900));
    EXPECT_EQ(shown<AddCloudDownloadPage>(), page);
    clock.advance(std::chrono::milliseconds(200));
    turn();
    EXPECT_EQ(router->location(), QStringLiteral("/"));
    flushDeletes();
    // Checked after the page's pending deletion has run, since the clipboard is emptied as the
    // page closes.
    EXPECT_TRUE(clipboard->value.isEmpty()) << "the page empties the clipboard when it closes";
}

TEST_F(LinkPageTest, PlainMessageClosesAfterThreeSecondsButNeverPopsTwice)
{
    // The first pass lets the delay close the page, the second covers the page before the delay
    // ends.
    for (bool leaveFirst : {false, true}) {
        AddCloudDownloadPage *page = open(QStringLiteral("https://example.com/files/one.iso"));
        ASSERT_TRUE(page);
        press(page, "createButton");
        ASSERT_TRUE(waitFor([&] { return page->field()->toPlainText().isEmpty(); }));
        EXPECT_FALSE(sheet()) << "a plain message opens no sheet";
        if (leaveFirst) {
            // Another page on top: the delay must not pop it.
            spawn(router->push(MobileRouter::addCloudDownload(mainFolder, QString(), QString())));
            // Both pages have the same type, so the wait also compares pointers; otherwise the old
            // page could end it too early.
            ASSERT_TRUE(
                waitFor([&] { return shown<AddCloudDownloadPage>() && shown<AddCloudDownloadPage>() != page; }));
            // Four seconds is past the three-second delay, so a pop that ignored the page on top
            // would have happened by now.
            clock.advance(std::chrono::seconds(4));
            turn();
            EXPECT_NE(shown<AddCloudDownloadPage>(), nullptr);
            EXPECT_NE(shown<AddCloudDownloadPage>(), page);
            // Two pops, one for the covering page and one for the page beneath. They bring this
            // pass to the same root location as the other.
            router->pop();
            turn();
            router->pop();
            turn();
        } else {
            // Still up at 2900 ms and gone at 3100 ms, which puts the delay at about three
            // seconds.
            clock.advance(std::chrono::milliseconds(2900));
            EXPECT_EQ(shown<AddCloudDownloadPage>(), page);
            clock.advance(std::chrono::milliseconds(200));
            turn();
        }
        EXPECT_EQ(router->location(), QStringLiteral("/"));
    }
    int tasks = 0;
    service().withDb([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT COUNT(*) FROM dev_tasks WHERE title = 'one.iso'"));
        q.next();
        tasks = q.value(0).toInt();
    });
    // One task for each pass: leaving the page early does not undo the task already created.
    EXPECT_EQ(tasks, 2);
}

// Torrents written by the test: a v1 file, a hybrid and a v2-only one, and garbage.
TEST_F(LinkPageTest, TorrentThroughThePicker)
{
    // Bencode writes a string as length:bytes, an integer as i1e and a dictionary as d...e, with
    // its keys sorted. The counts must match the bytes, as in 9:file tree, and the three closing e
    // end the three dictionaries opened here. The 32 r are filler for a digest.
    const QByteArray v2Tree = QByteArrayLiteral("9:file treed5:a.txtd0:d6:lengthi1e11:pieces root32:")
        + QByteArray(32, 'r') + QByteArrayLiteral("eee");
    const QByteArray v1 = QByteArrayLiteral("d6:lengthi1e4:name5:a.txt12:piece lengthi16384e6:pieces20:")
        + QByteArray(20, 'x') + QByteArrayLiteral("e");
    // Carries both the v2 tree and the v1 pieces, so it still has a v1 info hash to build a link
    // from.
    const QByteArray hybrid = QByteArrayLiteral("d") + v2Tree
        + QByteArrayLiteral("6:lengthi1e12:meta versioni2e4:name5:a.txt")
        + QByteArrayLiteral("12:piece lengthi16384e6:pieces20:") + QByteArray(20, 'x') + QByteArrayLiteral("e");
    // Has no pieces key, which is what makes it v2-only and gets it refused.
    const QByteArray v2only =
        QByteArrayLiteral("d") + v2Tree + QByteArrayLiteral("12:meta versioni2e4:name5:a.txt12:piece lengthi16384ee");
    struct Case {
        const char *name;
        QByteArray bytes;
        QByteArray info; // empty: refused with "文件格式不正确"
    };
    // Each info dictionary is wrapped in an outer one, and the same bytes are kept as the input
    // for the expected hash. The last case must be a refused one, because the cancelled pick after
    // the loop expects the field to read "keep me".
    const std::vector<Case> cases = {
        {"v1", QByteArrayLiteral("d4:info") + v1 + QByteArrayLiteral("e"), v1},
        {"hybrid", QByteArrayLiteral("d4:info") + hybrid + QByteArrayLiteral("e"), hybrid},
        {"v2-only", QByteArrayLiteral("d4:info") + v2only + QByteArrayLiteral("e"), {}},
        {"garbage", QByteArrayLiteral("not a torrent"), {}},
    };
    AddCloudDownloadPage *page = open(QStringLiteral("keep me"));
    ASSERT_TRUE(page);
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        // Undoes the magnet link an accepted file leaves behind, so that each refusal is checked
        // against known text.
        page->field()->setPlainText(QStringLiteral("keep me"));
        const QString path = home.path() + QLatin1Char('/') + QString::fromUtf8(cs.name) + QStringLiteral(".torrent");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cs.bytes);
        f.close();
        // The picker hands this file over at the next press of the torrent button, so it is set
        // before the click.
        picker->files = {PickedFile{path, QFileInfo(path).fileName(), cs.bytes.size()}};
        press(page, "torrentButton");
        if (cs.info.isEmpty()) {
            EXPECT_TRUE(toasted(QStringLiteral("文件格式不正确")));
            EXPECT_EQ(page->field()->toPlainText(), QStringLiteral("keep me"));
            continue;
        }
        // The v1 info hash is the SHA-1 of the bencoded info dictionary.
        const QString expected = QStringLiteral("magnet:?xt=urn:btih:")
            + QString::fromLatin1(QCryptographicHash::hash(cs.info, QCryptographicHash::Sha1).toHex());
        EXPECT_TRUE(waitFor([&] { return page->field()->toPlainText() == expected; }))
            << page->field()->toPlainText().toStdString();
    }
    EXPECT_TRUE(requestsTo("/cloudFile/cloudDownload/getFileInfo").empty()) << "nothing is sent before 立即创建";
    // An empty list plays the part of a pick the user cancelled.
    picker->files.clear();
    press(page, "torrentButton");
    turn(5);
    EXPECT_EQ(page->field()->toPlainText(), QStringLiteral("keep me")) << "a cancelled pick changes nothing";
}

} // namespace
} // namespace qv::test
