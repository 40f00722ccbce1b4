// The multi-selection of a file list, shared by the list and its selection header: the mode,
// the select-all flag and the selected files in the order they were picked. It holds files, not
// positions: a re-sort or a new page never moves it onto other files, and files that leave the
// list leave it.
#pragma once

#include "framework/keyed_selection.h"
#include "ui/file/cloud_file_list_model.h"

#include <QList>
#include <QObject>

namespace qv {

class CloudFileSelection : public QObject
{
    Q_OBJECT
public:
    explicit CloudFileSelection(CloudFileListModel *model, QObject *parent = nullptr);

    bool mode() const { return m_mode; }
    // Off empties the selection (and select-all).
    void setMode(bool on);
    bool selectAll() const { return m_all; }
    // On: every row shown now; off: none. Toggling single rows leaves the flag alone.
    void setSelectAll(bool on);

    // A long press: the mode on, and the row toggled.
    void longTap(int row);
    // Toggles a row; rows out of range do nothing.
    void toggle(int row);
    // The selection becomes the files of these rows, in this order; nothing changes when any
    // row is out of range.
    void setSelectedIndexes(const QList<int> &rows);

    // The rows of the selected files now, in selection order.
    QList<int> selectedIndexes() const;
    QList<CloudFileRow> selectedRows() const;
    QList<qint64> selectedIds() const { return m_order; }
    bool isSelected(qint64 fileId) const { return m_keys.isSelected(fileId); }
    int count() const { return int(m_order.size()); }

Q_SIGNALS:
    void changed();
    void modeChanged(bool on);

private:
    CloudFileListModel *m_model;
    KeyedSelection<qint64> m_keys;
    QList<qint64> m_order;
    bool m_mode = false;
    bool m_all = false;
};

} // namespace qv
