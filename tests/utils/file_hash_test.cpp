// SHA-1 of update packages: known digests, the file read in pieces equal to the bytes at once,
// an unreadable file.
#include "hash/file_hash.h"

#include "await_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

TEST(FileHash, KnownDigestsOnAWorkerAndFromAFile)
{
    struct Case {
        QByteArray bytes;
        const char *digest;
    };
    const Case cases[] = {
        {QByteArray(), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {QByteArray("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        // Longer than one read piece: the pieces add up to the whole.
        {QByteArray((4 << 20) + 3, 'a'), nullptr},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        const QString once = test::awaitTask(FileHash::computeHash(c.bytes));
        if (c.digest) {
            EXPECT_EQ(once, QString::fromLatin1(c.digest));
        }
        EXPECT_EQ(once.size(), 40);
        const QString path = dir.filePath(QStringLiteral("p.apk"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        EXPECT_EQ(test::awaitTask(FileHash::hashFile(path)), std::optional<QString>(once));
    }
    EXPECT_EQ(test::awaitTask(FileHash::hashFile(dir.filePath(QStringLiteral("missing")))), std::nullopt);
}
