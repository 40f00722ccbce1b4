// Folders remembered for the session: the user's main cloud-download and upload folders (filled
// when the root folders load) and the folder whose page is shown now.
#pragma once

#include "data/cloud_file_wrappers.h"

#include <QStringList>

#include <memory>

namespace qv {

class DataConfig
{
public:
    static DataConfig &instance();

    // Handles: the folder pages register and compare theirs by address.
    FolderHandle mainCloudDownloadFolder;
    FolderHandle mainUploadFolder;
    FolderHandle currentFolder;

    // Forgets the two main folders (log-out); the shown folder stays.
    void reset();

    // The request of the two main folders takes a ticket as it goes out, and its reply fills them
    // only while the ticket is current: a reply still on its way at a log-out (reset) belongs to
    // the account that left.
    quint64 takeTicket() { return ++m_ticketsTaken; }
    bool isCurrent(quint64 ticket) const { return ticket > m_ticketsSettled; }

private:
    quint64 m_ticketsTaken = 0;
    quint64 m_ticketsSettled = 0; // tickets up to this one were taken before the last reset
};

// The share codes this process put on the clipboard; the clipboard watcher skips them.
QStringList &shareCodeList();

} // namespace qv
