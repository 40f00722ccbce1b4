// The transfer engine's device identifier: 12 random hex digits and a fixed suffix, made once
// per machine and kept both in the preferences and in secure storage.
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace qv {

class EncryptUtil
{
public:
    static constexpr const char *kGuidSuffix = "204Q";
    // The stored identifier; the secure store is read only when the preference is empty.
    static QCoro::Task<QString> getGUID();
    // A new identifier, stored in the preference (the write is not waited for).
    static QString _createGuid();
};

} // namespace qv
