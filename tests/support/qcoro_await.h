// The older name of the task-awaiting helper, kept for the tests that still use it.
#pragma once

#include "await_task.h"

namespace qv::test {

template <class T>
T await(QCoro::Task<T> &&task)
{
    return awaitTask(std::move(task));
}

} // namespace qv::test
