#include "EntryOrder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace ozlo::app {

TSortKey SortKeyOfColumn(int Column)
{
    switch (Column) {
    case 0: return TSortKey::Name;
    case 1: return TSortKey::Size;
    case 2: return TSortKey::Date;
    default: return TSortKey::Archive;
    }
}

int ColumnOfSortKey(TSortKey Key)
{
    switch (Key) {
    case TSortKey::Name: return 0;
    case TSortKey::Size: return 1;
    case TSortKey::Date: return 2;
    case TSortKey::Archive: break;
    }
    return -1;
}

namespace {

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

// Whether the folded needle matches name at i (its first byte already did).
bool RestMatches(const unsigned char* n, const unsigned char* k, size_t length)
{
    for (size_t j = 1; j < length; ++j)
        if (kFold[n[j]] != k[j])
            return false;
    return true;
}

// Whether name holds needle (already folded), letters A to Z folded. The
// first byte is looked for with memchr, in both cases for a letter.
bool HoldsFolded(std::string_view name, std::string_view needle)
{
    if (needle.size() > name.size())
        return false;
    const auto* n = reinterpret_cast<const unsigned char*>(name.data());
    const auto* k = reinterpret_cast<const unsigned char*>(needle.data());
    const size_t span = name.size() - needle.size() + 1;  // where a match may start
    const unsigned char lower = k[0];
    const unsigned char upper = lower >= 'a' && lower <= 'z' ? static_cast<unsigned char>(lower - 'a' + 'A') : lower;
    for (size_t at = 0; at < span;) {
        const void* l = std::memchr(n + at, lower, span - at);
        const void* u = upper != lower ? std::memchr(n + at, upper, span - at) : nullptr;
        const auto* hit = static_cast<const unsigned char*>(l == nullptr ? u : u == nullptr ? l : std::min(l, u));
        if (hit == nullptr)
            return false;
        if (RestMatches(hit, k, needle.size()))
            return true;
        at = static_cast<size_t>(hit - n) + 1;
    }
    return false;
}

// ---- sorting by 32-bit keys -------------------------------------------------
// Each entry is sorted as one 64-bit word: a key that keeps the order in the
// high half, the entry's number in the low half, so equal keys keep the
// archive's order. Sizes and dates get keys that never put a larger value
// first; the runs their keys cannot tell apart are sorted again by the full
// value. Names are keyed by four bytes at a time after what a run has in
// common.

uint64_t Word(uint32_t key, uint64_t word)
{
    return (uint64_t{key} << 32) | (word & 0xFFFFFFFFu);
}

uint32_t KeyOf(uint64_t word)
{
    return static_cast<uint32_t>(word >> 32);
}

int32_t EntryOf(uint64_t word)
{
    return static_cast<int32_t>(word & 0xFFFFFFFFu);
}

// Exact below 2^31; above, the top 25 bits of the size after its highest
// one, in a block for each length (at most 63 bits: 32 blocks).
uint32_t SizeKey(int64_t size)
{
    if (size < (int64_t{1} << 31))
        return size < 0 ? 0 : static_cast<uint32_t>(size);
    int shift = 6;
    while ((size >> shift) >= (int64_t{1} << 26))
        ++shift;
    const auto top = static_cast<uint32_t>(size >> shift) - (1u << 25);  // 0 .. 2^25 - 1
    return 0x80000000u + (static_cast<uint32_t>(shift - 6) << 25) + top;
}

// Whole seconds from 1970 as a signed 32-bit number (1901 to 2038), those
// before and after at the ends.
uint32_t DateKey(double days)
{
    const double seconds = std::floor((days - 25569.0) * 86400.0) + 2147483648.0;
    if (!(seconds > 0))
        return 0;
    if (seconds >= 4294967295.0)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(seconds);
}

// Four bytes of a name from at, big end first; past its end, zero.
uint32_t NameKey(std::string_view name, size_t at)
{
    uint32_t key = 0;
    for (size_t i = 0; i < 4; ++i)
        key = (key << 8) | (at + i < name.size() ? static_cast<unsigned char>(name[at + i]) : 0u);
    return key;
}

class TNameSorter {
public:
    explicit TNameSorter(const TEntryKeys& keys) : keys_(keys) {}

