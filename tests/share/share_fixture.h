// devservice with the demo account signed in (the file fixture), a router holding the share
// routes, a fake clipboard and share sheet, and helpers that put links and albums straight into
// the service's state.
#pragma once

#include "../ui/routed_window_fixture.h"
#include "settle.h"

#include "dev_service.h"
#include "framework/ui/app_utils.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"
#include "router/go_router.h"
#include "router/route_table.h"
#include "ui/album/my_albums.h"
#include "ui/share/share_info_page.h"
#include "utils/data_config.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTest>

#include <nlohmann/json.hpp>

namespace qv::test {

class FakeShareSheet : public ShareSheet
{
public:
    void share(const QString &text) override { shared.append(text); }
    QStringList shared;
};

class ShareTest : public RoutedWindowTest
{
protected:
    void SetUp() override
    {
        RoutedWindowTest::SetUp();
        clipboard = std::make_shared<FakeClipboard>();
        Platform<Clipboard>::set(clipboard);
        sheet = std::make_shared<FakeShareSheet>();
        Platform<ShareSheet>::set(sheet);
        shareCodeList().clear();
        openRoutes(QStringLiteral("/myShare"), [](const RouteKeys &keys) {
            return std::vector<AreaRoutes>{shareRoutes(keys), albumRoutes(keys)};
        });
        service().clearLog();
    }
    void TearDown() override
    {
        RoutedWindowTest::TearDown();
        Platform<Clipboard>::set(nullptr);
        Platform<ShareSheet>::set(nullptr);
        shareCodeList().clear();
    }
    // Lets requests the test does not wait for go out and their replies arrive and be handled.
    void drain() { ASSERT_TRUE(settle(harness->http(), window.get())) << "the client never came to rest"; }

    // The requests to path, in order.
    std::vector<dev::LoggedRequest> sent(const std::string &path) { return service().requestsTo(path); }
    // The keys the screen put in a body, in order (the interceptor adds "sign", "ext" and a null
    // "other" after them).
    static std::vector<std::string> keysOf(const dev::Json &j)
    {
        std::vector<std::string> keys;
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "sign" && it.key() != "ext" && !(it.key() == "other" && it->is_null()))
                keys.push_back(it.key());
        return keys;
    }
    // The same body without what the interceptor adds.
    static dev::Json sentBody(const dev::Json &j)
    {
        dev::Json out = dev::Json::object();
        for (const auto &k : keysOf(j))
            out[k] = j[k];
        return out;
    }
    void deleteAllAlbums()
    {
        service().withDb([](QSqlDatabase &db) {
            QSqlQuery(db).exec(QStringLiteral("DELETE FROM dev_album_files"));
            QSqlQuery(db).exec(QStringLiteral("DELETE FROM dev_albums"));
        });
    }

    // count links of the demo account, "link00".. with codes "QV_T00".., newest last created.
    void addLinks(int count, qint64 fileId, const std::string &password = "")
    {
        service().withDb([&](QSqlDatabase &db) {
            for (int i = 0; i < count; ++i) {
                char code[16], title[16];
                std::snprintf(code, sizeof code, "QV_T%02d", i);
                std::snprintf(title, sizeof title, "link%02d", i);
                QSqlQuery q(db);
                q.prepare(QStringLiteral(
                    "INSERT INTO dev_shares (code, owner, password, title, file_ids, share_time, create_time) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?)"));
                q.addBindValue(QString::fromLatin1(code));
                q.addBindValue(qlonglong(demoId));
                q.addBindValue(QString::fromStdString(password));
                q.addBindValue(QString::fromLatin1(title));
                q.addBindValue(QStringLiteral("[%1]").arg(fileId));
                q.addBindValue(qlonglong(4'000'000'000'000));
                q.addBindValue(qlonglong(1'600'000'000'000 + i));
                EXPECT_TRUE(q.exec());
            }
        });
    }

    // count albums of the demo account holding fileId, "album00".., older first.
    void addAlbums(int count, qint64 fileId)
    {
        service().withDb([&](QSqlDatabase &db) {
            for (int i = 0; i < count; ++i) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral(
                    "INSERT INTO dev_albums (owner, title, description, img, create_time, recommend_num, "
                    "download_num) VALUES (?, ?, '', '[]', ?, ?, 0)"));
                q.addBindValue(qlonglong(demoId));
                q.addBindValue(QStringLiteral("album%1").arg(i, 2, 10, QLatin1Char('0')));
                q.addBindValue(qlonglong(1'600'000'000'000 + i));
                q.addBindValue(i);
                EXPECT_TRUE(q.exec());
                const QVariant id = q.lastInsertId();
                QSqlQuery f(db);
                f.prepare(QStringLiteral("INSERT INTO dev_album_files (album_id, file_id) VALUES (?, ?)"));
                f.addBindValue(id);
                f.addBindValue(qlonglong(fileId));
                EXPECT_TRUE(f.exec());
            }
        });
    }

    QString lastToast() { return SnackBarHost::of(window.get())->currentText(); }
    int toasts()
    {
        return SnackBarHost::of(window.get())->queued() + (SnackBarHost::of(window.get())->isShowing() ? 1 : 0);
    }

    template <class W> W *top()
    {
        W *found = nullptr;
        for (W *w : window->findChildren<W *>())
            if (w->isVisible())
                found = w;
        return found;
    }

    std::shared_ptr<FakeClipboard> clipboard;
    std::shared_ptr<FakeShareSheet> sheet;
};

} // namespace qv::test
