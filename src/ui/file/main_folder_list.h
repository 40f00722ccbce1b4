// The root list of the file-browsing tab, kept for the life of the process.
#pragma once

#include "data/cloud_file_entity.h"
#include "framework/state.h"

#include <QList>

#include <memory>

namespace qv {

class FolderFileListStateNotifierProvider : public StateNotifier<QList<CloudFileData>>
{
public:
    explicit FolderFileListStateNotifierProvider(Ref &) : StateNotifier({}) {}
    // Empties the list at once (log-out).
    void clear() { setState({}); }
};

inline const StateNotifierProvider<FolderFileListStateNotifierProvider> mianFolderCloudFileProvider{
    QStringLiteral("mianFolderCloudFileProvider"),
    [](Ref &ref) { return std::make_shared<FolderFileListStateNotifierProvider>(ref); }};

} // namespace qv