    // Sorts words[begin, end), whose names agree on their first `common` bytes.
    void Sort(uint64_t* begin, uint64_t* end, size_t common)
    {
        if (end - begin < 2)
            return;
        if (end - begin <= 16) {
            std::sort(begin, end, [&](uint64_t a, uint64_t b) {
                const int c = keys_.EntryName(EntryOf(a)).compare(keys_.EntryName(EntryOf(b)));
                return c != 0 ? c < 0 : EntryOf(a) < EntryOf(b);
            });
            return;
        }
        common = CommonPrefix(begin, end, common);
        size_t longest = 0;
        for (uint64_t* w = begin; w != end; ++w) {
            const std::string_view name = keys_.EntryName(EntryOf(*w));
            longest = std::max(longest, name.size());
            *w = Word(NameKey(name, common), *w);
        }
        std::sort(begin, end);
        if (common + 4 >= longest)
            return;  // every name ends within the key: the keys said it all
        for (uint64_t* run = begin; run != end;) {
            uint64_t* next = run + 1;
            while (next != end && KeyOf(*next) == KeyOf(*run))
                ++next;
            if ((KeyOf(*run) & 0xFFu) != 0)  // names that end inside the key are equal
                Sort(run, next, common + 4);
            run = next;
        }
    }

private:
    // How many first bytes every name of the run has in common (at least `from`).
    size_t CommonPrefix(const uint64_t* begin, const uint64_t* end, size_t from) const
    {
        const std::string_view first = keys_.EntryName(EntryOf(*begin));
        size_t common = first.size();
        for (const uint64_t* w = begin + 1; w != end && common > from; ++w) {
            const std::string_view name = keys_.EntryName(EntryOf(*w));
            size_t i = from;
            const size_t limit = std::min(common, name.size());
            while (i < limit && name[i] == first[i])
                ++i;
            common = i;
        }
        return std::max(common, from);
    }

    const TEntryKeys& keys_;
};

// Sorts the runs of equal keys again by the full value.
template <typename Value>
void SortTies(uint64_t* begin, uint64_t* end, Value value)
{
    for (uint64_t* run = begin; run != end;) {
        uint64_t* next = run + 1;
        while (next != end && KeyOf(*next) == KeyOf(*run))
            ++next;
        // Equal values all along (a common case: every size 0) are already
        // in the archive's order.
        bool allEqual = true;
        for (uint64_t* w = run + 1; w != next && allEqual; ++w)
            allEqual = value(EntryOf(*w)) == value(EntryOf(*run));
        if (!allEqual)
            std::sort(run, next, [&](uint64_t a, uint64_t b) {
                const auto va = value(EntryOf(a)), vb = value(EntryOf(b));
                return va != vb ? va < vb : EntryOf(a) < EntryOf(b);
            });
        run = next;
    }
}

}  // namespace

void TEntryOrder::Reset()
{
    key_ = TSortKey::Archive;
    descending_ = false;
    filter_.clear();
    steps_.clear();
    sorted_.reset();
    sortedCount_ = 0;
    shown_.clear();
    shown_.shrink_to_fit();
}

void TEntryOrder::Click(TSortKey key, const TEntryKeys& keys)
{
    if (key != key_)
        SortBy(key, false, keys);
    else if (!descending_)
        SortBy(key, true, keys);
    else
        SortBy(TSortKey::Archive, false, keys);
}

void TEntryOrder::Sort(const TEntryKeys& keys)
{
    sorted_.reset();
    const size_t n = static_cast<size_t>(keys.EntryCount());
    sortedCount_ = n;
    // The words are sorted in place, then packed into the entries' numbers
    // in the same memory, which is then cut to size: no second copy.
    auto* words = static_cast<uint64_t*>(std::malloc(std::max<size_t>(n, 1) * sizeof(uint64_t)));
    if (words == nullptr)
        throw std::bad_alloc();
    for (size_t i = 0; i < n; ++i)
        words[i] = i;
    const auto entry = [](size_t i) { return static_cast<int>(i); };
    switch (key_) {
    case TSortKey::Archive: break;
    case TSortKey::Name: TNameSorter(keys).Sort(words, words + n, 0); break;
    case TSortKey::Size:
        for (size_t i = 0; i < n; ++i)
            words[i] = Word(SizeKey(keys.EntrySize(entry(i))), i);
        std::sort(words, words + n);
        SortTies(words, words + n, [&](int32_t e) { return keys.EntrySize(e); });
        break;
    case TSortKey::Date:
        for (size_t i = 0; i < n; ++i)
            words[i] = Word(DateKey(keys.EntryTime(entry(i))), i);
        std::sort(words, words + n);
        SortTies(words, words + n, [&](int32_t e) { return keys.EntryTime(e); });
        break;
    }
    auto* entries = reinterpret_cast<int32_t*>(words);
    for (size_t i = 0; i < n; ++i)
        entries[i] = EntryOf(words[i]);  // byte 4i lies at or before word i, which is read first
    void* cut = std::realloc(words, std::max<size_t>(n, 1) * sizeof(int32_t));
    sorted_.reset(static_cast<int32_t*>(cut != nullptr ? cut : words));
    if (descending_)
        ReverseKeepingTies(keys);
}

// The other direction, equal keys still in the archive's order.
void TEntryOrder::ReverseKeepingTies(const TEntryKeys& keys)
{
    int32_t* first = sorted_.get();
    int32_t* last = first + sortedCount_;
    std::reverse(first, last);
    const auto equal = [&](int32_t a, int32_t b) {
        switch (key_) {
        case TSortKey::Name: return keys.EntryName(a) == keys.EntryName(b);
        case TSortKey::Size: return keys.EntrySize(a) == keys.EntrySize(b);
        default: return keys.EntryTime(a) == keys.EntryTime(b);
        }
    };
    for (int32_t* run = first; run != last;) {
        int32_t* end = run + 1;
        while (end != last && equal(*run, *end))
            ++end;
        std::reverse(run, end);
        run = end;
    }
}

