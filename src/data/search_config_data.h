// SearchConfigData: the search page's recommendations: web entries and hot search terms.
#pragma once

#include "framework/record.h"

namespace qv {

// One web entry. Its four keys are all Required, so a reply has to name each of them even when the
// text is empty.
class HttpData : public BaseEntity
{
public:
    QString url;
    QString title;
    QString img;
    QString message;

    static constexpr std::string_view typeName = "HttpData";
    static constexpr auto fields()
    {
        using R = HttpData;
        using namespace rec;
        return std::tuple{field<&R::url>("url", Required), field<&R::title>("title", Required),
                          field<&R::img>("img", Required), field<&R::message>("message", Required)};
    }
    QV_RECORD(HttpData)
};

// A record of its own rather than a plain text, since each list element is an object with a
// "title" key.
class HotSearchTitleData : public BaseEntity
{
public:
    QString title;

    static constexpr std::string_view typeName = "HotSearchTitleData";
    static constexpr auto fields()
    {
        return std::tuple{rec::field<&HotSearchTitleData::title>("title", rec::Required)};
    }
    QV_RECORD(HotSearchTitleData)
};

// Nests the two records above, which have to be declared first. Both lists are Required, so a page
// without recommendations needs two empty lists, not missing keys.
class SearchConfigData : public BaseEntity
{
public:
    QList<HttpData> httpData;
    QList<HotSearchTitleData> hotSearchTitle;

    static constexpr std::string_view typeName = "SearchConfigData";
    static constexpr auto fields()
    {
        using R = SearchConfigData;
        using namespace rec;
        return std::tuple{field<&R::httpData>("httpData", Required),
                          field<&R::hotSearchTitle>("hotSearchTitle", Required)};
    }
    QV_RECORD(SearchConfigData)
};

} // namespace qv
