// Translation lookup of a gettext message identifier.
#pragma once

#include <QString>

namespace qv {

class Localization
{
public:
    // The translation of key in the current language, or key itself when none is known.
    static QString i18n(const QString &key);
};

} // namespace qv
