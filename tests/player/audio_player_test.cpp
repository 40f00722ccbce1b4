// The audio page on a recording player, and the process's audio core on a generated tone: the
// remaining-time text, skips and the seek bar, the spinner, the tabs, leaving, and the repeat.
#include "await_task.h"
#include "data/cloud_file_entity.h"
#include "ui/cloud/render/audio/audio_player.h"
#include "ui/cloud/render/audio/main_audio_player_page.h"
#include "ui/cloud/render/player/mpv_backend.h"
#include "ui/cloud/render/player/video_backend_fake.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qv;
using namespace std::chrono_literals;

namespace {

TEST(AudioPlayerTest, RemainingTimeText)
{
    const struct {
        std::chrono::milliseconds in;
        const char *out;
    } cases[] = {
        {205s, "03:25"},
        {0ms, "00:00"},
        {59'999ms, "00:59"},
        {3723s, "1:02:03"},
        {36'000s + 5s, "10:00:05"},
        {100h, "100:00:00"},
        // The pattern keeps minutes and seconds of a negative time, without its sign.
        {-5s, "00:05"},
        {-3723s, "02:03"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(remainingText(c.in), QString::fromLatin1(c.out)) << c.in.count();
}

TEST(AudioPlayerTest, OnlyAnExistingFileByItsAbsolutePathPlays)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a b.mp3"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const struct {
        QString path;
        bool ok;
    } cases[] = {
        {file, true},
        {dir.path(), false},
        {QStringLiteral("a b.mp3"), false},
        {QStringLiteral("http://example.com/a.mp3"), false},
        {QStringLiteral("av://lavfi:sine"), false},
        {dir.filePath(QStringLiteral("missing.mp3")), false},
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isPlayableAudioPath(c.path), c.ok) << c.path.toStdString();
}

class AudioPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("tone.mp3"));
        QFile f(m_path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        m_player = std::make_shared<FakeVideoBackend>();
        // Nothing reaches the desktop's now-playing from a test.
        Platform<NowPlaying>::set(std::make_shared<FakeNowPlaying>());
        m_container = std::make_unique<ProviderContainer>(
            std::vector{audioPlayerProvider.overrideWithValue(std::shared_ptr<VideoBackend>(m_player))});
    }
    void TearDown() override { Platform<NowPlaying>::set(nullptr); }
    MainAudioPlayerPage *openPage()
    {
        auto file = std::make_shared<CloudFileData>();
        file->fileId = 7;
        file->title = QStringLiteral("<b>tone</b>.mp3");
        file->url = m_path;
        auto *page =
            new MainAudioPlayerPage({CloudFileToAudioPlayInfo::toAudioPlayInfo(file)}, 0, nullptr, m_container.get());
        page->resize(400, 600);
        page->show();
        EXPECT_TRUE(QTest::qWaitFor([page] { return page->started(); }, 30000));
        // The tabs are built on a later turn and shown on the one after it; the first page of a
        // process takes its time there (styles, icons and fonts load), so wait for them.
        EXPECT_TRUE(QTest::qWaitFor([page] { return page->tabs() && page->tabs()->isVisible(); }, 30'000));
        return page;
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::shared_ptr<FakeVideoBackend> m_player;
    std::unique_ptr<ProviderContainer> m_container;
};

TEST_F(AudioPageTest, StartsPlayingAndSkipsFifteenSecondsUnclamped)
{
    std::unique_ptr<MainAudioPlayerPage> page(openPage());
    ASSERT_TRUE(page->started());
    EXPECT_EQ(m_player->calls,
              (QStringList{QStringLiteral("open ") + m_path + QStringLiteral(" 0"), QStringLiteral("play")}));
    // Loading until the length is known: the spinner stands in for the middle button.
    AudioPlayerBody *body = page->playerBody();
    EXPECT_TRUE(body->spinner()->isVisible());
    m_player->reportDuration(30);
    EXPECT_FALSE(body->spinner()->isVisible());
    EXPECT_EQ(body->middleButton()->accessibleName(), QStringLiteral("暂停"));

    m_player->calls.clear();
    m_player->reportPosition(10);
    body->findChild<QToolButton *>(QStringLiteral("back15"))->click();
    m_player->reportPosition(20);
    body->findChild<QToolButton *>(QStringLiteral("forward15"))->click();
    // The core itself stops a target below 0 at 0.
    EXPECT_EQ(m_player->calls, (QStringList{QStringLiteral("seek -5"), QStringLiteral("seek 35")}));
}

TEST_F(AudioPageTest, TheSeekBarSeeksOnceOnReleaseToTheRoundedMillisecond)
{
    std::unique_ptr<MainAudioPlayerPage> page(openPage());
    m_player->reportDuration(30);
    EXPECT_FALSE(page->playerBody()->seekBar()->isVisible()); // no position yet
    m_player->reportPosition(1.5);
    SeekBar *bar = page->playerBody()->seekBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->remainingLabel()->text(), QStringLiteral("00:28"));
    m_player->calls.clear();
    QSlider *s = bar->positionSlider();
    s->setSliderDown(true);
    s->setSliderPosition(12'345);
    s->setSliderPosition(20'000);
    EXPECT_TRUE(m_player->calls.isEmpty());
    s->setSliderDown(false);
    EXPECT_EQ(m_player->calls, QStringList{QStringLiteral("seek 20")});
    EXPECT_FALSE(bar->dragValue().has_value());
}

TEST_F(AudioPageTest, TabsKeepTheirStateAndLeavingStops)
{
    std::unique_ptr<MainAudioPlayerPage> page(openPage());
    m_player->reportDuration(30);
    m_player->reportPosition(4);
    page->findChild<QToolButton *>(QStringLiteral("listTab"))->click();
    EXPECT_EQ(page->tabs()->currentIndex(), 1);
    auto *list = page->findChild<QListWidget *>(QStringLiteral("playList"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("<b>tone</b>.mp3"));
    EXPECT_FALSE(list->item(0)->icon().isNull());
    page->findChild<QToolButton *>(QStringLiteral("musicTab"))->click();
    EXPECT_TRUE(page->playerBody()->seekBar()->isVisible());
    page.reset();
    EXPECT_EQ(m_player->calls.last(), QStringLiteral("stop"));
    // A second page uses the same player.
    std::unique_ptr<MainAudioPlayerPage> second(openPage());
    EXPECT_EQ(m_player->calls.filter(QStringLiteral("open ")).size(), 2);
}

TEST(AudioCoreTest, TheAudioCoreRepeatsItsFile)
{
    // The process's audio options, without sound, on a generated one-second tone.
    MpvBackend core(audioCoreOptions() << qMakePair(QByteArrayLiteral("ao"), QByteArrayLiteral("null")));
    core.open(QStringLiteral("av://lavfi:sine=frequency=440:duration=1"));
    double furthest = 0;
    bool wrapped = false;
    QObject::connect(&core, &VideoBackend::positionChanged, [&](double p) {
        if (p + 0.3 < furthest)
            wrapped = true;
        furthest = std::max(furthest, p);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return wrapped; }, 15000));
    EXPECT_FALSE(core.isCompleted());
}

} // namespace
