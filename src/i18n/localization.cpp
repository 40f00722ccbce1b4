#include "i18n/localization.h"

namespace qv {

// Catalogues are not loaded yet: every identifier stands for itself (the base language's text).
QString Localization::i18n(const QString &key)
{
    return key;
}

} // namespace qv
