// The small platform utilities: text patterns, the share text, the session folders, keep-awake,
// the download-folder check, pickers and the package map.
#include "app_fixture.h"
#include "value_override.h"

#include "framework/clock.h"
#include "framework/method_channel.h"
#include "i18n/importer.h"
#include "i18n/my_i18n.h"
#include "router/router_error_page.h"
#include "tessik/tessik_platform.h"
#include "platform/keep_awake.h"
#include "ui/permission_utils.h"
#include "ui/screen_utils.h"
#include "download/connectivity_provider.h"
#include "utils/data_config.h"
#include "utils/package_info_utils.h"
#include "utils/player_manager.h"
#include "utils/reg_exp_util.h"
#include "utils/share_utils.h"
#include "utils/wakelock_utils.h"
#include "utils/x_file_picker_util.h"

#include <QSet>
#include <QWidget>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <vector>

using namespace qv;
using namespace qv::test;

namespace {

// Each text goes through all three checks, so a row for one pattern also shows that the other two
// leave it alone. The uppercase magnet link and the one after a space show that the link check is
// case-sensitive and starts at the first character.
TEST(RegExpUtilTest, Patterns)
{
    // The three flags are the expected answers of the link, e-mail and Chinese-character checks,
    // in that order. The row with the trailing line break catches a pattern whose end anchor also
    // matches before a final newline.
    struct Case {
        const char *text;
        bool link, email, cn;
    } cases[] = {
        {"magnet:?xt=urn:btih:1", true, false, false},
        {"MAGNET:?xt=urn:btih:1", false, false, false},
        {" magnet:?xt", false, false, false},
        {"ed2k://|file|a|1|h|/", true, false, false},
        {"https://x.y/a", true, false, false},
        {"a_b-c@mail.example.com", false, true, false},
        // Addresses mail systems take: dots and tags in the local part, subdomains.
        {"probe.user7749@example.com", false, true, false},
        {"a+b@mail.example.com", false, true, false},
        {"first.m.last+tag@sub.mail.example.co.uk", false, true, false},
        {"o'neil@example.com", false, true, false},
        // And what is plainly no address.
        {".ab@example.com", false, false, false},
        {"ab.@example.com", false, false, false},
        {"a..b@example.com", false, false, false},
        {"a b@example.com", false, false, false},
        {"ab@example..com", false, false, false},
        {"ab@.example.com", false, false, false},
        {"a@b@example.com", false, false, false},
        {"@example.com", false, false, false},
        {"ab@", false, false, false},
        {"ab@localhost", false, false, false},
        {"ab@mail.example.com\n", false, false, false},
        {"下载ab", false, false, true},
        {"ab\u3000", false, false, false},
    };
    for (const Case &c : cases) {
        // The rows hold Chinese text, so they are decoded as UTF-8. Read as Latin-1, each of those
        // characters would become several unrelated ones and the last check would have nothing to
        // find.
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(RegExpUtil::isCanDownloadLink(t), c.link) << c.text;
        EXPECT_EQ(RegExpUtil::checkEmail(t), c.email) << c.text;
        EXPECT_EQ(RegExpUtil::checkContiansCN(t), c.cn) << c.text;
    }
    // The lengths mail systems allow: 64 before the "@", 254 in all.
    const QString domain = QStringLiteral("@example.com");
    // The two calls differ by one letter in the local part. With the 12 characters of the domain
    // the totals are 76 and 77, far below 254, so only the limit of 64 can decide.
    EXPECT_TRUE(RegExpUtil::checkEmail(QString(64, QLatin1Char('a')) + domain));
    EXPECT_FALSE(RegExpUtil::checkEmail(QString(65, QLatin1Char('a')) + domain));
    QString longDomain = QStringLiteral("a@");
    // Starts at 2 characters and grows by 9 a turn: 27 turns give 245, the 28th gives 254 and ends
    // the loop. With "com" the address has 257 characters, 3 over the limit. The labels stay at 8
    // letters and the local part at 1, so the total length is what gets it refused.
    while (longDomain.size() < 250)
        longDomain += QStringLiteral("abcdefgh.");
    EXPECT_FALSE(RegExpUtil::checkEmail(longDomain + QStringLiteral("com"))) << longDomain.size() + 3;
}

// Copies the same share twice. The text is one link line, the title and a last line, joined by CR
// LF, and the clipboard must hold exactly what the call returned.
TEST(ShareUtilsTest, ShareTextGoesOnTheClipboardAndTheCodeIsRemembered)
{
    auto clipboard = std::make_shared<FakeClipboard>();
    Platform<Clipboard>::set(clipboard);
    ShareCloudFile share;
    share.url = QStringLiteral("Ab3/x");
    share.title = QStringLiteral("假期.mp4");
    // The list of codes is shared by the whole process and not emptied here, so the test compares
    // with the size it found instead of a fixed number.
    const qsizetype before = shareCodeList().size();
    const QString text = ShareUtils::copyCloudFileUrl(share);
    ShareUtils::copyCloudFileUrl(share);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("/s/Ab3%2Fx"))) << "the code stays one path segment";
    EXPECT_EQ(lines[1], share.title);
    EXPECT_EQ(clipboard->value, text);
    EXPECT_EQ(shareCodeList().size(), before + 2) << "the same code twice is kept twice";
    // The platform slot outlives the test; a fake left in it would be picked up by whatever test
    // runs next.
    Platform<Clipboard>::set(nullptr);
}

