// Torrent files made here, byte by byte, turned into magnet links: v1, hybrid and v2-only
// torrents, files that are no torrent, and files past the parser's size limit.
#include "utils/torrent_util.h"

#include "await_task.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace qv;

namespace {

// Bencoding: dictionary keys come out sorted, as the format requires.
QByteArray bInt(qint64 v)
{
    return 'i' + QByteArray::number(v) + 'e';
}
QByteArray bStr(const QByteArray &s)
{
    return QByteArray::number(s.size()) + ':' + s;
}
QByteArray bList(const QList<QByteArray> &items)
{
    QByteArray out("l");
    for (const QByteArray &i : items)
        out += i;
    return out + 'e';
}
QByteArray bDict(const std::map<QByteArray, QByteArray> &entries)
{
    QByteArray out("d");
    for (const auto &[key, value] : entries)
        out += bStr(key) + value;
    return out + 'e';
}

QByteArray sha1(const QByteArray &b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha1);
}
QByteArray sha256(const QByteArray &b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha256);
}

constexpr int kPiece = 16384; // one v2 block: a file of one piece needs no piece layers

QByteArray content(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + 7) & 0xff);
    return b;
}

// The v1 fields of a single-file torrent: its length and the SHA-1 of each piece.
std::map<QByteArray, QByteArray> v1Fields(const QByteArray &name, const QByteArray &data)
{
    QByteArray pieces;
    for (int at = 0; at < data.size(); at += kPiece)
        pieces += sha1(data.mid(at, kPiece));
    return {
        {"name", bStr(name)}, {"piece length", bInt(kPiece)}, {"length", bInt(data.size())}, {"pieces", bStr(pieces)}};
}

// The v2 fields: a file tree whose one file fits in one block (its root is the block's hash).
std::map<QByteArray, QByteArray> v2Fields(const QByteArray &name, const QByteArray &data)
{
    const QByteArray file = bDict({{"", bDict({{"length", bInt(data.size())}, {"pieces root", bStr(sha256(data))}})}});
    return {{"name", bStr(name)},
            {"piece length", bInt(kPiece)},
            {"meta version", bInt(2)},
            {"file tree", bDict({{name, file}})}};
}

QByteArray torrent(const QByteArray &info)
{
    return bDict({{"announce", bStr("http://tracker.invalid/announce")},
                  {"announce-list", bList({bList({bStr("http://tracker.invalid/announce")})})},
                  {"info", info}});
}

QString hexSha1(const QByteArray &b)
{
    return QString::fromLatin1(sha1(b).toHex());
}

class TorrentUtilTest : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    TorrentMagnet parse(const QString &path) { return test::awaitTask(TorrentUtil::parseFile(path)); }
    QTemporaryDir dir;
};

TEST_F(TorrentUtilTest, GivesTheV1InfoHashAsMagnet)
{
    const QByteArray name = QStringLiteral("测试 影片.mkv").toUtf8();
    auto merge = [](std::map<QByteArray, QByteArray> a, const std::map<QByteArray, QByteArray> &b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    const QByteArray small = content(10000);
    const QByteArray v1Info = bDict(v1Fields(name, content(3 * kPiece + 5)));
    const QByteArray hybridInfo = bDict(merge(v1Fields(name, small), v2Fields(name, small)));

    struct Case {
        const char *label;
        QByteArray info;
    } cases[] = {{"v1", v1Info}, {"hybrid", hybridInfo}};
    for (const Case &c : cases) {
        const TorrentMagnet t = parse(write(QString::fromLatin1(c.label), torrent(c.info)));
        ASSERT_TRUE(t.ok()) << c.label << " " << t.message.toStdString();
        EXPECT_EQ(t.name, QString::fromUtf8(name)) << c.label;
        EXPECT_EQ(t.infoHash, hexSha1(c.info)) << c.label;
        // The v1 hash only: no v2 hash, name or trackers, even for a hybrid torrent.
        EXPECT_EQ(t.magnetLink, QStringLiteral("magnet:?xt=urn:btih:") + hexSha1(c.info)) << c.label;
        EXPECT_EQ(t.infoHash.size(), 40);
    }
}

TEST_F(TorrentUtilTest, RefusesWhatHasNoV1Hash)
{
    const QByteArray data = content(10000);
    const QByteArray v1Info = bDict(v1Fields("a.bin", data));
    struct Case {
        const char *label;
        std::optional<QByteArray> bytes; // none: the file does not exist
        TorrentMagnet::Error error;
    } cases[] = {
        {"v2 only", torrent(bDict(v2Fields("v2.bin", data))), TorrentMagnet::Error::noV1Hash},
        {"plain text", QByteArray("this is no torrent\n"), TorrentMagnet::Error::notTorrent},
        {"empty file", QByteArray(), TorrentMagnet::Error::notTorrent},
        {"cut short", torrent(v1Info).chopped(7), TorrentMagnet::Error::notTorrent},
        {"no info", bDict({{"announce", bStr("http://tracker.invalid/announce")}}), TorrentMagnet::Error::notTorrent},
        {"pieces not whole",
         torrent(bDict(std::map<QByteArray, QByteArray>{
             {"name", bStr("a")}, {"piece length", bInt(kPiece)}, {"length", bInt(10)}, {"pieces", bStr("short")}})),
         TorrentMagnet::Error::notTorrent},
        {"nested too deep", QByteArray(200, 'l') + QByteArray(200, 'e'), TorrentMagnet::Error::notTorrent},
        {"missing", std::nullopt, TorrentMagnet::Error::notTorrent},
    };
    for (const Case &c : cases) {
        const QString path =
            c.bytes ? write(QString::fromLatin1(c.label), *c.bytes) : dir.filePath(QStringLiteral("gone"));
        const TorrentMagnet t = parse(path);
        EXPECT_EQ(t.error, c.error) << c.label << " " << t.message.toStdString();
        EXPECT_TRUE(t.magnetLink.isEmpty()) << c.label;
        EXPECT_FALSE(t.message.isEmpty()) << c.label;
    }
    EXPECT_EQ(parse(write(QStringLiteral("v2"), torrent(bDict(v2Fields("v2.bin", data))))).name,
              QStringLiteral("v2.bin"));
}

TEST_F(TorrentUtilTest, AFileLargerThanTheParserTakesIsRefusedByItsSize)
{
    // A valid torrent padded up to and past the limit: past it, the size decides, not the content.
    const qint64 cap = TorrentUtil::maxFileBytes();
    ASSERT_GT(cap, 0);
    const QByteArray valid = torrent(bDict(v1Fields("a.bin", content(1000))));
    for (qint64 size : {cap, cap + 1, 4 * cap}) {
        const QString path = write(QStringLiteral("padded"), valid);
        QFile f(path);
        ASSERT_TRUE(f.resize(size)); // sparse: nothing of it is written
        const TorrentMagnet t = parse(path);
        if (size > cap)
            EXPECT_EQ(t.error, TorrentMagnet::Error::tooLarge) << size;
        else
            EXPECT_TRUE(t.ok()) << "the parser stops after the torrent: " << t.message.toStdString();
    }
}

} // namespace
