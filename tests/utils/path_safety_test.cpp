// Names from the service as path components, and paths checked against the folder they belong
// to, with links that point out of it, at it and nowhere.
#include "utils/path_safety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using namespace qv;

namespace {

// Checks how names from outside become path components and how paths are kept within a folder. The
// first tests are plain string tables for component() and numbered(): replaced characters, the
// limit in bytes, the kept extension. The later ones use a fixture that builds a real tree with
// symbolic links in a temporary folder, and call joinInside(), isInside() and removeInside() on
// it. Joining and removing treat links differently: a path to be written is judged by where its
// links lead, while removal acts on a final link itself.
TEST(PathSafetyTest, HostileNamesBecomeOneComponent)
{
    // Leading dots are dropped, and each separator or NUL becomes '_'. In "..\..\boot.ini" the
    // first two dots go, both backslashes turn into '_', and the second pair of dots stays because
    // it no longer leads: "_.._boot.ini". A space before the dot likewise keeps it. An empty name
    // stays empty.
    struct Case {
        QString name;
        QString expected;
    } cases[] = {
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("../x"), QStringLiteral("_x")},
        {QStringLiteral("a/b"), QStringLiteral("a_b")},
        {QStringLiteral("a\\b"), QStringLiteral("a_b")},
        {QStringLiteral("..\\..\\boot.ini"), QStringLiteral("_.._boot.ini")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("_etc_passwd")},
        {QStringLiteral("/"), QStringLiteral("_")},
        // Dots only: a stand-in, never nothing (the file could not be downloaded at all).
        {QStringLiteral("."), QStringLiteral("_")},
        {QStringLiteral(".."), QStringLiteral("_")},
        {QStringLiteral("..."), QStringLiteral("_")},
        {QStringLiteral(".bashrc"), QStringLiteral("bashrc")},
        {QStringLiteral("..hidden.txt"), QStringLiteral("hidden.txt")},
        {QStringLiteral(" .x"), QStringLiteral(" .x")},
        {QStringLiteral("v1.0."), QStringLiteral("v1.0.")},
        {QString(), QString()},
        {QString(QChar()), QStringLiteral("_")},
        {QStringLiteral("a") + QChar() + QStringLiteral("b"), QStringLiteral("a_b")},
        {QStringLiteral("照片 2024/01.jpg"), QStringLiteral("照片 2024_01.jpg")},
        {QStringLiteral("😀 e\u0301.png"), QStringLiteral("😀 e\u0301.png")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PathSafety::component(c.name), c.expected) << c.name.toStdString();
}

TEST(PathSafetyTest, LongNamesAreCutBetweenCharactersAt255Bytes)
{
    // The limit counts UTF-8 bytes, not QString units: 85 three-byte characters make exactly 255,
    // and 63 four-byte ones make 252, as a 64th would give 256. A character that does not fit is
    // dropped whole, so 254 letters plus one three-byte character give 254 bytes.
    struct Case {
        QString name;
        QString expected;
    } cases[] = {
        {QStringLiteral("a").repeated(255), QStringLiteral("a").repeated(255)},
        {QStringLiteral("a").repeated(256), QStringLiteral("a").repeated(255)},
        // 3 bytes a character: 85 fit, the 86th would reach 258.
        {QStringLiteral("文").repeated(100), QStringLiteral("文").repeated(85)},
        {QStringLiteral("a").repeated(254) + QStringLiteral("文"), QStringLiteral("a").repeated(254)},
        // 4 bytes and two UTF-16 units a character: 63 fit, never half of one.
        {QStringLiteral("😀").repeated(100), QStringLiteral("😀").repeated(63)},
        {QStringLiteral("a").repeated(253) + QStringLiteral("😀"), QStringLiteral("a").repeated(253)},
        // Leading dots go before the cut, so the kept text is the name's own.
        {QStringLiteral("..") + QStringLiteral("文").repeated(90), QStringLiteral("文").repeated(85)},
    };
    for (const Case &c : cases) {
        const QString out = PathSafety::component(c.name);
        EXPECT_EQ(out, c.expected) << c.name.size();
        EXPECT_LE(out.toUtf8().size(), 255);
        // A sequence cut in the middle would come back from UTF-8 with a replacement character and
        // differ.
        EXPECT_EQ(QString::fromUtf8(out.toUtf8()), out);
    }
    // A caller that appends a suffix of its own asks for less.
    EXPECT_EQ(PathSafety::component(QStringLiteral("文").repeated(100), 250), QStringLiteral("文").repeated(83));
}

// Marks that reorder text and control characters would make a name read as something else
// ("rtl\u202Etxt.exe" shows as "rtlexe.txt") or break it over lines: they become '_'. Joiners,
// combining marks and right-to-left scripts are text and stay.
TEST(PathSafetyTest, ControlAndReorderingCharactersBecomeVisible)
{
    struct Case {
        QString name;
        QString expected;
    } cases[] = {
        {QStringLiteral("rtl\u202Etxt.exe"), QStringLiteral("rtl_txt.exe")},
        {QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De.txt"), QStringLiteral("a_b_c_d_e.txt")},
        {QStringLiteral("\u2066x\u2067y\u2068z\u2069.txt"), QStringLiteral("_x_y_z_.txt")},
        {QStringLiteral("l\u200Er\u200Fa\u061C.txt"), QStringLiteral("l_r_a_.txt")},
        {QStringLiteral("line\nbreak.txt"), QStringLiteral("line_break.txt")},
        {QStringLiteral("crlf\r\n.txt"), QStringLiteral("crlf__.txt")},
        {QStringLiteral("tab\there.txt"), QStringLiteral("tab_here.txt")},
        {QStringLiteral("esc\x1b[31mred.txt"), QStringLiteral("esc_[31mred.txt")},
        {QStringLiteral("del\x7f.txt"), QStringLiteral("del_.txt")},
        {QStringLiteral("nel\u0085c1\u009f.txt"), QStringLiteral("nel_c1_.txt")},
        {QStringLiteral("ls\u2028ps\u2029.txt"), QStringLiteral("ls_ps_.txt")},
        {QStringLiteral("\n.bashrc"), QStringLiteral("_.bashrc")},
        {QStringLiteral("👨\u200D👩\u200D👧.png"), QStringLiteral("👨\u200D👩\u200D👧.png")},
        {QStringLiteral("مرحبا.txt"), QStringLiteral("مرحبا.txt")},
        {QStringLiteral("שלום abc.txt"), QStringLiteral("שלום abc.txt")},
        {QStringLiteral("e\u0301\u00A0x.txt"), QStringLiteral("e\u0301\u00A0x.txt")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PathSafety::component(c.name), c.expected) << c.name.toStdString();
}

// A long name is cut in its stem so that its extension stays, and always between characters.
// Downloads ask for 243 bytes: the engine's partial file adds ".morvex-part" to the name.
TEST(PathSafetyTest, LongNamesKeepTheirExtension)
{
    struct Case {
        const char *what;
        QString name;
        // The whole result, extension included, must fit in this many bytes. A limit of 243 leaves
        // 12 bytes for the partial file's suffix, which brings the name to 255.
        int maxBytes;
        // The extension's bytes are set aside first and the stem gets the rest: ".文档" takes 7,
        // leaving 236 letters of 243. Only the last extension is set aside, so ".tar" is cut away
        // with the stem. A tail that is too long or holds a space, or a bare final dot, is treated
        // as ordinary text and cut from the end.
        QString expected;
    } cases[] = {
        {"300 bytes", QStringLiteral("a").repeated(296) + QStringLiteral(".txt"), 255,
         QStringLiteral("a").repeated(251) + QStringLiteral(".txt")},
        {"room for a suffix", QStringLiteral("a").repeated(296) + QStringLiteral(".txt"), 243,
         QStringLiteral("a").repeated(239) + QStringLiteral(".txt")},
        {"244 bytes", QStringLiteral("a").repeated(240) + QStringLiteral(".txt"), 243,
         QStringLiteral("a").repeated(239) + QStringLiteral(".txt")},
        {"exactly fits", QStringLiteral("a").repeated(239) + QStringLiteral(".txt"), 243,
         QStringLiteral("a").repeated(239) + QStringLiteral(".txt")},
        // 3 bytes a character: 79 and ".pdf" take 241 bytes, an 80th would take 244.
        {"three-byte characters", QStringLiteral("文").repeated(100) + QStringLiteral(".pdf"), 243,
         QStringLiteral("文").repeated(79) + QStringLiteral(".pdf")},
        {"four-byte characters", QStringLiteral("😀").repeated(70) + QStringLiteral(".mp4"), 243,
         QStringLiteral("😀").repeated(59) + QStringLiteral(".mp4")},
        {"a multibyte extension", QStringLiteral("a").repeated(300) + QStringLiteral(".文档"), 243,
         QStringLiteral("a").repeated(236) + QStringLiteral(".文档")},
        {"only the last extension", QStringLiteral("a").repeated(300) + QStringLiteral(".tar.gz"), 243,
         QStringLiteral("a").repeated(240) + QStringLiteral(".gz")},
        {"no extension", QStringLiteral("a").repeated(300), 243, QStringLiteral("a").repeated(243)},
        {"a long tail is not an extension", QStringLiteral("a.") + QStringLiteral("b").repeated(300), 243,
         QStringLiteral("a.") + QStringLiteral("b").repeated(241)},
        {"a tail with a space is not an extension", QStringLiteral("a").repeated(300) + QStringLiteral(". the end"),
         243, QStringLiteral("a").repeated(243)},
        {"a trailing dot", QStringLiteral("a").repeated(300) + QStringLiteral("."), 243,
         QStringLiteral("a").repeated(243)},
    };
    for (const Case &c : cases) {
        const QString out = PathSafety::component(c.name, c.maxBytes);
        EXPECT_EQ(out, c.expected) << c.what;
        EXPECT_LE(out.toUtf8().size(), c.maxBytes) << c.what;
        // The stem is cut by bytes next to an extension, so both sides of the joint must still be
        // whole characters.
        EXPECT_EQ(QString::fromUtf8(out.toUtf8()), out) << c.what;
    }
}

// The other names of a taken name number it before the extension, and still fit.
TEST(PathSafetyTest, NumberedNamesKeepExtensionAndLength)
{
    // The number takes its bytes from the stem: " (12)" and ".txt" need 9 of 243, so 234 letters
    // remain. With three-byte characters, " (1)" and ".pdf" need 8, and the 235 bytes left hold 78
    // characters (234). Without an extension the number goes at the end.
    struct Case {
        QString name;
        int n;
        int maxBytes;
        QString expected;
    } cases[] = {
        {QStringLiteral("mine.txt"), 1, 243, QStringLiteral("mine (1).txt")},
        {QStringLiteral("mine"), 2, 243, QStringLiteral("mine (2)")},
        {QStringLiteral("readme.txt"), 10, 243, QStringLiteral("readme (10).txt")},
        {QStringLiteral("archive.tar.gz"), 1, 243, QStringLiteral("archive.tar (1).gz")},
        {QStringLiteral("照片.jpg"), 3, 243, QStringLiteral("照片 (3).jpg")},
        {QStringLiteral("a").repeated(239) + QStringLiteral(".txt"), 12, 243,
         QStringLiteral("a").repeated(234) + QStringLiteral(" (12).txt")},
        {QStringLiteral("文").repeated(79) + QStringLiteral(".pdf"), 1, 243,
         QStringLiteral("文").repeated(78) + QStringLiteral(" (1).pdf")},
        {QStringLiteral("a").repeated(243), 1, 243, QStringLiteral("a").repeated(239) + QStringLiteral(" (1)")},
    };
    for (const Case &c : cases) {
        const QString out = PathSafety::numbered(c.name, c.n, c.maxBytes);
        EXPECT_EQ(out, c.expected) << c.name.toStdString();
        // A numbered name must obey the same limit as the first one, or the suffix added later
        // would no longer fit.
        EXPECT_LE(out.toUtf8().size(), c.maxBytes);
    }
}

// root/
//   folder/            the folder paths must stay in
//     sub/file.txt
//     out   -> ../outside
//     self  -> .                (the folder itself)
//     subLink -> sub
//     dangling -> ../nowhere
//     loop  -> loop
//   outside/keep.txt
//   folderLink -> folder
class PathSafetyFolderTest : public ::testing::Test
{
protected:
    // Builds a fresh tree for each test, so a test may delete from it freely. A fatal assertion
    // inside write() or link() returns from that helper alone, but gtest still skips the test body
    // once set-up has failed fatally.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path();
        folder = root + QStringLiteral("/folder");
        outside = root + QStringLiteral("/outside");
        // mkpath() makes the missing parents too, so this also creates the folder itself.
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
        ASSERT_TRUE(QDir().mkpath(outside));
        write(folder + QStringLiteral("/sub/file.txt"));
        write(outside + QStringLiteral("/keep.txt"));
        // A relative target is resolved from the directory that holds the link, so "../outside" in
        // folder/ leads to root/outside.
        link(QStringLiteral("../outside"), folder + QStringLiteral("/out"));
        link(QStringLiteral("."), folder + QStringLiteral("/self"));
        link(QStringLiteral("sub"), folder + QStringLiteral("/subLink"));
        // Creating a link does not need its target to exist, which makes this one and the loop
        // below possible.
        link(QStringLiteral("../nowhere"), folder + QStringLiteral("/dangling"));
        link(QStringLiteral("loop"), folder + QStringLiteral("/loop"));
        link(QStringLiteral("folder"), root + QStringLiteral("/folderLink"));
    }

    static void write(const QString &path)
    {
        // The file is closed, and its content flushed, when f goes out of scope.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // The target as written, relative ones included.
    static void link(const QString &target, const QString &at)
    {
        std::error_code ec;
        // The overload with an error code turns a failure into a test failure with the path
        // instead of an exception.
        std::filesystem::create_symlink(target.toStdString(), at.toStdString(), ec);
        ASSERT_FALSE(ec) << at.toStdString();
    }
    // QFileInfo::exists() follows links and is false for a dangling or looping one. Asking for the
    // link as well makes such an entry count as present until it is really removed.
    static bool exists(const QString &path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

    QTemporaryDir m_dir;
    QString root, folder, outside;
};

TEST_F(PathSafetyFolderTest, JoinStaysInsideTheResolvedFolder)
{
    struct Case {
        QString relative;
        bool inside;
    } cases[] = {
        {QStringLiteral("a.txt"), true},
        {QStringLiteral("sub/file.txt"), true},
        {QStringLiteral("new/deeper/a.txt"), true},
        {QStringLiteral("subLink/a.txt"), true},
        {QStringLiteral("self/a.txt"), true}, // through the link, still in the folder
        {QStringLiteral("out"), false},
        {QStringLiteral("out/keep.txt"), false},
        {QStringLiteral("out/new/a.txt"), false},
        {QStringLiteral("self"), false}, // the folder itself
        {QStringLiteral("dangling"), false},
        {QStringLiteral("dangling/a.txt"), false},
        {QStringLiteral("loop"), false},
        {QStringLiteral("sub/file.txt/x"), true}, // not a folder: writing fails, nothing escapes
        {QStringLiteral("../x"), false},
        {QStringLiteral("a/../../x"), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("."), false},
        {QStringLiteral("./a.txt"), false},
        {QString(), false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("a") + QChar() + QStringLiteral("b"), false},
    };
    for (const Case &c : cases) {
        const auto joined = PathSafety::joinInside(folder, c.relative);
        EXPECT_EQ(joined.has_value(), c.inside) << c.relative.toStdString();
        if (joined) {
            // The result keeps the path as it was written: "subLink/a.txt" comes back under
            // subLink and not under sub, although the check followed the link.
            EXPECT_EQ(*joined, QDir::cleanPath(folder + QLatin1Char('/') + c.relative));
        }
    }
    EXPECT_FALSE(exists(folder + QStringLiteral("/new"))) << "checking creates nothing";
}

TEST_F(PathSafetyFolderTest, FolderGivenThroughALinkOrMissing)
{
    const QString viaLink = root + QStringLiteral("/folderLink");
    // The folder is resolved for the check alone; the returned path still begins with the link the
    // caller gave.
    EXPECT_EQ(PathSafety::joinInside(viaLink, QStringLiteral("a.txt")), viaLink + QStringLiteral("/a.txt"));
    EXPECT_FALSE(PathSafety::joinInside(viaLink, QStringLiteral("out/a.txt")));
    // The folder is named through the link and the file by its real path, so comparing the texts
    // would fail; both have to be resolved first.
    EXPECT_TRUE(PathSafety::isInside(viaLink, folder + QStringLiteral("/sub/file.txt")));
    // A download folder not made yet.
    EXPECT_TRUE(PathSafety::joinInside(root + QStringLiteral("/later"), QStringLiteral("a.txt")));
    // Relative folders depend on the working folder: refused.
    EXPECT_FALSE(PathSafety::joinInside(QStringLiteral("folder"), QStringLiteral("a.txt")));

    EXPECT_FALSE(PathSafety::isInside(folder, folder));
    // A trailing slash names the same folder, and a folder does not count as inside itself.
    EXPECT_FALSE(PathSafety::isInside(folder, folder + QStringLiteral("/")));
    EXPECT_FALSE(PathSafety::isInside(folder, root + QStringLiteral("/folder2/a.txt"))) << "a prefix is not a parent";
    // The text begins with the folder's path, but the two ".." steps climb from sub to root, and
    // the path ends in outside/.
    EXPECT_FALSE(PathSafety::isInside(folder, folder + QStringLiteral("/sub/../../outside/keep.txt")));
    EXPECT_FALSE(PathSafety::isInside(folder, outside + QStringLiteral("/keep.txt")));
}

TEST_F(PathSafetyFolderTest, RemoveNeverFollowsALinkOut)
{
    // A tree holding links out of the folder and to the folder itself.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/tree/deep")));
    write(folder + QStringLiteral("/tree/deep/a.txt"));
    link(outside, folder + QStringLiteral("/tree/escape"));
    // Following this link would lead back to the folder that holds the tree, so a removal that
    // went through it would also reach sub/file.txt, which is checked at the end.
    link(folder, folder + QStringLiteral("/tree/deep/up"));
    link(outside + QStringLiteral("/keep.txt"), folder + QStringLiteral("/tree/file-link"));

    // The path may be relative to the folder, as here, or absolute, as in the loop below.
    EXPECT_TRUE(PathSafety::removeInside(folder, QStringLiteral("tree")));
    EXPECT_FALSE(exists(folder + QStringLiteral("/tree")));

    for (const QString &name :
         {QStringLiteral("out"), QStringLiteral("self"), QStringLiteral("dangling"), QStringLiteral("loop")}) {
        // joinInside() refuses these same four names because of where they lead. Here the last
        // component is not followed: the link itself lies in the folder, so it is what gets
        // removed, whether its target is elsewhere, the folder itself or missing.
        EXPECT_TRUE(PathSafety::removeInside(folder, folder + QLatin1Char('/') + name)) << name.toStdString();
        EXPECT_FALSE(exists(folder + QLatin1Char('/') + name)) << name.toStdString();
    }
    // The targets of the removed links must survive: the outside file, the folder's own file and
    // the folder itself.
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/sub/file.txt")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(PathSafetyFolderTest, RemoveRefusesWhatIsNotInside)
{
    const QString keep = outside + QStringLiteral("/keep.txt");
    // Links before the last component are followed, so "out/keep.txt" names a file outside and is
    // refused, in relative and absolute form. The empty path, "." and the folder's own path would
    // mean deleting the whole folder. "self/.." is refused as well, and so is a path through the
    // dangling link.
    const QStringList refused{QStringLiteral("out/keep.txt"),
                              folder + QStringLiteral("/out/keep.txt"),
                              QStringLiteral("../outside/keep.txt"),
                              keep,
                              QStringLiteral("."),
                              QString(),
                              folder,
                              folder + QStringLiteral("/"),
                              QStringLiteral("self/.."),
                              QStringLiteral("dangling/x")};
    for (const QString &path : refused) {
        EXPECT_FALSE(PathSafety::removeInside(folder, path)) << path.toStdString();
    }
    // As with joining, a relative base folder is refused, even with a harmless relative path.
    EXPECT_FALSE(PathSafety::removeInside(QStringLiteral("folder"), QStringLiteral("sub")));
    // A false result must also mean that nothing was deleted on the way.
    EXPECT_TRUE(QFileInfo::exists(keep));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/sub/file.txt")));

    // Through an inside link, and what is already gone.
    EXPECT_TRUE(PathSafety::removeInside(folder, QStringLiteral("subLink/file.txt")));
    // The parent link subLink leads to sub, still inside the folder, so the real file is removed
    // through it.
    EXPECT_FALSE(exists(folder + QStringLiteral("/sub/file.txt")));
    EXPECT_TRUE(PathSafety::removeInside(folder, QStringLiteral("missing.txt")));
    // Something already gone counts as removed, even when its parent folder is missing too, so
    // repeating a removal still reports success.
    EXPECT_TRUE(PathSafety::removeInside(folder, QStringLiteral("missing/deeper.txt")));
}

} // namespace
