/*
 * Holds the session's folder handles and share codes in function-local statics, made at first use.
 */
#include "utils/data_config.h"

namespace qv {

DataConfig &DataConfig::instance()
{
    static DataConfig config;
    return config;
}

void DataConfig::reset()
{
    mainCloudDownloadFolder.reset();
    mainUploadFolder.reset();
    // With three tickets taken, tickets 1 to 3 stop being current and the next one, 4, is.
    m_ticketsSettled = m_ticketsTaken;
}

QStringList &shareCodeList()
{
    static QStringList codes;
    return codes;
}

} // namespace qv