// All three handles are filled first, so the reset has something to drop in each. The two main
// folders must go, while the folder on screen has to survive because a page may still be showing
// it.
TEST(DataConfigTest, ResetKeepsTheShownFolder)
{
    DataConfig &d = DataConfig::instance();
    d.mainCloudDownloadFolder = makeFolderHandle(CloudFileData{});
    d.mainUploadFolder = makeFolderHandle(CloudFileData{});
    d.currentFolder = makeFolderHandle(CloudFileData{});
    d.reset();
    EXPECT_FALSE(d.mainCloudDownloadFolder);
    EXPECT_FALSE(d.mainUploadFolder);
    EXPECT_TRUE(d.currentFolder);
    // The instance is shared by the process and the reset leaves this handle in place, so the test
    // clears it by hand.
    d.currentFolder.reset();
}

// Puts fakes in place of the keep-awake service and the file picker and opens settings in the
// temporary home, so the tests below reach neither the real desktop nor the user's own
// preferences.
class UtilsHomeTest : public AppHomeTest
{
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        keepAwake = std::make_shared<FakeKeepAwake>();
        Platform<KeepAwake>::set(keepAwake);
        picker = std::make_shared<FakeFilePicker>();
        Platform<FilePicker>::set(picker);
        openSettings();
    }
    // Undoes the set-up before the base class takes the home away. The player flag sits in a
    // process-wide instance and a test may have left it true, which would keep the screen awake in
    // later tests.
    void TearDown() override
    {
        Platform<KeepAwake>::set(nullptr);
        Platform<FilePicker>::set(nullptr);
        PlayerManager::instance().isPlayerActive = false;
        AppHomeTest::TearDown();
    }
    // The tests keep the same objects the platform slots hand out, so they can set the answers and
    // read the counts. A test that replaces one must set both this pointer and the slot.
    std::shared_ptr<FakeKeepAwake> keepAwake;
    std::shared_ptr<FakeFilePicker> picker;
};

