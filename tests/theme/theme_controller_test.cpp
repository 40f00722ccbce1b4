// The theme controller over a real store: setters write and notify only on a change, loading
// reads every setting from its own key, and the two resets write only what differs, in table
// order, with one notification each.
#include "theme_fixture.h"

#include "theme/controllers/theme_controller.h"

#include <QSet>

using namespace qv;
using namespace qv::test;
using namespace qv::theme_types;

namespace {

// A value other than v of the same type.
template <class T> T other(const T &v)
{
    // The result has to differ from v, or the tests below would see no change. Enum values wrap
    // round: the last of four goes to the first. Optional ones switch between empty and filled, so
    // that both states are written and read. Colours flip red and green and keep alpha and blue.
    // The last branch serves the remaining optional types, built from the value 1.
    if constexpr (sameTypes<T, bool>)
        return !v;
    else if constexpr (sameTypes<T, qint64>)
        return v + 3;
    else if constexpr (sameTypes<T, double>)
        return v + 0.5;
    else if constexpr (sameTypes<T, Color>)
        return Color(v.value ^ 0x00FFFF00u);
    else if constexpr (ThemeEnum<T>)
        return T((std::size_t(v) + 1) % EnumTraits<T>::count);
    else if constexpr (sameTypes<T, OptReal>)
        return v ? OptReal() : OptReal(2.5);
    else if constexpr (sameTypes<T, OptInt>)
        return v ? OptInt() : OptInt(0);
    else if constexpr (sameTypes<T, OptColor>)
        return v ? OptColor() : OptColor(Color(0x80123456));
    else
        return v ? T() : T(typename T::value_type(1));
}

// Holds a loaded controller and, once listen() was called, counts what it tells its listeners. The
// writes are counted by the store itself.
class ThemeControllerTest : public ThemeStoreTest
{
protected:
    void SetUp() override
    {
        ThemeStoreTest::SetUp();
        controller = makeController();
    }
    std::unique_ptr<ThemeController> makeController()
    {
        // Works on whatever store the fixture holds at the time, so calling it after reopen()
        // gives a controller that starts from the saved settings.
        auto c = std::make_unique<ThemeController>(store);
        awaitTask(c->loadAll());
        return c;
    }
    // Counts the notifications of controller from now on.
    void listen()
    {
        notifications = 0;
        // The old subscription goes before the container it came from, and the container before
        // the provider it was reading is replaced.
        subscription = {};
        holder.reset();
        holder = std::make_unique<ProviderContainer>();
        auto *c = controller.get();
        provider = std::make_unique<ChangeNotifierProvider<ThemeController>>(QStringLiteral("theme"), [c](Ref &) {
            // The deleter does nothing, because the fixture's unique_ptr owns the controller. An
            // ordinary shared_ptr would delete it a second time.
            return std::shared_ptr<ThemeController>(c, [](ThemeController *) {});
        });
        holder->read(*provider);
        subscription = holder->listen(*provider, [this](const auto *, const auto &) { ++notifications; });
    }

    // Members are destroyed from the last to the first: subscription, container, provider, then
    // the controller, which the provider only points to. Keep this order.
    std::unique_ptr<ThemeController> controller;
    std::unique_ptr<ChangeNotifierProvider<ThemeController>> provider;
    std::unique_ptr<ProviderContainer> holder;
    ProviderSubscription subscription;
    int notifications = 0;
};

QStringList allKeys(bool withCustomColours)
{
    QStringList keys;
// The settings table calls the macro it is given once per row; here only the key of each row is
// used, so the list comes out in table order.
#define QV_KEY(Type, name, Setter, key, def) keys.append(QStringLiteral(key));
    QV_THEME_SETTINGS(QV_KEY)
    if (withCustomColours) {
        QV_THEME_CUSTOM_COLORS(QV_KEY)
    }
#undef QV_KEY
    return keys;
}

} // namespace

TEST_F(ThemeControllerTest, TheTableHas169SettingsEachUnderItsOwnKey)
{
    const QStringList keys = allKeys(true);
    EXPECT_EQ(keys.size(), 169);
    // A key used by two settings would be lost in the set and make it smaller than the list.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 169);
    for (const char *named : {"useSchemeTheming", "useToolkitDefaults", "useNewDesignSystem", "useNewDesignErrorColors",
                              "lightAppBarStyle", "sysSysNavBarOpacity", "navRailSelectedItemSchemeColor"})
        EXPECT_TRUE(keys.contains(QLatin1String(named))) << named;
    EXPECT_EQ(controller->platform(), TargetPlatform::linuxDesktop);
}

