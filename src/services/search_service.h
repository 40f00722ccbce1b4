// SearchService: the title search over the user's files.
#pragma once

#include "data/cloud_file_entity.h"
#include "services/base_service.h"

namespace qv {

class SearchService : public BaseService
{
public:
    using BaseService::BaseService;

    QCoro::Task<BaseRespPage<CloudFileData>> searchCloudFileTitle(Json body) const;
};

} // namespace qv
