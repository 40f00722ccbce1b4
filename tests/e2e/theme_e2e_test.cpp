// The whole program (window_run.h) over a profile that stores a colour scheme and the dark mode
// opens its window in that scheme's dark colours, and one that stores the light mode in the light
// ones. The window's pixels are read back from the X display.
#include "window_run.h"

#include "await_task.h"

#include "platform/preferences.h"
#include "router/go_router.h"
#include "theme/theme_apply.h"
#include "theme/theme_controller.h"
#include "ui/home/main_home_view_model.h"
#include "ui/notice/center_activity_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

// The colour most pixels of the window's area have.
QColor dominant(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

// The window colour the builders give a profile.
QColor expectedWindow(const QString &prefsFile, bool dark)
{
    Preferences prefs(prefsFile);
    auto store = std::make_shared<ThemeServicePrefs>([&prefs] { return &prefs; });
    test::awaitTask(store->init());
    ThemeController c(store);
    test::awaitTask(c.loadAll());
    return ThemeApply::paletteOf(dark ? flexThemeDark(c) : flexThemeLight(c)).color(QPalette::Window);
}

struct Profile {
    const char *name;
    QByteArray json;
    bool dark;
};

void PrintTo(const Profile &p, std::ostream *os)
{
    *os << p.name;
}

class ThemeE2eTest : public ::testing::TestWithParam<Profile>
{
protected:
    WindowRun run;
};

} // namespace

TEST_P(ThemeE2eTest, TheWindowIsPaintedInTheStoredTheme)
{
    const Profile &profile = GetParam();
    if (!run.ready())
        GTEST_SKIP() << run.skipReason().toStdString();
    // The profile's preferences, where the program's start-up reads them.
    const QString prefsFile = Preferences::defaultFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(prefsFile).absolutePath()));
    {
        QFile f(prefsFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(profile.json);
    }
    const QColor expected = expectedWindow(prefsFile, profile.dark);

    run.start();
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.router().location() == QStringLiteral("/login"); }));
    // The log-in page's first-entry activity comes over it with a dark barrier: closed first.
    ASSERT_TRUE(WindowRun::waitFor([&] { return run.find<CenterActivityDialog>() != nullptr; }));
    run.closeModals();

    // The window shows, then paints: read the display until it carries the expected colour.
    QColor seen;
    WindowRun::waitFor([&] {
        QScreen *screen = run.window().screen();
        if (!screen)
            return false;
        const QImage shot = screen->grabWindow(run.window().winId()).toImage();
        if (shot.isNull())
            return false;
        seen = dominant(shot, shot.rect());
        return seen == expected;
    });
    EXPECT_EQ(seen.name(), expected.name()) << profile.name;
    EXPECT_EQ(seen.lightness() < 128, profile.dark) << seen.name().toStdString();
    // The log-in page's configuration has come before the program goes.
    EXPECT_TRUE(WindowRun::waitFor([&] { return run.container().read(homeDataProvider).has_value(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, ThemeE2eTest,
    ::testing::Values(Profile{"dark, scheme 10", R"({"themeMode": 2, "schemeIndex": 10})", true},
                      Profile{"light, Custom Midnight", R"({"themeMode": 1, "schemeIndex": 0})", false},
                      Profile{"system on a light desktop, Custom Greens", R"({"schemeIndex": 1})", false}),
    [](const auto &info) {
        return std::string(info.index == 0 ? "dark" : info.index == 1 ? "light" : "system");
    });
