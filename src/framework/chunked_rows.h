// Rows kept in blocks of a few hundred, in order: an insert or a removal anywhere moves the rows of
// one block, not of the whole list, so a page that lands in the middle of 100,000 sorted rows costs
// what it costs at either end. Row i is found through the first row numbers of the blocks (a binary
// search over a few hundred numbers).
//
//   ChunkedRows<CloudFileRow> rows;
//   const std::size_t at = rows.lowerBound(row, less);   // the first row not less than row
//   rows.insert(at, &row, &row + 1);
//   rows.erase(at, at + 1);
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace qv {

template <class T> class ChunkedRows
{
public:
    // A block holds up to twice this many rows before it is split.
    static constexpr std::size_t kBlock = 512;

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T *;
        using reference = const T &;
        const_iterator() = default;
        const_iterator(const ChunkedRows *rows, std::size_t block, std::size_t offset)
            : m_rows(rows), m_block(block), m_offset(offset)
        {
        }
        reference operator*() const { return m_rows->m_blocks[m_block][m_offset]; }
        pointer operator->() const { return &**this; }
        const_iterator &operator++()
        {
            if (++m_offset == m_rows->m_blocks[m_block].size()) {
                ++m_block;
                m_offset = 0;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            auto c = *this;
            ++*this;
            return c;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b)
        {
            return a.m_block == b.m_block && a.m_offset == b.m_offset;
        }

    private:
        const ChunkedRows *m_rows = nullptr;
        std::size_t m_block = 0;
        std::size_t m_offset = 0;
    };

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const_iterator begin() const { return {this, 0, 0}; }
    const_iterator end() const { return {this, m_blocks.size(), 0}; }

    const T &operator[](std::size_t i) const
    {
        const std::size_t b = blockOf(i);
        return m_blocks[b][i - m_starts[b]];
    }
    T &operator[](std::size_t i)
    {
        const std::size_t b = blockOf(i);
        return m_blocks[b][i - m_starts[b]];
    }

    // The number of the first row that is not less than value (size() when every row is), for
    // rows sorted by less(row, value).
    template <class V, class Less> std::size_t lowerBound(const V &value, Less less) const
    {
        // The first block whose last row is not less than value holds the place.
        const auto block = std::partition_point(m_blocks.begin(), m_blocks.end(),
                                                [&](const std::vector<T> &b) { return less(b.back(), value); });
        if (block == m_blocks.end())
            return m_size;
        const std::size_t b = std::size_t(block - m_blocks.begin());
        const auto in = std::lower_bound(block->begin(), block->end(), value, less);
        return m_starts[b] + std::size_t(in - block->begin());
    }

    // Inserts the rows [first, last) before row at (at == size() appends).
    template <class It> void insert(std::size_t at, It first, It last)
    {
        if (first == last)
            return;
        if (m_blocks.empty()) {
            m_blocks.emplace_back(first, last);
            m_starts.push_back(0);
            settle(0);
            return;
        }
        std::size_t b = at == m_size ? m_blocks.size() - 1 : blockOf(at);
        std::vector<T> &block = m_blocks[b];
        block.insert(block.begin() + std::ptrdiff_t(at - m_starts[b]), first, last);
        settle(b);
    }

    // Removes the rows [first, last).
    void erase(std::size_t first, std::size_t last)
    {
        if (first >= last)
            return;
        std::size_t b = blockOf(first);
        const std::size_t touched = b;
        std::size_t count = last - first;
        std::size_t offset = first - m_starts[b];
        while (count > 0) {
            std::vector<T> &block = m_blocks[b];
            const std::size_t n = std::min(count, block.size() - offset);
            block.erase(block.begin() + std::ptrdiff_t(offset), block.begin() + std::ptrdiff_t(offset + n));
            count -= n;
            if (block.empty())
                m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(b));
            else
                ++b;
            offset = 0;
        }
        // A small block left behind joins its neighbour.
        std::size_t from = touched;
        if (touched < m_blocks.size() && m_blocks[touched].size() < kBlock / 4) {
            if (touched + 1 < m_blocks.size() && m_blocks[touched].size() + m_blocks[touched + 1].size() <= 2 * kBlock)
                join(touched);
            else if (touched > 0 && m_blocks[touched - 1].size() + m_blocks[touched].size() <= 2 * kBlock)
                join(from = touched - 1);
        }
        m_starts.resize(m_blocks.size());
        recount(std::min(from, m_blocks.size()));
    }

    void clear()
    {
        m_blocks.clear();
        m_starts.clear();
        m_size = 0;
    }

    // Every row, in order.
    std::vector<T> toVector() const
    {
        std::vector<T> out;
        out.reserve(m_size);
        for (const std::vector<T> &b : m_blocks)
            out.insert(out.end(), b.begin(), b.end());
        return out;
    }
    // Replaces every row with rows, in their order.
    void assign(std::vector<T> rows)
    {
        clear();
        for (std::size_t i = 0; i < rows.size(); i += kBlock) {
            const std::size_t n = std::min(kBlock, rows.size() - i);
            m_blocks.emplace_back(std::make_move_iterator(rows.begin() + std::ptrdiff_t(i)),
                                  std::make_move_iterator(rows.begin() + std::ptrdiff_t(i + n)));
        }
        m_starts.resize(m_blocks.size());
        recount(0);
    }

private:
    std::size_t blockOf(std::size_t i) const
    {
        return std::size_t(std::upper_bound(m_starts.begin(), m_starts.end(), i) - m_starts.begin()) - 1;
    }

    // Splits block b when it grew past two blocks' worth and counts the rows from it on.
    void settle(std::size_t b)
    {
        if (m_blocks[b].size() > 2 * kBlock) {
            std::vector<T> big = std::move(m_blocks[b]);
            std::vector<std::vector<T>> parts;
            for (std::size_t i = 0; i < big.size(); i += kBlock) {
                const std::size_t n = std::min(kBlock, big.size() - i);
                parts.emplace_back(std::make_move_iterator(big.begin() + std::ptrdiff_t(i)),
                                   std::make_move_iterator(big.begin() + std::ptrdiff_t(i + n)));
            }
            m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(b));
            m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(b), std::make_move_iterator(parts.begin()),
                            std::make_move_iterator(parts.end()));
            m_starts.resize(m_blocks.size());
        }
        recount(b);
    }

    void join(std::size_t b)
    {
        std::vector<T> &into = m_blocks[b];
        std::vector<T> &next = m_blocks[b + 1];
        into.insert(into.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
        m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(b + 1));
    }

    // The first row numbers of the blocks from b on, and the size.
    void recount(std::size_t b)
    {
        std::size_t start = b == 0 ? 0 : m_starts[b - 1] + m_blocks[b - 1].size();
        for (std::size_t i = b; i < m_blocks.size(); ++i) {
            m_starts[i] = start;
            start += m_blocks[i].size();
        }
        m_size = start;
    }

    std::vector<std::vector<T>> m_blocks; // never an empty block
    std::vector<std::size_t> m_starts; // the number of the first row of each block
    std::size_t m_size = 0;
};

} // namespace qv
