// The file fixture with the family routes and the files tab behind a router, the demo account
// signed in (its nickname decides the administrator), and helpers that make a family disk with
// members straight in devservice's state.
#pragma once

#include "../ui/routed_window_fixture.h"

#include "framework/async.h"
#include "framework/ui/app_utils.h"
#include "router/app_router.h"
#include "router/route_table.h"
#include "services/user_provider.h"
#include "ui/user/family_disk/family_disk_view_model.h"
#include "ui/user/user_center_holders.h"

#include <QPushButton>
#include <QTest>

namespace qv {
AreaRoutes filesRoutes(const RouteKeys &keys);
AreaRoutes familyDiskRoutes(const RouteKeys &keys);
} // namespace qv

namespace qv::test {

template <class W> W *topPage(QWidget *root)
{
    W *found = nullptr;
    for (W *w : root->findChildren<W *>())
        if (w->isVisible())
            found = w;
    return found;
}

class FamilyTest : public RoutedWindowTest
{
protected:
    void SetUp() override
    {
        RoutedWindowTest::SetUp();
        service().withDb(
            [this](QSqlDatabase &db) { demoNickname = QString::fromStdString(dev::userById(db, demoId)->nickname); });
        user.uid = QStringLiteral("demo");
        user.nickname = demoNickname;
        openRoutes(
            QStringLiteral("/file"),
            [](const RouteKeys &keys) {
                return std::vector<AreaRoutes>{filesRoutes(keys), familyDiskRoutes(keys)};
            },
            moreOverrides());
        container2->notifier(userProvider).setState(std::optional<User>(user));
        showRouter();
    }
    // A fixture's own fakes in the container, after the program's wiring.
    virtual std::vector<Override> moreOverrides() { return {}; }
    std::shared_ptr<FamilyDiskViewModel> vm() { return c().read(familyViewModelProvider); }

    // The demo account's disk; returns its id.
    qint64 createFamily()
    {
        const ResponseResult r = awaitTask(vm()->familyDiskOperation(FamilyDiskOperation::create));
        EXPECT_TRUE(r.success) << r.messageText().toStdString();
        qint64 id = 0;
        service().withDb([&](QSqlDatabase &db) {
            dev::Sql q(db, "SELECT id FROM dev_families WHERE owner = ?");
            q.bind(std::int64_t(demoId)).exec();
            if (q.next())
                id = q.i(0);
        });
        return id;
    }
    // A new account in the family with role; returns its user id.
    qint64 addMember(qint64 family, const std::string &name, int role)
    {
        qint64 id = 0;
        service().withDb([&](QSqlDatabase &db) {
            id = dev::createAccount(db, name + "@example.com", name, name, "secret-pass");
            dev::Sql(db, "INSERT INTO dev_family_members (family_id, user_id, role, join_time) VALUES (?, ?, ?, ?)")
                .bind(std::int64_t(family))
                .bind(std::int64_t(id))
                .bind(std::int64_t(role))
                .bind(dev::nowMs())
                .exec();
        });
        return id;
    }
    void signInAs(const QString &nickname)
    {
        User u = user;
        u.nickname = nickname;
        c().notifier(userProvider).setState(std::optional<User>(u));
    }
    std::vector<Json> bodiesTo(const char *path)
    {
        std::vector<Json> out;
        for (const auto &r : service().requestsTo(path))
            out.push_back(r.json());
        return out;
    }
    QPushButton *waitButton(const QString &name)
    {
        QPushButton *b = nullptr;
        waitFor([&] { return (b = visibleNamed<QPushButton>(window.get(), name)) != nullptr; });
        return b;
    }
    QString toast()
    {
        SnackBarHost *host = SnackBarHost::of(window.get(), false);
        return host ? host->currentText() : QString();
    }

    QString demoNickname;
    User user;
};

} // namespace qv::test