// The screen may go dark again in just one of the rows: the setting is stored as false, background
// download is allowed and no player is active. Each of the other rows breaks at least one of these
// conditions, and the keep-awake must then survive the call to disable.
TEST_F(UtilsHomeTest, KeepAwakeGoesOffOnlyWhenEverythingAllowsIt)
{
    struct Case {
        std::optional<bool> wakelockSetting; // none: unset
        bool background;
        bool player;
        bool staysOn;
    } cases[] = {
        {std::nullopt, true, false, true}, // unset counts as not false
        {true, true, false, true},         {false, false, false, true},
        {false, true, true, true},         {false, true, false, false},
    };
    for (const Case &c : cases) {
        // The rows share one settings store and nothing here removes a stored value, so the unset
        // row has to come first. Moved further down, it would silently run with the value of the
        // row before it.
        if (c.wakelockSetting)
            awaitTask(Settings::wakelockEnabled(*c.wakelockSetting));
        awaitTask(Settings::allowBackgroundDownload(c.background));
        PlayerManager::instance().isPlayerActive = c.player;
        awaitTask(WakelockUtils::instance().enable());
        // Asks a second time on purpose: the service must see a single request, because a second
        // one would need a second release.
        awaitTask(WakelockUtils::instance().enable());
        EXPECT_EQ(keepAwake->enables, 1) << "on once";
        awaitTask(WakelockUtils::instance().disable());
        EXPECT_EQ(keepAwake->enabled(), c.staysOn);
        // Rows that stay on leave their fake enabled. A new one starts the next row switched off
        // with its count at zero, which the check for exactly one enable relies on.
        keepAwake = std::make_shared<FakeKeepAwake>();
        Platform<KeepAwake>::set(keepAwake);
    }
}

// Three stages that build on each other: a cancelled picker gives false and stores nothing, a
// picked folder gives true and is stored, and the third call finds that folder. Changing their
// order would change what each one proves.
TEST_F(UtilsHomeTest, DownloadFolderCheckAsksOnlyWhenNoneIsStored)
{
    QWidget page;
    page.show();
    picker->directory = std::nullopt; // cancelled
    EXPECT_FALSE(awaitTask(PermissionUtils::reqeustStorge(&page)));
    EXPECT_EQ(picker->lastTitle, QStringLiteral("选择下载位置"));
    EXPECT_TRUE(Settings::defaultFileSavePath().isEmpty());

    picker->directory = QStringLiteral("/media/usb/films");
    EXPECT_TRUE(awaitTask(PermissionUtils::reqeustStorge(&page)));
    EXPECT_EQ(Settings::defaultFileSavePath(), QStringLiteral("/media/usb/films")) << "stored as picked";

    // The picker would still return a folder if asked, so the result alone can't show that it
    // stayed closed; the unchanged count does.
    const int picks = picker->directoryPicks;
    EXPECT_TRUE(awaitTask(PermissionUtils::reqeustStorge(&page)));
    EXPECT_EQ(picker->directoryPicks, picks) << "a stored folder asks nothing";
}

