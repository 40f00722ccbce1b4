// The image control and its loader: how texts resolve, web images from a loopback server with
// their memory and disk caches, failed addresses never asked again, and local paths that are
// not regular files.
#include "../framework_ui/fixture.h"
#include "widget/image_loader.h"
#include "widget/svg_widget.h"
#include "widget/ximage.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <sys/stat.h>

using namespace qv;

namespace {

TEST(AdaptiveImageProvider, ResolvesTexts)
{
    using K = ImageSource::Kind;
    struct Case {
        const char *text;
        ImageSource expected;
    };
    const Case cases[] = {
        {"assets/images/exe.png", {K::asset, QStringLiteral("assets/images/exe.png"), {}}},
        {"assets/svg/File_1.svg", {K::asset, QStringLiteral("assets/svg/File_1.svg"), {}}},
        {"/home/u/Pictures/a.png", {K::file, QStringLiteral("/home/u/Pictures/a.png"), {}}},
        {"/srv/assets/a.png", {K::file, QStringLiteral("/srv/assets/a.png"), {}}}, // "assets" inside a path
        {"file:///tmp/b.jpg", {K::file, QStringLiteral("/tmp/b.jpg"), {}}},
        {"https://img.example/t/1.jpg",
         {K::network, QStringLiteral("https://img.example/t/1.jpg"), QStringLiteral("https://img.example/t/1.jpg")}},
        {"http://cdn.example/assets/2.png",
         {K::network, QStringLiteral("http://cdn.example/assets/2.png"),
          QStringLiteral("http://cdn.example/assets/2.png")}},
        {"HTTPS://img.example/3.jpg",
         {K::network, QStringLiteral("HTTPS://img.example/3.jpg"), QStringLiteral("HTTPS://img.example/3.jpg")}},
        {"", {K::cacheOnly, {}, {}}},
        {"ftp://host/x.png", {K::cacheOnly, {}, QStringLiteral("ftp://host/x.png")}},
        {"thumb-123", {K::cacheOnly, {}, QStringLiteral("thumb-123")}},
    };
    for (const auto &c : cases) {
        const ImageSource s = AdaptiveImageProvider::_resolve(QString::fromUtf8(c.text));
        EXPECT_EQ(int(s.kind), int(c.expected.kind)) << c.text;
        EXPECT_EQ(s.location, c.expected.location) << c.text;
        EXPECT_EQ(s.cacheKey, c.expected.cacheKey) << c.text;
    }
}

// Answers GET /ok.png with a small picture and anything else with 404; counts requests.
class PictureServer : public QTcpServer
{
public:
    PictureServer()
    {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::green);
        QBuffer buf(&m_png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                // Each connection's bytes live with its handler: a socket deleted after its
                // reply may leave its address to the next connection's.
                auto received = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, s, [this, s, received] {
                    *received += s->readAll();
                    if (!received->contains("\r\n\r\n"))
                        return;
                    const QByteArray line = received->left(received->indexOf("\r\n"));
                    paths << QString::fromLatin1(line.split(' ').value(1));
                    const bool ok = line.startsWith("GET /ok.png ");
                    const QByteArray body = ok ? m_png : QByteArray("no");
                    s->write((ok ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                             + QByteArray("Content-Length: ") + QByteArray::number(body.size())
                             + "\r\nConnection: close\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1StringView(path));
    }
    QStringList paths;

private:
    QByteArray m_png;
};

class XimageTest : public test::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        ImageLoader::instance().setCacheFolder(cacheDir.path());
        ImageLoader::instance().clearMemoryCache();
    }
    void TearDown() override
    {
        ImageLoader::instance().setNetworkLimits(ImageLoader::kMaxNetworkBytes, ImageLoader::kNetworkTimeLimit);
        UiFixture::TearDown();
    }
    // Waits (bounded, in real time) until the control shows its image or its default image.
    static void settle(Ximage *x)
    {
        if (x->shown() != Ximage::Shown::placeholder)
            return;
        QEventLoop loop;
        QObject::connect(x, &Ximage::settled, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    std::unique_ptr<Ximage> show(const QString &address, FileType type = FileType::image)
    {
        auto x = std::make_unique<Ximage>(address, 40, 30, BoxFit::cover, 5, type, window.get());
        settle(x.get());
        return x;
    }
    QTemporaryDir cacheDir;
    QTemporaryDir files;
    PictureServer server;
};

TEST_F(XimageTest, AFailedAddressIsNeverRequestedAgain)
{
    const QString bad = server.url("/missing.png");
    auto first = show(bad, FileType::video);
    EXPECT_EQ(first->shown(), Ximage::Shown::fallback);
    ASSERT_TRUE(first->fallback());
    EXPECT_EQ(qobject_cast<AssetImage *>(first->fallback())->assetPath(),
              QStringLiteral("assets/imagesa/wenjianleixing-suolvetu-shipinwenjian.png"));
    EXPECT_EQ(first->fallback()->size(), QSize(40, 30));
    EXPECT_TRUE(invalidUrl.contains(bad));
    EXPECT_EQ(server.paths, QStringList{QStringLiteral("/missing.png")});

    auto second = std::make_unique<Ximage>(bad, 40, 30, BoxFit::cover, 5, FileType::folder, window.get());
    EXPECT_EQ(second->shown(), Ximage::Shown::fallback) << "at once, without loading";
    EXPECT_TRUE(qobject_cast<SvgWidget *>(second->fallback()));
    test::turn(5);
    EXPECT_EQ(server.paths.size(), 1);
}

TEST_F(XimageTest, WebImagesComeFromMemoryThenDiskCache)
{
    const QString ok = server.url("/ok.png");
    auto first = show(ok);
    EXPECT_EQ(first->shown(), Ximage::Shown::image);
    EXPECT_EQ(server.paths.size(), 1);
    EXPECT_EQ(QDir(cacheDir.path()).entryList(QDir::Files).size(), 1);

    auto fromMemory = show(ok);
    EXPECT_EQ(fromMemory->shown(), Ximage::Shown::image);
    ImageLoader::instance().clearMemoryCache();
    auto fromDisk = show(ok);
    EXPECT_EQ(fromDisk->shown(), Ximage::Shown::image);
    EXPECT_EQ(server.paths.size(), 1) << "the caches answered";

    // A text of another scheme can only come from the cache under the same key.
    auto cacheOnly = show(QStringLiteral("thumb-never-stored"));
    EXPECT_EQ(cacheOnly->shown(), Ximage::Shown::fallback);
    EXPECT_EQ(server.paths.size(), 1);
}

TEST_F(XimageTest, LocalPathsAreReadOnlyWhenRegularAndSmall)
{
    const QString png = files.filePath(QStringLiteral("a.png"));
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(png));
    EXPECT_EQ(show(png)->shown(), Ximage::Shown::image);
    EXPECT_EQ(show(QUrl::fromLocalFile(png).toString())->shown(), Ximage::Shown::image);

    const QString fifo = files.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = files.filePath(QStringLiteral("big.png"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(ImageLoader::kMaxLocalBytes + 1));
    }
    for (const QString &path :
         {fifo, big, QStringLiteral("/dev/zero"), files.path(), files.filePath(QStringLiteral("none.png"))}) {
        EXPECT_FALSE(ImageLoader::readRegularFile(path, ImageLoader::kMaxLocalBytes).has_value()) << path.toStdString();
        EXPECT_EQ(show(path)->shown(), Ximage::Shown::fallback) << path.toStdString();
    }
    EXPECT_EQ(ImageLoader::readRegularFile(png, ImageLoader::kMaxLocalBytes)->size(), QFileInfo(png).size());
}

// Streams a body that never ends ("/endless", no length), one far larger than announced
// ("/large", Content-Length past the cap), one that trickles a byte now and then ("/trickle"),
// or a small PNG of more pixels than the loader decodes ("/huge.png"). Counts what it sent.
class StreamServer : public QTcpServer
{
public:
    static constexpr qint64 kEnough = 64 * 1024 * 1024; // a loader without a cap takes it all

    StreamServer()
    {
        QImage huge(4097, 4097, QImage::Format_Grayscale8);
        huge.fill(0);
        QBuffer buf(&m_hugePng);
        buf.open(QIODevice::WriteOnly);
        huge.save(&buf, "PNG");
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                // Kept with the handler, not by the socket's address: a socket deleted once its
                // client hung up may leave that address to the next connection.
                auto head = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, s, [this, s, head] {
                    const bool answered = head->contains("\r\n\r\n");
                    *head += s->readAll();
                    if (!answered && head->contains("\r\n\r\n"))
                        start(s, QString::fromLatin1(head->left(head->indexOf("\r\n")).split(' ').value(1)));
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1StringView(path));
    }
    qint64 sent = 0;
    int trickled = 0;
    int trickling = 0; // 1 once a few bytes of "/trickle" went out

private:
    void start(QTcpSocket *s, const QString &path)
    {
        if (path == QStringLiteral("/huge.png")) {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_hugePng.size())
                     + "\r\nConnection: close\r\n\r\n" + m_hugePng);
            s->disconnectFromHost();
            return;
        }
        const bool trickle = path == QStringLiteral("/trickle");
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n";
        if (path == QStringLiteral("/large") || trickle)
            head += "Content-Length: " + QByteArray::number(kEnough) + "\r\n";
        s->write(head + "\r\n" + QByteArray::fromHex("89504e470d0a1a0a"));
        if (trickle) {
            auto *t = new QTimer(s);
            connect(t, &QTimer::timeout, s, [this, s] {
                if (s->write("x", 1) == 1)
                    ++trickled;
                if (trickled > 2 && !trickling)
                    trickling = 1;
            });
            t->start(50);
            return;
        }
        const QByteArray chunk(64 * 1024, 'x');
        const auto feed = [this, s, chunk] {
            while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 4 * chunk.size()
                   && sent < kEnough) {
                s->write(chunk);
                sent += chunk.size();
            }
            if (sent >= kEnough)
                s->disconnectFromHost();
        };
        connect(s, &QTcpSocket::bytesWritten, s, feed);
        feed();
    }
    QByteArray m_hugePng;
};

