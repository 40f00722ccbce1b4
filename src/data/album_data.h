// AlbumData: one album of the share plaza. Every key is required; the publisher's nickname
// travels as "nikename". "img" is the text of a JSON array of picture links, held as it comes.
#pragma once

#include "framework/record.h"

#include <optional>

namespace qv {

class AlbumData
{
public:
    qint64 id = 0;
    QString title;
    QString description;
    QString img;
    qint64 length = 0;
    qint64 fileSize = 0;
    qint64 createTime = 0;
    qint64 cfId = 0;
    qint64 recommendNum = 0;
    qint64 downloadNum = 0;
    QString nikename;
    QString avatar;

    static constexpr std::string_view typeName = "AlbumData";
    static constexpr auto fields()
    {
        using R = AlbumData;
        using namespace rec;
        return std::tuple{field<&R::id>("id", Required),
                          field<&R::title>("title", Required),
                          field<&R::description>("description", Required),
                          field<&R::img>("img", Required),
                          field<&R::length>("length", Required),
                          field<&R::fileSize>("fileSize", Required),
                          field<&R::createTime>("createTime", Required),
                          field<&R::cfId>("cfId", Required),
                          field<&R::recommendNum>("recommendNum", Required),
                          field<&R::downloadNum>("downloadNum", Required),
                          field<&R::nikename>("nikename", Required),
                          field<&R::avatar>("avatar", Required)};
    }
    QV_RECORD(AlbumData)

    template <class Change> AlbumData copyWith(Change &&change) const
    {
        AlbumData c = *this;
        std::forward<Change>(change)(c);
        return c;
    }

    // The first picture link of "img"; none for an empty array or a text that is no array of texts.
    std::optional<QString> cover() const;
};

} // namespace qv
