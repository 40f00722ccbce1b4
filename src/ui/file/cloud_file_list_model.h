// The rows of a file list in the order they are shown: a sorted, keyed model over shared rows.
// A page goes in with one insert per place it lands at, a new order is one layout change, and
// nothing is ever reset, so the view keeps its scroll and the selection keeps its files.
//
//   CloudFileListModel model;
//   model.setOrder(CloudFileListModel::orderFor(FileSort(Settings::fileSort())));
//   model.setRows(firstPage);      // the differences only
//   model.mergeRows(nextPage);     // rows of files not listed yet, each at its sorted place
//
// Rows are looked up by file id; a file id occurs once.
#pragma once

#include "data/cloud_file_wrappers.h"
#include "enmus/enums.h"
#include "framework/chunked_rows.h"
#include "framework/keyed_list_model.h"
#include "ui/file/paged_list_state.h"

#include <QHash>
#include <QList>

#include <functional>
#include <vector>

namespace qv {

class CloudFileListModel : public KeyedRowsModel<qint64>
{
    Q_OBJECT
public:
    // A strict order of rows; ties are broken by file id so every row has one place.
    using Less = std::function<bool(const CloudFile &, const CloudFile &)>;

    explicit CloudFileListModel(QObject *parent = nullptr);

    // time: newest first; name: by title (code units); length: largest first, size 0 last.
    static Less orderFor(FileSort order);
    // The order of a reply (lists the service orders, such as the files tab's root).
    static Less replyOrder(const QList<qint64> &ids);

    // The identity of a row; the file id unless set (before any row is shown). Lists of transfer
    // records, where several rows may have no cloud file yet, key them otherwise. The order must
    // then break ties by the same key.
    using KeyOf = std::function<qint64(const CloudFile &)>;
    void setKeyOf(KeyOf keyOf);
    qint64 keyOf(const CloudFile &row) const;

    // Whether a new row object shows the same as the one shown; a row found the same keeps its
    // object and signals nothing. Unset, only the same object is the same (lists whose rows are
    // new objects only when they changed).
    using SameRow = std::function<bool(const CloudFile &, const CloudFile &)>;
    void setSameRow(SameRow same) { m_same = std::move(same); }

    // What a row says to screen readers; unset, its title.
    using RowText = std::function<QString(const CloudFile &)>;
    void setAccessibleText(RowText text) { m_accessibleText = std::move(text); }
    bool hasAccessibleText() const { return bool(m_accessibleText); }

    // Re-orders the rows shown (one layout change).
    void setOrder(Less less);

    // Makes the model show exactly rows: files gone are removed, new ones inserted at their
    // places, others replaced where they changed.
    void setRows(const QList<CloudFileRow> &rows);
    // Inserts the files not listed yet at their places.
    void mergeRows(const QList<CloudFileRow> &rows);
    // Replaces the rows of these files (moved when their place changed); unknown ids: nothing.
    void updateRows(const QList<CloudFileRow> &rows);
    void removeFiles(const QList<CloudFileRow> &rows);
    // A row whose object was changed in place (a folder handle): repaint and re-place it.
    void rowChanged(qint64 fileId);
    // What a holder published: only its change when it is an increment of what is shown.
    void applyChange(const CloudFileRows &rows);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const CloudFileRow &rowAt(int row) const { return m_rows[std::size_t(row)]; }
    QList<CloudFileRow> rows() const { return QList<CloudFileRow>(m_rows.begin(), m_rows.end()); }
    qint64 keyAt(int row) const override { return keyOf(*m_rows[std::size_t(row)]); }
    int rowOfKey(const qint64 &key) const override;

private:
    int placeOf(const CloudFile &row) const;
    void insertSorted(QList<CloudFileRow> rows);
    void replaceAt(int row, CloudFileRow next);

    Less m_less;
    KeyOf m_keyOf;
    SameRow m_same;
    RowText m_accessibleText;
    ChunkedRows<CloudFileRow> m_rows; // a row lands anywhere without moving the rows shown
    QHash<qint64, CloudFileRow> m_byId;
};

// The order of a list that grows at its ends (search results at the back, bin pages at the
// front): each file keeps the place it was given, so a page goes in at its end without the rows
// shown being ordered again.
class EndsOrder
{
public:
    CloudFileListModel::Less less() const;
    // Places rows in their order (a new list).
    template <class Rows> void reset(const Rows &rows)
    {
        m_place->clear();
        m_front = 0;
        m_back = 0;
        m_place->reserve(rows.size());
        for (const CloudFileRow &r : rows)
            if (!m_place->contains(r->getFileId()))
                place(r, m_back++);
    }
    void append(const QList<CloudFileRow> &rows);
    void prepend(const QList<CloudFileRow> &rows);

    // Shows what a holder published: the change alone when it is an increment (merged rows at
    // the end its change names).
    void show(CloudFileListModel &model, const CloudFileRows &rows);

private:
    void place(const CloudFileRow &row, qint64 at);
    std::shared_ptr<QHash<qint64, qint64>> m_place = std::make_shared<QHash<qint64, qint64>>();
    qint64 m_front = 0;
    qint64 m_back = 0;
};

} // namespace qv
