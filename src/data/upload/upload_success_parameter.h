// UploadSuccessParameter: the body that reports a finished upload to the service. Write-only:
// no reader and no value equality, just its JSON form in the order the service expects.
#pragma once

#include "framework/record.h"

namespace qv {

class UploadSuccessParameter
{
public:
    QString sha1;
    QString psha1;
    qint64 uploadId = 0;
    QString cloudFileId;

    static constexpr std::string_view typeName = "UploadSuccessParameter";
    static constexpr auto fields()
    {
        using R = UploadSuccessParameter;
        using namespace rec;
        return std::tuple{field<&R::sha1>("sha1"), field<&R::psha1>("psha1"), field<&R::cloudFileId>("cloudFileId"),
                          field<&R::uploadId>("uploadId")};
    }
    Json toJson() const { return rec::write(*this); }
};

} // namespace qv