// The texts the router's error page, the download-folder check, the pickers and the share text
// show: every identifier they look up has an English and a Chinese catalogue entry; the two texts
// that stay as they are in every language are not looked up.
TEST_F(UtilsHomeTest, ShellTextsHaveTheirEnglishAndChineseEntries)
{
    TranslationsOverride keepTable;
    Translations &table = MyI18n::translations();
    // Emptied before the import, so that entries registered elsewhere in the program can't hide a
    // text that the catalogue files lack.
    table.clear();
    const TranslationImport catalogues = awaitTask(GettextImporter().fromAssetDirectory());
    table.add(catalogues);
    // A language without a catalogue: every lookup of a known identifier reports itself.
    QSet<QString> seen;
    // Both handlers fill the same set, so an identifier missing from the table altogether is
    // collected along with one that merely has no French text. The loop at the end then looks for
    // each of them in the two catalogues.
    table.missingKeyHandler = [&seen](const QString &id) { seen << id; };
    table.missingTranslationHandler = [&seen](const QString &id, const QString &) { seen << id; };
    table.setLocale(QStringLiteral("fr"));
    // Clears the clipboard slot from a destructor because a failing ASSERT returns from the test
    // at once and would skip a plain call at the end.
    struct ClipboardReset {
        ~ClipboardReset() { Platform<Clipboard>::set(nullptr); }
    } resetClipboard;
    Platform<Clipboard>::set(std::make_shared<FakeClipboard>());

    {
        // The fake clock has to be in place before the page is made, since the page starts
        // counting down on its own. One second forward leaves 4 of the 5 seconds. At the end of
        // the block the page goes first, then the override, then the clock.
        FakeClock clock;
        ClockOverride useClock(clock);
        RouterErrorPage page(GoRouter::parse(QStringLiteral("/nowhere")), nullptr);
        clock.advance(std::chrono::seconds(1));
        // The page was built under French, so the lookups made then are already collected. English
        // is set just for these checks of the shown texts.
        table.setLocale(QStringLiteral("en"));
        EXPECT_EQ(page.titleText(), QStringLiteral("Unknown route")) << "the header goes through the lookup";
        // The countdown line and the folder picker's title are the same in every language.
        EXPECT_EQ(page.countdownText(), QStringLiteral("应用将在4秒后自动返回"));
        picker->directory = std::nullopt;
        awaitTask(XFilePickerUtil::seletePath());
        EXPECT_EQ(picker->lastTitle, QStringLiteral("选择下载位置"));
        // Back to the language without a catalogue; under English the lookups below would find
        // their entries and go uncollected.
        table.setLocale(QStringLiteral("fr"));
    }
    QWidget window;
    window.show();
    // Cancelling leaves no folder stored, so the check takes its whole path through the question
    // and looks up all the texts on it.
    picker->directory = std::nullopt;
    awaitTask(PermissionUtils::reqeustStorge(&window));
    awaitTask(XFilePickerUtil::seletePath());
    ShareCloudFile share;
    share.url = QStringLiteral("c0de");
    ShareUtils::copyCloudFileUrl(share);

    // Guards the loop below, which would pass without checking anything if the set were empty.
    ASSERT_GE(seen.size(), 7) << "the texts were looked up";
    for (const QString &id : std::as_const(seen)) {
        if (id.startsWith(QStringLiteral("https://")))
            continue; // the share link's pattern: a link, the same in every language
        EXPECT_TRUE(catalogues.value(QStringLiteral("en")).contains(id)) << "en: " << id.toStdString();
        EXPECT_TRUE(catalogues.value(QStringLiteral("zh")).contains(id)) << "zh: " << id.toStdString();
    }
}

// The results for no choice differ: the folder picker gives an empty string, the file picker gives
// no value. The new fake has nothing to return, so the first two calls act as cancelled ones.
TEST_F(UtilsHomeTest, Pickers)
{
    EXPECT_EQ(awaitTask(XFilePickerUtil::seletePath()), QString());
    EXPECT_EQ(awaitTask(XFilePickerUtil::selectSingleFile()), std::nullopt);
    // An entry can arrive with a name and a size but no path. It counts as nothing picked, so
    // callers don't receive an empty path to open.
    picker->files = {PickedFile{QString(), QStringLiteral("x"), 1}};
    EXPECT_EQ(awaitTask(XFilePickerUtil::selectSingleFile()), std::nullopt) << "an entry without a path";
    picker->files = {PickedFile{QStringLiteral("/tmp/a.mkv"), QStringLiteral("a.mkv"), 5}};
    EXPECT_EQ(awaitTask(XFilePickerUtil::selectSingleFile()), QStringLiteral("/tmp/a.mkv"));
    // The fake still holds a file at this point. The image picker giving no value with the count
    // unchanged shows that it returns without opening a dialog.
    const int picks = picker->filePicks;
    EXPECT_EQ(awaitTask(XFilePickerUtil::selectSingleImage()), std::nullopt);
    EXPECT_EQ(picker->filePicks, picks);
}

