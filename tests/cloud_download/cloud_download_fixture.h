// devservice with the demo account, a router holding the cloud-download routes over an empty
// home, a fake clock, a fake clipboard and picker, and the demo's main cloud-download folder.
#pragma once

#include "../ui/routed_window_fixture.h"

#include "dev_tasks.h"

#include "framework/clock.h"
#include "framework/ui/app_utils.h"
#include "platform/desktop_services.h"
#include "router/app_router.h"
#include "router/route_table.h"
#include "router/navigator.h"
#include "data/user.h"
#include "services/user_provider.h"

#include <QtTest/QTest>

namespace qv {
AreaRoutes cloudDownloadRoutes(const RouteKeys &keys);
}

namespace qv::test {

class CloudDownloadTest : public RoutedWindowTest
{
protected:
    void SetUp() override
    {
        RoutedWindowTest::SetUp();
        QCoro::waitFor(MyI18n::loadTranslations());
        MyI18n::translations().setLocale(QStringLiteral("zh"));
        clipboard = std::make_shared<FakeClipboard>();
        picker = std::make_shared<FakeFilePicker>();
        Platform<Clipboard>::set(clipboard);
        Platform<FilePicker>::set(picker);
        User user;
        user.uid = QStringLiteral("demo");
        std::vector<Override> overrides{userProvider.overrideWithValue(std::optional<User>(user))};
        for (auto &o : moreOverrides())
            overrides.push_back(std::move(o));
        openRoutes(
            QStringLiteral("/"),
            [](const RouteKeys &keys) { return std::vector<AreaRoutes>{cloudDownloadRoutes(keys)}; },
            std::move(overrides));
        showRouter();
        service().withDb(
            [this](QSqlDatabase &db) { mainFolder = dev::systemFolder(db, demoId, dev::level::kMainCloudDownload); });
    }
    void TearDown() override
    {
        RoutedWindowTest::TearDown();
        Platform<Clipboard>::set(nullptr);
        Platform<FilePicker>::set(nullptr);
    }
    virtual std::vector<Override> moreOverrides() { return {}; }

    std::vector<dev::LoggedRequest> requestsTo(const std::string &path)
    {
        std::vector<dev::LoggedRequest> out;
        for (auto &r : service().requests())
            if (r.path == path)
                out.push_back(r);
        return out;
    }
    QString toastText() { return SnackBarHost::of(window.get())->currentText(); }
    // Runs the deletions a pop leaves for the event loop.
    static void flushDeletes()
    {
        turn();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        turn();
    }
    // Whether text is shown as a toast now or comes in the queue; older toasts are put away.
    bool toasted(const QString &text)
    {
        SnackBarHost *host = SnackBarHost::of(window.get());
        return waitFor([&] {
            while (host->isShowing() && host->currentText() != text)
                host->hideCurrentSnackBar();
            return host->currentText() == text;
        });
    }
    template <class W> W *shown()
    {
        Navigator *nav = shellKey->currentState();
        return nav ? qobject_cast<W *>(nav->top()) : nullptr;
    }

    // With QV_SHOTS set (a folder), the window as it stands is saved there as name.png.
    void shot(const char *name)
    {
        const QString dir = qEnvironmentVariable("QV_SHOTS");
        if (dir.isEmpty())
            return;
        turn();
        window->grab().save(dir + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png"));
    }

    FakeClock clock;
    ClockOverride useClock{clock};
    std::shared_ptr<FakeClipboard> clipboard;
    std::shared_ptr<FakeFilePicker> picker;
    std::int64_t mainFolder = 0;
};

} // namespace qv::test