TEST_F(ThemeControllerTest, EqualValuesNeitherNotifyNorWriteOthersDoBoth)
{
    listen();
// Runs for each row on a controller that still holds the defaults. Setting the default again must
// do nothing; setting another value must notify once and write once, under the row's own key. For
// schemeIndex that means 4 is ignored and 7 is written.
#define QV_SAME_THEN_OTHER(Type, name, Setter, key, def)                                                               \
    {                                                                                                                  \
        SCOPED_TRACE(key);                                                                                             \
        const int before = notifications;                                                                              \
        const qsizetype writes = store->writes.size();                                                                 \
        controller->set##Setter(Type(def));                                                                            \
        EXPECT_EQ(notifications, before);                                                                              \
        EXPECT_EQ(store->writes.size(), writes);                                                                       \
        controller->set##Setter(other(Type(def)));                                                                     \
        EXPECT_EQ(notifications, before + 1);                                                                          \
        ASSERT_EQ(store->writes.size(), writes + 1);                                                                   \
        EXPECT_EQ(store->writes.last(), QStringLiteral(key));                                                          \
        EXPECT_EQ(controller->name(), other(Type(def)));                                                               \
    }
    QV_THEME_SETTINGS(QV_SAME_THEN_OTHER)
    QV_THEME_CUSTOM_COLORS(QV_SAME_THEN_OTHER)
#undef QV_SAME_THEN_OTHER

    // No index from the scheme menu changes nothing.
    const int before = notifications;
    controller->setSchemeIndex(std::nullopt);
    // The 7 was left by the table run above: the default 4 plus the 3 that other() adds.
    EXPECT_EQ(controller->schemeIndex(), 7);
    EXPECT_EQ(notifications, before);
    // Without notify: written, nobody told.
    controller->setSchemeIndex(9, false);
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(store->writes.last(), QStringLiteral("schemeIndex"));
}

TEST_F(ThemeControllerTest, EverySettingComesBackFromItsOwnKeyAfterARestart)
{
// The false keeps the setters from notifying; the values are written all the same.
#define QV_CHANGE(Type, name, Setter, key, def) controller->set##Setter(other(Type(def)), false);
    QV_THEME_SETTINGS(QV_CHANGE)
    QV_THEME_CUSTOM_COLORS(QV_CHANGE)
#undef QV_CHANGE
    EXPECT_EQ(QSet<QString>(store->writes.begin(), store->writes.end()).size(), 169);
    reopen();
    EXPECT_EQ(prefs->keys().size(), 169);
    auto again = makeController();
// Each value differs from its default, so a setting that was not saved or not loaded shows up here
// as its default.
#define QV_CHECK(Type, name, Setter, key, def) EXPECT_EQ(again->name(), other(Type(def))) << key;
    QV_THEME_SETTINGS(QV_CHECK)
    QV_THEME_CUSTOM_COLORS(QV_CHECK)
#undef QV_CHECK
    EXPECT_TRUE(store->writes.isEmpty()) << "loading writes nothing";
}

TEST_F(ThemeControllerTest, ResetsOnAFreshProfileWriteNothingAndNotifyOnce)
{
    listen();
    controller->resetAllToDefaults();
    // A reset notifies even when nothing differed, unlike a setter, which stays silent on an equal
    // value.
    EXPECT_EQ(notifications, 1);
    controller->resetCustomColorsToDefaults();
    EXPECT_EQ(notifications, 2);
    EXPECT_TRUE(store->writes.isEmpty());
    EXPECT_TRUE(prefs->keys().isEmpty());
}

TEST_F(ThemeControllerTest, ResetsAfterChangesWriteTheChangedDefaultsInTableOrder)
{
    controller->setThemeMode(ThemeMode::dark);
    controller->setSchemeIndex(7);
    controller->setDefaultRadius(12.0);
    controller->setPrimaryLight(Color(0xFF000080));
    controller->setTertiaryDark(Color(0xFF008000));
    // From here on only the resets' own writes are recorded, and listen() likewise starts the
    // count at zero after the five changes.
    store->writes.clear();
    listen();

    controller->resetAllToDefaults();
    EXPECT_EQ(
        store->writes,
        (QStringList{QStringLiteral("themeMode"), QStringLiteral("schemeIndex"), QStringLiteral("defaultRadius")}));
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(controller->primaryLight(), Color(0xFF000080)) << "custom colours have their own reset";
    controller->resetCustomColorsToDefaults();
    EXPECT_EQ(notifications, 2);
    // The first three writes belong to the reset before, so the custom colours' writes start at
    // the fourth.
    EXPECT_EQ(store->writes.mid(3), (QStringList{QStringLiteral("primaryLight"), QStringLiteral("tertiaryDark")}));
    // The keys are not removed: the defaults are written over the changed values, an enum as its
    // number.
    EXPECT_EQ(prefs->getInt(QStringLiteral("themeMode")), 0);
    EXPECT_EQ(prefs->getInt(QStringLiteral("schemeIndex")), 4);
    EXPECT_EQ(prefs->getReal(QStringLiteral("defaultRadius")), -1.0);
    // The colour is stored as an unsigned 32-bit number in a 64-bit integer, here 4279520947,
    // which a signed 32-bit one could not hold.
    EXPECT_EQ(prefs->getInt(QStringLiteral("primaryLight")), qint64(0xFF144EB3));
    EXPECT_EQ(controller->platform(), TargetPlatform::linuxDesktop);
}

TEST_F(ThemeControllerTest, TheRailSwitchesTheNewerDesignSystemOffOnce)
{
    // Turned on first, so that turning it off is a change whatever the default is.
    controller->setUseNewDesignSystem(true);
    listen();
    controller->setUseNewDesignSystem(false);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(prefs->getBool(QStringLiteral("useNewDesignSystem")), false);
    // The second call finds the value already off and tells nobody.
    controller->setUseNewDesignSystem(false);
    EXPECT_EQ(notifications, 1);
}

TEST_F(ThemeControllerTest, LoadingTellsTheListenersOnceAndWritesNothing)
{
    listen();
    // The controller was loaded once in SetUp; this second load shows that listeners hear of the
    // whole table at once and not of each setting.
    awaitTask(controller->loadAll());
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(store->writes.isEmpty());
}
