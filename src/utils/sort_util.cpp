/*
 * Maps the stored sort index to an order, if one matches.
 */
#include "utils/sort_util.h"

#include "databases/settings.h"

namespace qv {

std::optional<FileSort> SortUtil::storedOrder()
{
    return enumAt<FileSort>(Settings::fileSort());
}

} // namespace qv
