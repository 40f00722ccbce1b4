/*
 * Keeps a multi-selection in two forms: m_keys answers whether a file is selected, and m_order
 * remembers the sequence of picking. Both work on file ids, which become rows through the model
 * only when asked for. The methods edit the two together and then emit changed; when files drop
 * out of m_keys by themselves, the constructor's handler trims m_order to match.
 */
#include "ui/file/cloud_file_selection.h"

namespace qv {

CloudFileSelection::CloudFileSelection(CloudFileListModel *model, QObject *parent)
    : QObject(parent), m_model(model), m_keys(model, this)
{
    // Files that left the list leave the order too.
    connect(&m_keys, &KeyedSelectionBase::changed, this, [this] {
        // The methods below take ids out of m_order before m_keys, so this handler then finds
        // nothing to drop and listeners are not told twice.
        const auto before = m_order.size();
        m_order.removeIf([this](qint64 id) { return !m_keys.isSelected(id); });
        if (m_order.size() != before)
            Q_EMIT changed();
    });
}

void CloudFileSelection::setMode(bool on)
{
    if (on == m_mode)
        return;
    m_mode = on;
    if (!on) {
        m_all = false;
        m_order.clear();
        m_keys.clear();
    }
    Q_EMIT modeChanged(on);
    Q_EMIT changed();
}

void CloudFileSelection::setSelectAll(bool on)
{
    m_all = on;
    m_order.clear();
    m_keys.clear();
    if (on) {
        // Filled only after m_keys is cleared, since the handler on m_keys drops ids that are not
        // selected there.
        for (int row = 0; row < m_model->rowCount(); ++row)
            m_order.push_back(m_model->keyAt(row));
        m_keys.selectAll();
    }
    Q_EMIT changed();
}

void CloudFileSelection::longTap(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    setMode(true);
    toggle(row);
}

void CloudFileSelection::toggle(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const qint64 id = m_model->keyAt(row);
    if (m_keys.isSelected(id)) {
        m_order.removeOne(id);
        m_keys.select(id, false);
    } else {
        m_order.push_back(id);
        m_keys.select(id, true);
    }
    Q_EMIT changed();
}

void CloudFileSelection::setSelectedIndexes(const QList<int> &rows)
{
    const int n = m_model->rowCount();
    // All checks come before the clearing, so a refused call leaves the selection as it was. A
    // list longer than the model is refused too.
    if (rows.size() > n)
        return;
    for (const int row : rows)
        if (row < 0 || row >= n)
            return;
    m_order.clear();
    m_keys.clear();
    for (const int row : rows) {
        const qint64 id = m_model->keyAt(row);
        // Repeats are skipped: rows 2, 0, 2 select the files of rows 2 and 0, in that order.
        if (!m_keys.isSelected(id)) {
            m_order.push_back(id);
            m_keys.select(id, true);
        }
    }
    Q_EMIT changed();
}

QList<int> CloudFileSelection::selectedIndexes() const
{
    QList<int> rows;
    rows.reserve(m_order.size());
    for (const qint64 id : m_order)
        rows.push_back(m_model->rowOfKey(id));
    return rows;
}

QList<CloudFileRow> CloudFileSelection::selectedRows() const
{
    QList<CloudFileRow> rows;
    rows.reserve(m_order.size());
    for (const qint64 id : m_order) {
        // An id without a row is left out, so the result can be shorter than count().
        const int row = m_model->rowOfKey(id);
        if (row >= 0)
            rows.push_back(m_model->rowAt(row));
    }
    return rows;
}

} // namespace qv
