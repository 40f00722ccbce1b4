// The theme settings store over the process-wide preferences that Settings opens, under plain
// camel-case keys. Encodings: bool as a boolean (empty: false); integer as an integer (empty: -1;
// the nullable form reads a negative number as empty); real as a real (-1.0 likewise); text as
// itself (empty: "<NULL>"); colour as its 32-bit ARGB integer (empty: -1; above 0xFFFFFFFF the
// default; negative: empty, or a read failure for the non-nullable form); enumeration as its
// index (empty: -1; out of range: the default). A failure prints four lines and answers the
// default (load) or writes nothing (save).
#pragma once

#include "theme/services/theme_service.h"

#include <QString>

#include <functional>

namespace qv {

class Preferences;

class ThemeServicePrefs : public ThemeService
{
public:
    // source answers the preferences instance; the default one is Settings'.
    explicit ThemeServicePrefs(std::function<Preferences *()> source = {});

    // Takes the preferences handle. A second call is an error: it prints so and keeps the first.
    QCoro::Task<void> init() override;
    Preferences *prefs() const { return m_prefs; }

    static constexpr const char *kNull = "<NULL>";

protected:
    ThemeValue loadValue(const ThemeValueKind &kind, const QString &key, const ThemeValue &def) override;
    void saveValue(const ThemeValueKind &kind, const QString &key, const ThemeValue &value) override;

private:
    std::function<Preferences *()> m_source;
    Preferences *m_prefs = nullptr;
};

} // namespace qv