void TEntryOrder::SortBy(TSortKey key, bool descending, const TEntryKeys& keys)
{
    const bool sameKey = key == key_ && key != TSortKey::Archive && sorted_;
    const bool reverse = sameKey && descending != descending_;
    key_ = key;
    descending_ = key != TSortKey::Archive && descending;
    if (key_ == TSortKey::Archive) {
        sorted_.reset();
        sortedCount_ = 0;
    } else if (reverse) {
        ReverseKeepingTies(keys);
    } else if (!sameKey) {
        Sort(keys);
    }
    ApplyFilter(keys);
}

void TEntryOrder::SetFilter(const std::string& Text, const TEntryKeys& keys)
{
    const std::string folded = Folded(Text);
    if (folded == filter_)
        return;
    const auto holds = [&](const std::string& shorter) { return folded.find(shorter) != std::string::npos; };
    if (folded.empty()) {
        filter_.clear();
        steps_.clear();
        ApplyFilter(keys);
        return;
    }
    if (!filter_.empty() && holds(filter_)) {
        // Typed on: what the text showed so far is kept for erasing back.
        steps_.push_back({filter_, ShownBits(keys)});
        filter_ = folded;
        Narrow(keys);
        return;
    }
    // Erased back, or changed: the latest text typed before that this one
    // still holds is where the rows come from.
    while (!steps_.empty() && !holds(steps_.back().Filter))
        steps_.pop_back();
    filter_ = folded;
    if (steps_.empty()) {
        FilterAll(keys);
        return;
    }
    const std::vector<uint64_t> bits = std::move(steps_.back().Bits);
    const bool same = steps_.back().Filter == folded;
    if (same)
        steps_.pop_back();  // it is the text shown now
    else
        steps_.back().Bits = bits;
    FilterMarked(bits, !same, keys);
}

void TEntryOrder::ApplyFilter(const TEntryKeys& keys)
{
    if (filter_.empty()) {
        shown_.clear();
        shown_.shrink_to_fit();
        return;
    }
    // The order changed: the same entries, in the new order.
    FilterMarked(ShownBits(keys), false, keys);
}

void TEntryOrder::Narrow(const TEntryKeys& keys)
{
    size_t kept = 0;
    for (const int32_t e : shown_)
        if (HoldsFolded(keys.EntryName(e), filter_))
            shown_[kept++] = e;
    shown_.resize(kept);
}

void TEntryOrder::FilterAll(const TEntryKeys& keys)
{
    shown_.clear();
    const size_t n = sorted_ ? sortedCount_ : static_cast<size_t>(keys.EntryCount());
    // Room for every entry at once: growing step by step would hold the old
    // and the new buffer together.
    shown_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const int32_t e = SortedAt(i);
        if (HoldsFolded(keys.EntryName(e), filter_))
            shown_.push_back(e);
    }
    if (shown_.size() < shown_.capacity() / 4)
        shown_.shrink_to_fit();
}

void TEntryOrder::FilterMarked(const std::vector<uint64_t>& Bits, bool Test, const TEntryKeys& keys)
{
    size_t marked = 0;
    for (const uint64_t word : Bits)
        marked += static_cast<size_t>(std::popcount(word));
    shown_.clear();
    shown_.reserve(marked);
    const size_t n = sorted_ ? sortedCount_ : static_cast<size_t>(keys.EntryCount());
    for (size_t i = 0; i < n; ++i) {
        const auto e = static_cast<uint32_t>(SortedAt(i));
        if (((Bits[e / 64] >> (e % 64)) & 1u) != 0 && (!Test || HoldsFolded(keys.EntryName(static_cast<int>(e)), filter_)))
            shown_.push_back(static_cast<int32_t>(e));
    }
    if (shown_.size() < shown_.capacity() / 4)
        shown_.shrink_to_fit();
}

std::vector<uint64_t> TEntryOrder::ShownBits(const TEntryKeys& keys) const
{
    std::vector<uint64_t> bits((static_cast<size_t>(keys.EntryCount()) + 63) / 64);
    for (const int32_t e : shown_)
        bits[static_cast<size_t>(e) / 64] |= uint64_t{1} << (static_cast<size_t>(e) % 64);
    return bits;
}

int TEntryOrder::RowCount(const TEntryKeys& keys) const
{
    if (!filter_.empty())
        return static_cast<int>(shown_.size());
    return sorted_ ? static_cast<int>(sortedCount_) : keys.EntryCount();
}

size_t TEntryOrder::MemoryUsed() const
{
    return (sorted_ ? sortedCount_ * sizeof(int32_t) : 0) + shown_.capacity() * sizeof(int32_t);
}

}  // namespace ozlo::app
