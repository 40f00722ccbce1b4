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
// Condition 9: deletes upload records or child tasks by identifier.
void deleteTaskRecords(Ctx &ctx, const std::vector<std::string> &ids, bool deleteFiles);

} // namespace qv::dev
