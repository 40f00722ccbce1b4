// The clipboard's download-link watchers through the shell's clipboard check.
#include "cloud_download_fixture.h"

#include "framework/async.h"
#include "ui/home/share_clipboard.h"
#include "ui/transfer/add_cloud_download_page.h"
#include "ui/transfer/cloud_download_interceptors.h"
#include "utils/link_limits.h"

#include <QPlainTextEdit>

namespace qv::test {
namespace {

// Each test drives the ShareClipboard read from the provider container, while the question dialog
// is replaced by a recorder that notes the options and gives a preset answer. A test puts a text
// into the fake clipboard, runs a check, then compares the questions asked, the text left behind
// and the number of clipboard writes.
class WatchersTest : public CloudDownloadTest
{
protected:
    void SetUp() override
    {
        // c() and the window come from the base fixture, so its set-up has to run before they are
        // used.
        CloudDownloadTest::SetUp();
        // With no main folder known, a link is neither asked about nor taken off the clipboard, so
        // every test starts with one.
        DataConfig::instance().mainCloudDownloadFolder = mainFolderHandle();
        share = c().read(shareClipboardProvider);
    }
    std::vector<Override> moreOverrides() override
    {
        return {
            linkQuestionSeam.overrideWithValue([this](QWidget *, DialogOptions options) -> QCoro::Task<OkCancelResult> {
                // The lambda reads answer when a question is put, not when the override is built,
                // so a test can switch between cancel and ok from one check to the next.
                questions.push_back(options);
                co_return answer;
            })};
    }
    FolderHandle mainFolderHandle()
    {
        CloudFileData d;
        d.fileId = mainFolder;
        d.title = QStringLiteral("MyCloudDownload");
        // Level 3 is the index of FileLevel::mainCloudDownloadFolder.
        d.level = 3;
        return std::make_shared<FolderCloudFile>(d);
    }
    // One clipboard check as the rail makes it when the window comes to the front.
    void check()
    {
        // spawn does not wait for the coroutine, so the turns that follow give it room to finish
        // before a test looks at the results.
        spawn(share->listenerClipboard(window.get()));
        turn(5);
    }

