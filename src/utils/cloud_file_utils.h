// Look-ups over lists of file rows.
#pragma once

#include "data/cloud_file.h"

#include <memory>
#include <type_traits>

namespace qv {

struct CloudFileIndex {
    // Position of the first row whose file id equals that of file, or -1. Rows may be held by
    // value or through (smart) pointers, and may be of any CloudFile type.
    template <class List>
    static qsizetype selectIndex(const List &rows, const CloudFile &file)
    {
        const qint64 id = file.getFileId();
        qsizetype i = 0;
        for (const auto &row : rows) {
            if (deref(row).getFileId() == id)
                return i;
            ++i;
        }
        return -1;
    }

private:
    template <class T>
    static const CloudFile &deref(const T &row)
    {
        if constexpr (std::is_base_of_v<CloudFile, T>)
            return row;
        else
            return *row;
    }
};

} // namespace qv
