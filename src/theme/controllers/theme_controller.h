// Every persisted theme setting in memory. loadAll reads them all from the store; each setter
// stores its change at once; the two resets put settings back to their defaults. Listeners are
// told after changes (a setter with notify on, a reset once, the end of loadAll).
//
//   controller.setThemeMode(ThemeMode::dark);          // tells the listeners, then stores it
//   controller.setSchemeIndex(7, /*notify=*/false);
#pragma once

#include "framework/state.h"
#include "theme/controllers/theme_settings_table.h"
#include "theme/scheme_data.h"
#include "theme/services/theme_service.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace qv {

class ThemeController : public ChangeNotifier
{
public:
    explicit ThemeController(std::shared_ptr<ThemeService> store);

    // Reads every setting from its key, in table order, then tells the listeners once.
    QCoro::Task<void> loadAll();

    // Every setting but the twelve custom colours back to its default; one notification.
    void resetAllToDefaults();
    // The twelve custom colours back to their defaults; one notification.
    void resetCustomColorsToDefaults();

    using OptReal = theme_types::OptReal;
    using OptInt = theme_types::OptInt;
    using OptRole = theme_types::OptRole;
    using OptColor = theme_types::OptColor;
    using OptAppBarStyle = theme_types::OptAppBarStyle;

#define QV_THEME_ACCESSORS(Type, name, Setter, key, def)                                                               \
    const Type &name() const                                                                                           \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    void set##Setter(Type value, bool notify = true)                                                                   \
    {                                                                                                                  \
        change(m_##name, std::move(value), notify, key);                                                               \
    }
    QV_THEME_SETTINGS(QV_THEME_ACCESSORS)
    QV_THEME_CUSTOM_COLORS(QV_THEME_ACCESSORS)
#undef QV_THEME_ACCESSORS

    // The scheme menu may hand over no index: nothing changes then.
    void setSchemeIndex(std::optional<qint64> value, bool notify = true)
    {
        if (value)
            setSchemeIndex(*value, notify);
    }

    TargetPlatform platform() const
    {
        return TargetPlatform::linuxDesktop;
    }
    // There is one platform: setting it changes nothing, tells nobody and stores nothing.
    void setPlatform(TargetPlatform) { }

    // The editable custom scheme, made anew from the twelve custom colours at every read.
    SchemeData customScheme() const;

private:
    template <class T> void change(T &field, T value, bool notify, const char *key)
    {
        if (field == value)
            return;
        field = std::move(value);
        if (notify)
            notifyListeners();
        m_store->save<T>(QString::fromLatin1(key), field);
    }

    std::shared_ptr<ThemeService> m_store;
#define QV_THEME_FIELD(Type, name, Setter, key, def) Type m_##name = def;
    QV_THEME_SETTINGS(QV_THEME_FIELD)
    QV_THEME_CUSTOM_COLORS(QV_THEME_FIELD)
#undef QV_THEME_FIELD
};

} // namespace qv
