// Names of the supported languages and their codes, in menu order.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace qv {

class StringMap
{
public:
    static const QList<QPair<QString, QString>> &i18nMap() // name -> code
    {
        static const QList<QPair<QString, QString>> m{{QStringLiteral("Chinese Simplified"), QStringLiteral("zh")},
                                                      {QStringLiteral("English"), QStringLiteral("en")}};
        return m;
    }
    static const QList<QPair<QString, QString>> &i18nMapVK() // code -> name
    {
        static const QList<QPair<QString, QString>> m{{QStringLiteral("zh"), QStringLiteral("Chinese Simplified")},
                                                      {QStringLiteral("en"), QStringLiteral("English")}};
        return m;
    }
};

} // namespace qv