TEST_F(XimageTest, WebImagesAreCappedInSizeTimeAndPixels)
{
    StreamServer stream;
    constexpr qint64 cap = 256 * 1024;
    ImageLoader::instance().setNetworkLimits(cap, std::chrono::seconds(30));
    for (const char *path : {"/endless", "/large"}) {
        SCOPED_TRACE(path);
        stream.sent = 0;
        auto x = show(stream.url(path));
        EXPECT_EQ(x->shown(), Ximage::Shown::fallback);
        // What passed the cap was refused as it came: the rest stayed with the server (only what
        // the sockets' buffers held on the way ever left it).
        EXPECT_LT(stream.sent, StreamServer::kEnough / 2);
    }

    // A body that keeps coming a byte at a time ends at the time limit of the loader's clock.
    auto trickling =
        std::make_unique<Ximage>(stream.url("/trickle"), 40, 30, BoxFit::cover, 5, FileType::image, window.get());
    QElapsedTimer bound;
    bound.start();
    while (stream.trickling == 0 && bound.elapsed() < 10000) // the transfer is under way
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(stream.trickling, 1);
    clock.advance(std::chrono::seconds(31));
    settle(trickling.get());
    EXPECT_EQ(trickling->shown(), Ximage::Shown::fallback);

    // A small file of more pixels than the cap is not decoded, from the web or from disk.
    EXPECT_EQ(show(stream.url("/huge.png"))->shown(), Ximage::Shown::fallback);
    const QString local = files.filePath(QStringLiteral("huge.png"));
    QImage huge(4097, 4097, QImage::Format_Grayscale8);
    huge.fill(0);
    ASSERT_TRUE(huge.save(local));
    EXPECT_EQ(show(local)->shown(), Ximage::Shown::fallback);
    QImage fits(4096, 4096, QImage::Format_Grayscale8);
    fits.fill(0);
    const QString fitting = files.filePath(QStringLiteral("fits.png"));
    ASSERT_TRUE(fits.save(fitting));
    EXPECT_EQ(show(fitting)->shown(), Ximage::Shown::image);
}

TEST_F(XimageTest, AssetsLoadAndPlaceholdersExist)
{
    EXPECT_EQ(show(QStringLiteral("assets/images/apk.png"))->shown(), Ximage::Shown::image);
    EXPECT_EQ(show(QStringLiteral("assets/images/none.png"))->shown(), Ximage::Shown::fallback);
    for (int t = 0; t <= int(FileType::homeDisk); ++t)
        EXPECT_TRUE(QFile::exists(assetResource(Ximage::placeholder(FileType(t))))) << t;
}

} // namespace
