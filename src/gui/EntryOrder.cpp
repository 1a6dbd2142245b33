/*
 * Keeps the order and filter of the entry table's rows as lists of entry numbers, reading names,
 * sizes and times through TEntryKeys, so it holds no entry data itself. sorted_ holds every entry
 * in the chosen order and is empty for the archive's own order. shown_ holds the entries that pass
 * the name filter, taken from sorted_ or from all entries in archive order. Each change of key,
 * direction or filter ends in ApplyFilter, which must run after sorted_ is up to date. Reset
 * returns to archive order with no filter and frees both lists.
 */
#include "EntryOrder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

namespace ozlo::gui {

namespace {

// Only A to Z are lowered; every other byte maps to itself, so folding never changes a text's
// length and leaves bytes of multibyte characters untouched.
constexpr std::array<unsigned char, 256> FoldTable()
{
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<size_t>(c)] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return t;
}
constexpr std::array<unsigned char, 256> kFold = FoldTable();

std::string Folded(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(kFold[static_cast<unsigned char>(c)]);
    return out;
}

// Whether name holds needle (already folded), letters A to Z folded.
bool HoldsFolded(std::string_view name, std::string_view needle)
{
    // needle must not be empty, because its first byte is read below; ApplyFilter calls this only
    // with a non-empty filter.
    if (needle.size() > name.size())
        return false;
    const auto* n = reinterpret_cast<const unsigned char*>(name.data());
    const auto* k = reinterpret_cast<const unsigned char*>(needle.data());
    // last is the final start position where needle still fits: name "abcd" with needle "cd" gives
    // 2.
    const size_t last = name.size() - needle.size();
    const unsigned char first = k[0];
    for (size_t i = 0; i <= last; ++i) {
        if (kFold[n[i]] != first)
            continue;
        size_t j = 1;
        while (j < needle.size() && kFold[n[i + j]] == k[j])
            ++j;
        if (j == needle.size())
            return true;
    }
    return false;
}

}  // namespace

void TEntryOrder::Reset()
{
    key_ = TSortKey::Archive;
    descending_ = false;
    filter_.clear();
    sorted_.clear();
    sorted_.shrink_to_fit();
    shown_.clear();
    shown_.shrink_to_fit();
}

void TEntryOrder::AllEntries(std::vector<int32_t>& out, const TEntryKeys& keys) const
{
    // Entry numbers 0 to EntryCount() - 1, in archive order.
    out.resize(static_cast<size_t>(keys.EntryCount()));
    std::iota(out.begin(), out.end(), 0);
}

void TEntryOrder::Click(TSortKey key, const TEntryKeys& keys)
{
    // Repeated clicks on one key cycle through ascending, descending and archive order; a
    // different key starts ascending.
    if (key != key_)
        SortBy(key, false, keys);
    else if (!descending_)
        SortBy(key, true, keys);
    else
        SortBy(TSortKey::Archive, false, keys);
}

void TEntryOrder::Sort(const TEntryKeys& keys)
{
    AllEntries(sorted_, keys);
    // Equal keys keep the archive's order, whichever the direction.
    const auto by = [&](auto keyOf) {
        // std::sort is not stable, so ties are broken by entry number, which keeps the archive's
        // order among equal keys.
        std::sort(sorted_.begin(), sorted_.end(), [&](int32_t a, int32_t b) {
            const auto ka = keyOf(a), kb = keyOf(b);
            if (ka != kb)
                return descending_ ? kb < ka : ka < kb;
            return a < b;
        });
    };
    switch (key_) {
    case TSortKey::Archive: break;
    case TSortKey::Name: by([&](int32_t e) { return keys.EntryName(e); }); break;
    case TSortKey::Size: by([&](int32_t e) { return keys.EntrySize(e); }); break;
    case TSortKey::Date: by([&](int32_t e) { return keys.EntryTime(e); }); break;
    }
    if (key_ == TSortKey::Archive && descending_)
        std::reverse(sorted_.begin(), sorted_.end());
}

void TEntryOrder::SortBy(TSortKey key, bool descending, const TEntryKeys& keys)
{
    // A change of direction alone on the same key reuses the sorted list instead of sorting again,
    // which needs an existing list to reuse.
    const bool reverseOnly = key == key_ && key != TSortKey::Archive && descending != descending_ && !sorted_.empty();
    key_ = key;
    // The archive's order has no descending form.
    descending_ = key != TSortKey::Archive && descending;
    if (key_ == TSortKey::Archive) {
        sorted_.clear();
        sorted_.shrink_to_fit();
    } else if (reverseOnly) {
        // The same key the other way: equal keys keep the archive's order.
        std::reverse(sorted_.begin(), sorted_.end());
        const auto keyEqual = [&](int32_t a, int32_t b) {
            switch (key_) {
            case TSortKey::Name: return keys.EntryName(a) == keys.EntryName(b);
            case TSortKey::Size: return keys.EntrySize(a) == keys.EntrySize(b);
            default: return keys.EntryTime(a) == keys.EntryTime(b);
            }
        };
        // Reversing the whole list also reversed each run of equal keys, so each run is turned
        // back. For entries 0, 1, 2 with sizes 5, 5, 9: ascending is [0,1,2], reversed is [2,1,0],
        // and restoring the runs gives [2,0,1].
        for (auto it = sorted_.begin(); it != sorted_.end();) {
            auto end = it + 1;
            while (end != sorted_.end() && keyEqual(*it, *end))
                ++end;
            std::reverse(it, end);
            it = end;
        }
    } else {
        Sort(keys);
    }
    // all is filled only when the archive's order needs the list of every entry.
    std::vector<int32_t> all;
    if (sorted_.empty())
        AllEntries(all, keys);
    ApplyFilter(sorted_.empty() ? all : sorted_, keys);
}

void TEntryOrder::SetFilter(const std::string& Text, const TEntryKeys& keys)
{
    // The filter is stored folded, so names need folding only byte by byte during the comparison.
    const std::string folded = Folded(Text);
    // A longer text only narrows what a text it holds showed.
    const bool narrows = !filter_.empty() && folded.find(filter_) != std::string::npos;
    filter_ = folded;
    if (narrows) {
        // shown_ is moved out because ApplyFilter clears and refills it. The refill keeps only
        // what passed the shorter text, so typing "tar" after "ta" tests only the entries that
        // matched "ta".
        const std::vector<int32_t> from = std::move(shown_);
        ApplyFilter(from, keys);
        return;
    }
    std::vector<int32_t> all;
    if (sorted_.empty())
        AllEntries(all, keys);
    ApplyFilter(sorted_.empty() ? all : sorted_, keys);
}

void TEntryOrder::ApplyFilter(const std::vector<int32_t>& from, const TEntryKeys& keys)
{
    shown_.clear();
    // While Active() is false, RowCount counts every entry and shown_ is freed.
    if (!Active()) {
        shown_.shrink_to_fit();
        return;
    }
    if (filter_.empty()) {
        // An empty filter shows every entry of from, in its order.
        shown_ = from;
        return;
    }
    for (const int32_t e : from)
        if (HoldsFolded(keys.EntryName(e), filter_))
            shown_.push_back(e);
}

int TEntryOrder::RowCount(const TEntryKeys& keys) const
{
    return Active() ? static_cast<int>(shown_.size()) : keys.EntryCount();
}

}  // namespace ozlo::gui
