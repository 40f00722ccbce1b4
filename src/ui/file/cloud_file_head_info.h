// The header of the operation sheets: the file's picture, its title (shortened when long) in a
// horizontal scroll, its date and, above 1000 bytes, its size.
#pragma once

#include "data/cloud_file_wrappers.h"

#include <QWidget>

namespace qv {

class CloudFileHeadInfo : public QWidget
{
    Q_OBJECT
public:
    explicit CloudFileHeadInfo(CloudFileRow file, QWidget *parent = nullptr);

    // A title of 51 UTF-8 bytes or more: its first 15 characters, "...", its last 15; whole
    // characters (code points) only, so no emoji or CJK character is cut in half.
    static QString shortTitle(const QString &title);
    // The date, and the size when the file has more than 1000 bytes.
    static QString detail(const CloudFile &file);

private:
    CloudFileRow m_file;
};

} // namespace qv
