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
};

// The share codes this process put on the clipboard; the clipboard watcher skips them.
QStringList &shareCodeList();

} // namespace qv