// Both calls must return the same address, and the value written through the first pointer must be
// there through the second: callers add their own keys to this map, and a rebuild on each call
// would lose them.
TEST(PackageInfoTest, OneSharedMapWithoutTheSignatureAndWithoutAChannelHere)
{
    // The map lasts as long as the process and the test writes an invented guid into it, so it is
    // guarded before the first call.
    ValueOverride keepMap(PackageInfoUtils::packageInfo());
    Json *first = awaitTask(PackageInfoUtils::getPackgeInfo());
    (*first)["guid"] = "G";
    Json *second = awaitTask(PackageInfoUtils::getPackgeInfo());
    EXPECT_EQ(first, second);
    EXPECT_EQ((*second)["guid"], "G");
    EXPECT_FALSE(second->contains("buildSignature"));
    EXPECT_FALSE(second->contains("channel")) << "the plug-in answers no channel on this platform";
    for (const char *key : {"appName", "buildNumber", "packageName", "version"})
        EXPECT_TRUE(second->contains(key)) << key;
}

// The build's channel is asked of the platform until it has answered once, not on every call; a
// failed answer does not count, and a platform put in the place of the one that answered is
// asked anew.
TEST(PackageInfoTest, ChannelAskedUntilThePlatformHasAnsweredOnce)
{
    struct Fake : TessikPlatform {
        Fake() : TessikPlatform(verifyToken()) { }
        QCoro::Task<std::optional<bool>> installApp(QString) override { co_return std::nullopt; }
        QCoro::Task<std::optional<QString>> getBuildChannel() override
        {
            // Counted before the failure is thrown, so failed questions are included in the total.
            ++asks;
            // Thrown inside a coroutine, the error reaches the caller when it awaits the answer,
            // as a failing platform call would.
            if (fail)
                throw PlatformException(QStringLiteral("E1"), QStringLiteral("busy"));
            co_return channel;
        }
        std::optional<QString> channel;
        bool fail = false;
        int asks = 0;
    };
    ValueOverride keepMap(PackageInfoUtils::packageInfo());
    // Made outside the block because the overrides refer to these objects and must not outlive
    // them. The second one keeps its channel unset, which stands for a platform that answers
    // without one.
    Fake beta, none;
    beta.channel = QStringLiteral("beta");
    beta.fail = true;
    {
        Platform<TessikPlatform>::Override use(beta);
        // The first question fails: the error stays inside the call, the map is still returned and
        // it has no channel.
        EXPECT_FALSE(awaitTask(PackageInfoUtils::getPackgeInfo())->contains("channel"));
        beta.fail = false;
        EXPECT_EQ((*awaitTask(PackageInfoUtils::getPackgeInfo()))["channel"], "beta");
        awaitTask(PackageInfoUtils::getPackgeInfo());
        // Three calls, two questions: the failed one, the one answered with "beta", and none for
        // the third call, as an answer was already in.
        EXPECT_EQ(beta.asks, 2);
    }
    Platform<TessikPlatform>::Override use(none);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((*awaitTask(PackageInfoUtils::getPackgeInfo()))["channel"], "beta")
            << "no channel leaves the map as it is";
    // An answer without a channel still counts as an answer, so three calls ask once, and the
    // "beta" learned earlier stays in the map.
    EXPECT_EQ(none.asks, 1);
}

} // namespace

