/*
 * Posts a title search and reads the reply as a page of cloud files.
 */
#include "services/search_service.h"

namespace qv {

QCoro::Task<BaseRespPage<CloudFileData>> SearchService::searchCloudFileTitle(Json body) const
{
    return post<BaseRespPage<CloudFileData>>(QStringLiteral("cloudFile/searchCloudFile/searchTitle"), std::move(body));
}

} // namespace qv
