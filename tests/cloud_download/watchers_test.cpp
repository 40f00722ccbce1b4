// The clipboard's download-link watchers through the shell's clipboard check.
#include "cloud_download_fixture.h"

#include "framework/async.h"
#include "ui/home/share_clipboard.h"
#include "ui/transfer/add_cloud_download_page.h"
#include "ui/transfer/cloud_download_interceptors.h"

#include <QPlainTextEdit>

namespace qv::test {
namespace {

class WatchersTest : public CloudDownloadTest
{
protected:
    void SetUp() override
    {
        CloudDownloadTest::SetUp();
        DataConfig::instance().mainCloudDownloadFolder = mainFolderHandle();
        LinkInterceptor::ask() = [this](QWidget *, DialogOptions options) -> QCoro::Task<OkCancelResult> {
            questions.push_back(options);
            co_return answer;
        };
        share = c().read(shareClipboardProvider);
    }
    void TearDown() override
    {
        LinkInterceptor::ask() = showOkCancelAlertDialog;
        CloudDownloadTest::TearDown();
    }
    FolderHandle mainFolderHandle()
    {
        CloudFileData d;
        d.fileId = mainFolder;
        d.title = QStringLiteral("MyCloudDownload");
        d.level = 3;
        return std::make_shared<FolderCloudFile>(d);
    }
    // One clipboard check as the rail makes it when the window comes to the front.
    void check()
    {
        spawn(share->listenerClipboard(window.get()));
        turn(5);
    }

    std::shared_ptr<ShareClipboard> share;
    std::vector<DialogOptions> questions;
    OkCancelResult answer = OkCancelResult::cancel;
};

TEST_F(WatchersTest, TextsAreClaimedByExactPrefix)
{
    EXPECT_EQ(share->clipboardInterceptors.size(), 5u);
    struct Case {
        const char *text;
        bool asked;     // a watcher offered a task
        bool emptied;   // the clipboard was emptied while asking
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
        const int writes = clipboard->writes;
        answer = OkCancelResult::cancel;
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

    const QString other = QStringLiteral("ed2k://|file|电影 & co.mkv|12|ABC|/");
    clipboard->value = other;
    answer = OkCancelResult::ok;
    check();
    ASSERT_EQ(questions.size(), 2u);
    AddCloudDownloadPage *page = nullptr;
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

TEST_F(WatchersTest, WithoutTheMainFolderTheLinkWaits)
{
    DataConfig::instance().mainCloudDownloadFolder.reset();
    const QString link = QStringLiteral("magnet:?xt=urn:btih:abc");
    clipboard->value = link;
    const int writes = clipboard->writes;
    check();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(clipboard->value, link);
    EXPECT_EQ(clipboard->writes, writes);
    DataConfig::instance().mainCloudDownloadFolder = mainFolderHandle();
    check();
    EXPECT_EQ(questions.size(), 1u) << "a later check offers it";
}

} // namespace
} // namespace qv::test