namespace {

// Mobile data pauses unless the user allows it, and allowing it leaves the downloads alone instead
// of resuming them. Wi-Fi is the one kind here that resumes; a plain ethernet result does nothing,
// which is why the desktop mapping tested next reports a cable as Wi-Fi.
TEST(NetworkPolicyTest, PausesOnMobileUnlessAllowedAndResumesOnWifi)
{
    using A = NetworkPolicy::Action;
    using C = ConnectivityResult;
    struct Case {
        QList<C> now;
        bool allowMobile;
        A expected;
    } cases[] = {
        {{C::mobile}, false, A::pause},  {{C::mobile}, true, A::none}, {{C::wifi}, false, A::resume},
        {{C::ethernet}, false, A::none}, {{C::none}, false, A::none},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NetworkPolicy::decide(c.now, c.allowMobile), c.expected);
}

// A cable is an unmetered link like Wi-Fi: without it a wired desktop would never queue again the
// downloads a restart left unfinished. States NetworkManager has not settled count as a link.
TEST(NetworkPolicyTest, NetworkManagerStatesMapOntoTheKindsThePolicyActsOn)
{
    using C = ConnectivityResult;
    const QString wired = QStringLiteral("802-3-ethernet"), wireless = QStringLiteral("802-11-wireless");
    // In state 70 the type and the metered value decide. A cable counts as mobile when metered is
    // 1 or 3, a wireless link stays Wi-Fi even at 1, and gsm stays mobile even at 2. States 20 and
    // 30 give none. In states 0 and 40 both are ignored: gsm with 1 comes out as Wi-Fi.
    struct Case {
        uint state;
        QString type;
        uint metered; // NMMetered: 1 yes, 2 no, 3 guessed yes, 4 guessed no
        C expected;
    } cases[] = {
        {70, wired, 2, C::wifi},
        {70, wired, 1, C::mobile},
        {70, wired, 3, C::mobile},
        {70, wired, 4, C::wifi},
        {70, wireless, 2, C::wifi},
        {70, wireless, 1, C::wifi},
        {70, QStringLiteral("gsm"), 2, C::mobile},
        {70, QStringLiteral("cdma"), 0, C::mobile},
        {70, QStringLiteral("vpn"), 0, C::wifi},
        {70, QStringLiteral("bluetooth"), 1, C::mobile},
        {60, wired, 2, C::wifi},
        {50, wired, 2, C::wifi},
        {20, wired, 2, C::none},
        {30, wireless, 2, C::none},
        {0, QStringLiteral("gsm"), 1, C::wifi},
        {40, wired, 1, C::wifi},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopConnectivity::fromNetworkManager(c.state, c.type, c.metered), QList<C>{c.expected})
            << c.state << " " << qPrintable(c.type) << " " << c.metered;
}

// Without NetworkManager a default route in the kernel's main table, loopback's aside, is a link.
TEST(NetworkPolicyTest, ADefaultRouteOnALinkIsAConnectionRejectAndLoopbackRoutesAreNot)
{
    // The layout of /proc/net/route: a heading, then one route a line, with addresses in
    // hexadecimal and their bytes reversed on little-endian machines, so 010200C0 is 192.0.2.1. A
    // default route has zeros as both destination and mask.
    const QByteArray v4Heading = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT   \n";
    const QByteArray v4Default = v4Heading + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0   \n";
    const QByteArray v4Subnet = v4Heading + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    // Differs from the good default route in the flags alone: 0002 instead of 0003, so the lowest
    // bit, which marks a route as up, is clear.
    const QByteArray v4Down = v4Heading + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
    // The kernel's own unreachable default route sits on loopback with the reject flag.
    const QByteArray v6Unreachable = "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                                     "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
    // The IPv6 table has no heading, and its second field is the prefix length in hexadecimal: 40
    // is 64 bits. Such a link-local route exists on an interface without any router, so it must
    // not count.
    const QByteArray v6LinkLocal = "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
                                   "00000000000000000000000000000000 00000100 00000002 00000000 00000001     eth0\n";
    // Zero destination, prefix length 00, flags without the reject bit and a device other than lo:
    // together these make a usable default route.
    const QByteArray v6Default = "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                                 "fd000000000000000000000000000001 00000400 00000003 00000000 00000003     wlan0\n";
    const QByteArray v4OnLoopback = v4Heading + "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";
    // One usable default route in either table is enough, so each positive row offers nothing
    // usable in the other. The heading by itself and wholly empty tables must both read as no
    // route.
    struct Case {
        const char *what;
        QByteArray v4, v6;
        bool expected;
    } cases[] = {
        {"IPv4 default route", v4Default, v6Unreachable + v6LinkLocal, true},
        {"IPv6 default route only", v4Heading, v6LinkLocal + v6Default, true},
        {"a subnet route and link-local addresses only", v4Subnet, v6LinkLocal + v6Unreachable, false},
        {"a default route that is not up", v4Down, {}, false},
        {"a default route on loopback", v4OnLoopback, v6Unreachable, false},
        {"empty tables", {}, {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopConnectivity::hasDefaultRoute(c.v4, c.v6), c.expected) << c.what;
}

// Start-up takes an interface that is up, running and has an address (loopback aside) for a
// connection without loading the system's backend; anything less leaves it to the full check.
TEST(NetworkPolicyTest, AnInterfaceUpWithAnAddressIsAConnectionLoopbackAndLinksWithoutOneAreNot)
{
    // The family alone is filled in and the address stays zero: the rows using these two expect a
    // connection, so the check has to go by the kind of address and not by its value.
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    // getifaddrs also lists a link-level entry for an interface, carrying its hardware address.
    // That entry is there without any IP address, so it must not pass for one.
    sockaddr link{};
    link.sa_family = AF_PACKET;
    const unsigned up = IFF_UP | IFF_RUNNING;
    struct Iface {
        unsigned flags;
        sockaddr *address;
    };
    struct Case {
        const char *what;
        std::vector<Iface> interfaces;
        bool expected;
    } cases[] = {
        {"nothing", {}, false},
        {"loopback only", {{up | IFF_LOOPBACK, reinterpret_cast<sockaddr *>(&v4)}}, false},
        {"a link with IPv4", {{up, reinterpret_cast<sockaddr *>(&v4)}}, true},
        {"a link with IPv6 only", {{up, reinterpret_cast<sockaddr *>(&v6)}}, true},
        {"up but not running (cable out)", {{IFF_UP, reinterpret_cast<sockaddr *>(&v4)}}, false},
        {"down", {{0, reinterpret_cast<sockaddr *>(&v4)}}, false},
        {"running without an address", {{up, &link}, {up, nullptr}}, false},
        {"loopback, then a link",
         {{up | IFF_LOOPBACK, reinterpret_cast<sockaddr *>(&v4)}, {up, reinterpret_cast<sockaddr *>(&v6)}},
         true},
    };
    for (const Case &c : cases) {
        // Sized once and not resized afterwards, so the pointers from one element to the next stay
        // valid. The fields not set below start out null.
        std::vector<ifaddrs> list(c.interfaces.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i].ifa_flags = c.interfaces[i].flags;
            list[i].ifa_addr = c.interfaces[i].address;
            // Chains the entries the way getifaddrs does: with two interfaces the first points to
            // the second and the second ends the list with null.
            list[i].ifa_next = i + 1 < list.size() ? &list[i + 1] : nullptr;
        }
        // An empty vector may return any pointer from data(), so the empty list is passed as an
        // explicit null.
        EXPECT_EQ(DesktopConnectivity::hasLinkWithAddress(list.empty() ? nullptr : list.data()), c.expected) << c.what;
    }
}
} // namespace

namespace {

// The question is asked through a child widget but answered for its window. The child is never
// resized and keeps Qt's default size, wider than high, so the false for the 600 by 1000 window
// can't come from the child's own shape.
TEST(ScreenUtilsTest, ShapeOfTheWindow)
{
    QWidget window;
    window.resize(1000, 600);
    // Owned by the window, which deletes it at the end of the test.
    auto *child = new QWidget(&window);
    EXPECT_TRUE(ScreenUtils::isRotate(child));
    EXPECT_DOUBLE_EQ(ScreenUtils::getBottomItemSingleHeight(child), 48.0);
    window.resize(600, 1000);
    EXPECT_FALSE(ScreenUtils::isRotate(child));
}

} // namespace
