// The server task list: upload records and cloud download tasks (one table, one id space, so an
// identifier names one record whichever kind it is). A cloud download task of several files is a
// folder task with one child task per file; a family disk has one "family" folder task whose
// children are the tasks that lead into the family disk.
#pragma once

#include "dev_state.h"

#include <cstdint>
#include <string>

namespace qv::dev {

// The family's task folder (created with the family disk).
std::int64_t createFamilyTaskFolder(QSqlDatabase &db, std::int64_t familyId, std::int64_t owner,
                                    const std::string &name);
// Number of unfinished cloud download tasks that lead into the family disk.
std::int64_t unfinishedFamilyTasks(QSqlDatabase &db, std::int64_t familyId);
// A page of the family disk's cloud download tasks.
Json familyTaskPage(Ctx &ctx, std::int64_t familyId, const Paging &paging);
// The signed-in user's task list (search type 8): the family task folder first, then the user's
// own uploads and cloud download tasks, newest first.
Json taskListPage(Ctx &ctx, const Paging &paging);
// A cloud download task in whatever state a test or a demo wants (a folder task whose children
// stand in different states, say): status, progress and finishing are taken as given, and
// nothing moves a failed or finished task on. Returns its identifier.
struct CloudTaskSeed {
    std::int64_t owner = 0;
    std::int64_t familyId = 0;
    std::int64_t parentTask = 0; // the folder task it belongs to, or 0
    std::string title;
    std::int64_t length = 0;
    bool isFolder = false;
    std::int64_t childLength = 0;
    double progress = 0;
    int status = 0; // 0 waiting, 1 downloading, 2 saved, 3 failed
    std::int64_t fileId = -1; // the file a finished task made
    // Where its files go once finished (0: the owner's cloud-download folder), and the link and
    // item of the link's contents it was made from.
    std::int64_t folderId = 0;
    std::string parentPath;
    std::string link;
    std::string hash;
    std::int64_t itemIndex = 0;
};
std::int64_t seedCloudTask(QSqlDatabase &db, const CloudTaskSeed &seed);
// Condition 9: deletes upload records or child tasks by identifier.
void deleteTaskRecords(Ctx &ctx, const std::vector<std::string> &ids, bool deleteFiles);

} // namespace qv::dev
