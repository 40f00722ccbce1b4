// Orders of file lists. Every sort works on a key column taken out of the rows once, then moves
// the rows into place, so a row's getters run once per sort and not once per comparison.
//
//   SortUtil::sort(rows);                          // by the stored order (Settings::fileSort)
//   SortUtil::sortBy(rows, FileSort::length);
//   auto shown = SortUtil::downloadFileSort(records);
//
// Rows may be held by value or through (smart) pointers, and may be of any CloudFile type.
#pragma once

#include "data/cloud_file.h"
#include "enmus/enums.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace qv {

class SortUtil
{
public:
    // By title, comparing UTF-16 code units: upper case before lower case, Chinese after Latin.
    static bool titleLess(const QString &a, const QString &b)
    {
        return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
    }

    // By the order stored as Settings::fileSort; an index without an order leaves rows as they are.
    template <class T> static void sort(QList<T> &rows)
    {
        if (const auto order = storedOrder())
            sortBy(rows, *order);
    }

    // time: newest first. name: by title. length: largest first; rows of size 0 (folders) after
    // every other row; equal sizes by title.
    template <class T> static void sortBy(QList<T> &rows, FileSort order)
    {
        switch (order) {
        case FileSort::time:
            // Newest first; equal times keep their order.
            byIntKey(
                rows, [](const CloudFile &f) { return ~flipSign(f.getCreateTime()); }, false);
            break;
        case FileSort::name:
            sortName(rows);
            break;
        case FileSort::length:
            // Largest first; size 0 (folders) after every other size; equal sizes by title.
            byIntKey(
                rows,
                [](const CloudFile &f) {
                    const qint64 size = f.getFileLength();
                    return size == 0 ? ~quint64(0) : ~flipSign(size);
                },
                true);
            break;
        }
    }

    template <class T> static void sortName(QList<T> &rows) { byTitle(rows); }
    // A missing list is ignored.
    template <class T> static void sortName(QList<T> *rows)
    {
        if (rows)
            sortName(*rows);
    }

    // The local download list as shown: finished records in their given order, then running
    // downloads, queued ones, and all others (paused, failed, ...), each of those by title.
    template <class T> static QList<T> downloadFileSort(const QList<T> &records)
    {
        QList<T> groups[4];
        for (const T &r : records) {
            switch (row(r).getOperation()) {
            case FileOperation::normal:
                groups[0].append(r);
                break;
            case FileOperation::download:
                groups[1].append(r);
                break;
            case FileOperation::queue:
                groups[2].append(r);
                break;
            default:
                groups[3].append(r);
                break;
            }
        }
        QList<T> out;
        out.reserve(records.size());
        for (int g = 0; g < 4; ++g) {
            if (g > 0)
                sortName(groups[g]);
            for (T &r : groups[g])
                out.append(std::move(r));
        }
        return out;
    }

private:
    static std::optional<FileSort> storedOrder();

    template <class T> static const CloudFile &row(const T &r)
    {
        if constexpr (std::is_base_of_v<CloudFile, T>)
            return r;
        else
            return *r;
    }

    // Signed order as unsigned order.
    static quint64 flipSign(qint64 v) { return quint64(v) ^ (quint64(1) << 63); }

    // Ascending by an unsigned key: a stable byte-wise radix sort (passes over bytes that every
    // key shares are skipped), then, when titleTies is set, each run of equal keys by title.
    template <class T, class KeyFn> static void byIntKey(QList<T> &rows, KeyFn key, bool titleTies)
    {
        struct Entry {
            quint64 key;
            qsizetype index;
        };
        const qsizetype n = rows.size();
        if (n < 2)
            return;
        // Two halves of one block, left uninitialised: every entry is written before it is read.
        std::unique_ptr<Entry[]> block(new Entry[std::size_t(2 * n)]);
        Entry *a = block.get();
        Entry *b = a + n;
        for (qsizetype i = 0; i < n; ++i)
            a[i] = {key(row(rows.at(i))), i};
        for (int shift = 0; shift < 64; shift += 8) {
            std::size_t count[257] = {};
            for (qsizetype i = 0; i < n; ++i)
                ++count[((a[i].key >> shift) & 0xff) + 1];
            if (count[((a[0].key >> shift) & 0xff) + 1] == std::size_t(n))
                continue; // every key has this byte: the pass would change nothing
            for (int i = 0; i < 256; ++i)
                count[i + 1] += count[i];
            for (qsizetype i = 0; i < n; ++i)
                b[count[(a[i].key >> shift) & 0xff]++] = a[i];
            std::swap(a, b);
        }
        if (titleTies) {
            std::vector<std::pair<QString, qsizetype>> run;
            for (qsizetype i = 0; i < n;) {
                qsizetype j = i + 1;
                while (j < n && a[j].key == a[i].key)
                    ++j;
                if (j - i > 1) {
                    run.clear();
                    for (qsizetype k = i; k < j; ++k)
                        run.emplace_back(row(rows.at(a[k].index)).getFileTitle(), a[k].index);
                    std::sort(run.begin(), run.end(),
                              [](const auto &x, const auto &y) { return titleLess(x.first, y.first); });
                    for (qsizetype k = i; k < j; ++k)
                        a[k].index = run[std::size_t(k - i)].second;
                }
                i = j;
            }
        }
        permute(rows, [a](qsizetype i) -> qsizetype & { return a[i].index; });
    }

    // Puts the row at from(i) at i for every i, in place, by following each cycle of the
    // permutation once; the indices from() refers to are used up.
    template <class T, class From> static void permute(QList<T> &rows, From from)
    {
        T *data = rows.data(); // detaches once, so the moves below really move
        const qsizetype n = rows.size();
        for (qsizetype i = 0; i < n; ++i) {
            if (from(i) == i)
                continue;
            T held = std::move(data[i]);
            qsizetype j = i;
            for (;;) {
                const qsizetype k = from(j);
                from(j) = j;
                if (k == i) {
                    data[j] = std::move(held);
                    break;
                }
                data[j] = std::move(data[k]);
                j = k;
            }
        }
    }

    // By title: the titles are taken once and kept alive in a column of their own, and the sort
    // moves plain views of them, so it neither copies nor reference-counts a string.
    template <class T> static void byTitle(QList<T> &rows)
    {
        struct Entry {
            const QChar *chars;
            qsizetype size;
            qsizetype index;
        };
        const qsizetype n = rows.size();
        if (n < 2)
            return;
        std::vector<QString> titles;
        titles.reserve(std::size_t(n));
        std::unique_ptr<Entry[]> entries(new Entry[std::size_t(n)]);
        for (qsizetype i = 0; i < n; ++i) {
            const QString &t = titles.emplace_back(row(rows.at(i)).getFileTitle());
            entries[i] = {t.constData(), t.size(), i};
        }
        std::sort(entries.get(), entries.get() + n, [](const Entry &a, const Entry &b) {
            return QStringView(a.chars, a.size).compare(QStringView(b.chars, b.size), Qt::CaseSensitive) < 0;
        });
        permute(rows, [e = entries.get()](qsizetype i) -> qsizetype & { return e[i].index; });
    }
};

} // namespace qv
