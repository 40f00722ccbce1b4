// The selection of a keyed list: a set of keys, not of rows, so it survives re-ordering, pages
// and refreshes of its model; a row that leaves the model leaves the selection. Delegates paint
// a row as selected when isSelected(its key); tool bars watch changed() and count().
//
//   KeyedSelection<qint64> picked(&files);
//   picked.toggle(files.keyAt(index.row()));
//   connect(&picked, &KeyedSelectionBase::changed, bar, [&] { bar->setCount(picked.count()); });
//   for (qint64 id : picked.selectedKeys()) ...         // in the model's order
//
// A selection lives no longer than its model (make it a child of the model or of the same owner).
#pragma once

#include "framework/keyed_list_model.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace qv {

class KeyedSelectionBase : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual int count() const = 0;
    bool isEmpty() const { return count() == 0; }

Q_SIGNALS:
    // After every operation or model change that changed which keys are selected.
    void changed();
};

template <class Key> class KeyedSelection : public KeyedSelectionBase
{
public:
    explicit KeyedSelection(KeyedRowsModel<Key> *model, QObject *parent = nullptr)
        : KeyedSelectionBase(parent), m_model(model)
    {
        // Keys of rows about to go are collected, and dropped once the model is whole again.
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &, int first, int last) {
                    for (int row = first; row <= last; ++row)
                        if (m_keys.contains(m_model->keyAt(row)))
                            m_leaving.push_back(m_model->keyAt(row));
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
            if (m_leaving.isEmpty())
                return;
            for (const Key &k : std::as_const(m_leaving))
                m_keys.remove(k);
            m_leaving.clear();
            Q_EMIT changed();
        });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { prune(); });
    }

    int count() const override { return int(m_keys.size()); }
    bool isSelected(const Key &key) const { return m_keys.contains(key); }

    // Only keys the model holds can be selected.
    void select(const Key &key, bool on = true)
    {
        if (on ? (m_keys.contains(key) || !m_model->containsKey(key)) : !m_keys.remove(key))
            return;
        if (on)
            m_keys.insert(key);
        Q_EMIT changed();
    }
    void toggle(const Key &key) { select(key, !isSelected(key)); }
    void selectAll()
    {
        const int n = m_model->rowCount();
        if (count() == n)
            return;
        m_keys.reserve(n);
        for (int row = 0; row < n; ++row)
            m_keys.insert(m_model->keyAt(row));
        Q_EMIT changed();
    }
    void clear()
    {
        if (m_keys.isEmpty())
            return;
        m_keys.clear();
        Q_EMIT changed();
    }

    // The selected rows, ascending.
    QList<int> selectedRows() const
    {
        QList<int> rows;
        rows.reserve(m_keys.size());
        for (const Key &k : m_keys)
            rows.push_back(m_model->rowOfKey(k));
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The selected keys in the model's order.
    QList<Key> selectedKeys() const
    {
        QList<Key> keys;
        const QList<int> rows = selectedRows();
        keys.reserve(rows.size());
        for (const int row : rows)
            keys.push_back(m_model->keyAt(row));
        return keys;
    }

private:
    void prune()
    {
        const auto before = m_keys.size();
        m_keys.removeIf([this](const Key &k) { return !m_model->containsKey(k); });
        if (m_keys.size() != before)
            Q_EMIT changed();
    }

    KeyedRowsModel<Key> *m_model;
    QSet<Key> m_keys;
    QList<Key> m_leaving;
};

} // namespace qv
