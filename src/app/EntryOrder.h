// The order and the filter of the listing's rows: sorted by a column or in
// the archive's order, and only the names that hold a text. Free of any
// toolkit, so that every window can share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ozlo::app {

// What the order reads of the entries, by their number in the archive
// (counting from 0).
class TEntryKeys {
public:
    virtual ~TEntryKeys() = default;
    virtual int EntryCount() const = 0;
    virtual std::string_view EntryName(int entry) const = 0;
    virtual int64_t EntrySize(int entry) const = 0;
    virtual double EntryTime(int entry) const = 0;
};

enum class TSortKey { Archive, Name, Size, Date };

// The listing's first three columns are the name, the size and the date:
// the key a click on a column's title sorts by (Archive for any other
// column), and the column a key sorts (-1 for Archive).
TSortKey SortKeyOfColumn(int Column);
int ColumnOfSortKey(TSortKey Key);

class TEntryOrder {
public:
    // Back to every entry in the archive's order.
    void Reset();
    // Whether the rows differ from the archive's order of every entry.
    bool Active() const { return key_ != TSortKey::Archive || !filter_.empty(); }

    // The column's title was clicked: sorted by it ascending, then
    // descending, then back to the archive's order.
    void Click(TSortKey key, const TEntryKeys& keys);
    void SortBy(TSortKey key, bool descending, const TEntryKeys& keys);
    TSortKey Key() const { return key_; }
    bool Descending() const { return descending_; }

    // Shows only the entries whose name holds Text, ignoring the case of
    // letters A to Z; empty shows every entry. A text that extends the last
    // one looks only at what it showed; one erased back to a text typed
    // before starts from what that one showed.
    void SetFilter(const std::string& Text, const TEntryKeys& keys);
    const std::string& Filter() const { return filter_; }

    // The rows shown and the entry each one shows.
    int RowCount(const TEntryKeys& keys) const;
    int EntryAt(int row) const
    {
        if (!filter_.empty())
            return shown_[static_cast<size_t>(row)];
        return sorted_ ? sorted_[static_cast<size_t>(row)] : row;
    }
    // Bytes held for the order and the filter.
    size_t MemoryUsed() const;

private:
    struct TFree {
        void operator()(void* p) const { std::free(p); }
    };
    using TEntries = std::unique_ptr<int32_t[], TFree>;

    // Every entry in the sort order, into sorted_.
    void Sort(const TEntryKeys& keys);
    // The entry at a place of the sort order (the archive's when unsorted).
    int32_t SortedAt(size_t i) const { return sorted_ ? sorted_[i] : static_cast<int32_t>(i); }
    void ReverseKeepingTies(const TEntryKeys& keys);
    // The rows for filter_ after the order changed.
    void ApplyFilter(const TEntryKeys& keys);
    // The rows for filter_: every entry looked at afresh.
    void FilterAll(const TEntryKeys& keys);
    // The entries of shown_ that hold filter_.
    void Narrow(const TEntryKeys& keys);
    // The entries marked in Bits, in the sort order; those that hold
    // filter_ too when Test is set.
    void FilterMarked(const std::vector<uint64_t>& Bits, bool Test, const TEntryKeys& keys);
    // shown_ as one bit per entry.
    std::vector<uint64_t> ShownBits(const TEntryKeys& keys) const;

    TSortKey key_ = TSortKey::Archive;
    bool descending_ = false;
    std::string filter_;
    TEntries sorted_;  // every entry in the sort order; none: the archive's order
    size_t sortedCount_ = 0;
    std::vector<int32_t> shown_;  // the rows, when filtered
    // The texts typed before the filter (each held in the next, the last
    // in filter_) with the entries each showed, one bit per entry: erasing
    // back to one of them, or typing on from it, starts from its entries.
    struct TFilterStep {
        std::string Filter;
        std::vector<uint64_t> Bits;
    };
    std::vector<TFilterStep> steps_;
};

}  // namespace ozlo::app