    std::shared_ptr<ShareClipboard> share;
    std::vector<DialogOptions> questions;
    OkCancelResult answer = OkCancelResult::cancel;
};

// Matching is case-sensitive and starts at the first character. "Magnet:" and a link after a
// leading blank are left alone, and "httpftp:" is not claimed although it contains "ftp:".
TEST_F(WatchersTest, TextsAreClaimedByExactPrefix)
{
    EXPECT_EQ(share->clipboardInterceptors.size(), 5u);
    struct Case {
        const char *text;
        bool asked; // a watcher offered a task
        bool emptied; // the clipboard was emptied while asking
    };
    const std::vector<Case> cases = {
        {"magnet:?xt=urn:btih:abc", true, true},
        {"ed2k://|file|a.iso|1|ABC|/", true, true},
        {"ftp://host/a.iso", true, true},
        {"Magnet:?xt=urn:btih:abc", false, false},
        {"ED2K://|file|a.iso|1|ABC|/", false, false},
        {" ftp://host/a.iso", false, false},
        {"http", false, false},
        {"https://example.com/a.iso", false, false},
        {"httpftp:", false, false},
        {"", false, false},
    };
    for (const Case &cs : cases) {
        questions.clear();
        clipboard->value = QString::fromUtf8(cs.text);
        // Taken once the text is in place, so the comparison below counts just the writes made by
        // the check.
        const int writes = clipboard->writes;
        answer = OkCancelResult::cancel;
        // Spawned without check() because the emptying is tested before the loop turns. After a
        // cancel the text is back, so by then the value alone no longer shows that the clipboard
        // was emptied.
        spawn(share->listenerClipboard(window.get()));
        EXPECT_EQ(clipboard->writes > writes, cs.emptied) << cs.text;
        turn(5);
        EXPECT_EQ(questions.size(), cs.asked ? 1u : 0u) << cs.text;
        EXPECT_EQ(clipboard->value, QString::fromUtf8(cs.text)) << cs.text << ": declined or unclaimed, the text stays";
        if (cs.asked) {
            EXPECT_EQ(questions[0].message, QStringLiteral("检测到下载链接,是否创建云下载任务?"));
            EXPECT_EQ(questions[0].okLabel, QStringLiteral("去云下载"));
        }
    }
}

// A declined link is remembered by its text: the same link stays silent on the next check, while a
// different one still gets its question.
TEST_F(WatchersTest, OkOpensTheLinkPageDeclinedLinksAreNotAskedAgain)
{
    const QString link = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a");
    clipboard->value = link;
    answer = OkCancelResult::cancel;
    check();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(clipboard->value, link);
    check();
    EXPECT_EQ(questions.size(), 1u) << "a declined link comes back without a question";
    EXPECT_EQ(clipboard->value, link);

    // Chinese characters, blanks and an ampersand show that the link reaches the page's field
    // unchanged.
    const QString other = QStringLiteral("ed2k://|file|电影 & co.mkv|12|ABC|/");
    clipboard->value = other;
    answer = OkCancelResult::ok;
    check();
    ASSERT_EQ(questions.size(), 2u);
    AddCloudDownloadPage *page = nullptr;
    // The page and its field may appear only some turns later, so both are waited for. The lambda
    // also stores the page for the lines below, and ASSERT stops the test before a null page could
    // be used.
    ASSERT_TRUE(waitFor([&] { return (page = shown<AddCloudDownloadPage>()) && page->field(); }));
    EXPECT_EQ(page->field()->toPlainText(), other);
    EXPECT_EQ(page->folderId(), mainFolder);
    EXPECT_EQ(page->parentPath(), QStringLiteral("我的云下载"));
    EXPECT_TRUE(clipboard->value.isEmpty());

    // While the link page is open the watchers are not asked.
    clipboard->value = QStringLiteral("ftp://host/b.iso");
    check();
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(clipboard->value, QStringLiteral("ftp://host/b.iso"));
    router->pop();
    flushDeletes();
    EXPECT_TRUE(clipboard->value.isEmpty()) << "closing the page empties the clipboard";
}

// Without a folder the link must not be noted as declined either, or the later check with the
// folder in place would stay silent.
TEST_F(WatchersTest, WithoutTheMainFolderTheLinkWaits)
{
    DataConfig::instance().mainCloudDownloadFolder.reset();
    const QString link = QStringLiteral("magnet:?xt=urn:btih:abc");
    clipboard->value = link;
    // An unchanged value would also fit an emptying followed by a restore, so the write count is
    // compared as well.
    const int writes = clipboard->writes;
    check();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(clipboard->value, link);
    EXPECT_EQ(clipboard->writes, writes);
    DataConfig::instance().mainCloudDownloadFolder = mainFolderHandle();
    check();
    EXPECT_EQ(questions.size(), 1u) << "a later check offers it";
}

// The limit is inclusive: a text of exactly kMaxLinkLength characters still leads to a question,
// and one character more is refused.
TEST_F(WatchersTest, ATextLongerThanAnyLinkIsRefusedWithOneToast)
{
    const QString refusal = QStringLiteral("输入的链接错误");
    SnackBarHost *host = SnackBarHost::of(window.get());
    // Padded to length; a share code inside an overlong text must not send it to the service.
    const auto text = [](const char *prefix, qsizetype size, bool shareCode) {
        QString t = QString::fromUtf8(prefix) + (shareCode ? QStringLiteral("&dn=QV_abcdef") : QString());
        // size counts the whole text, prefix and share code included, so it must be at least the
        // length reached so far.
        t += QString(size - t.size(), u'a');
        return t;
    };
    struct Case {
        const char *prefix;
        qsizetype size;
        bool refused;
    };
    // The last three rows take each link kind to 10 * 1024 * 1024 = 10485760 characters.
    const Case cases[] = {
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", kMaxLinkLength, false},
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", kMaxLinkLength + 1, true},
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", 10 * 1024 * 1024, true},
        {"ed2k://|file|a.iso|1|ABC|/", 10 * 1024 * 1024, true},
        {"ftp://host/a.iso?", 10 * 1024 * 1024, true},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(testing::Message() << cs.prefix << " " << cs.size);
        questions.clear();
        // A toast left over from the previous row could pass for this row's own, so hiding goes on
        // until none is showing.
        while (host->isShowing())
            host->hideCurrentSnackBar();
        // Only the refused texts carry a share code, which is what gives the request check after
        // the loop its meaning.
        const QString copied = text(cs.prefix, cs.size, cs.refused);
        clipboard->value = copied;
        const int writes = clipboard->writes;
        answer = OkCancelResult::cancel;
        check();
        EXPECT_EQ(questions.size(), cs.refused ? 0u : 1u);
        if (!cs.refused)
            continue;
        EXPECT_TRUE(toasted(refusal));
        EXPECT_EQ(clipboard->writes, writes) << "what the user copied stays on the clipboard";
        EXPECT_EQ(clipboard->value, copied);
        EXPECT_FALSE(shown<AddCloudDownloadPage>());
        // Checked again (the window comes back): no second toast, nothing kept of the text.
        host->hideCurrentSnackBar();
        check();
        EXPECT_FALSE(host->isShowing());
        EXPECT_TRUE(questions.empty());
        // Watchers that are not LinkInterceptors are skipped by the cast. The same watchers serve
        // all rows, so the link of exactly kMaxLinkLength declined in the first row may still be
        // listed, and the bound has to include that length.
        for (const auto &w : share->clipboardInterceptors) {
            if (auto *link = dynamic_cast<LinkInterceptor *>(w.get())) {
                for (const QString &declined : link->declined())
                    EXPECT_LE(declined.size(), kMaxLinkLength);
            }
        }
    }
    EXPECT_TRUE(requestsTo("/cloudFile/shareCloudFile/operation").empty()) << "no share check of an overlong text";
}

} // namespace
} // namespace qv::test
