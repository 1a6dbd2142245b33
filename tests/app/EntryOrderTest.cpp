// The order and the filter of the listing's rows, on their own.
#include "EntryOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ozlo::test {
namespace {

// One row of fake data: the name, size and time that FakeKeys hands to TEntryOrder for one index.
struct FakeEntry {
    std::string name;
    int64_t size;
    double time;
};

// Serves each key by entry index straight from the vector, so an index is the entry's place in the
// archive.
class FakeKeys : public app::TEntryKeys {
public:
    explicit FakeKeys(std::vector<FakeEntry> e) : entries(std::move(e)) {}
    int EntryCount() const override { return static_cast<int>(entries.size()); }
    std::string_view EntryName(int e) const override { return entries[static_cast<size_t>(e)].name; }
    int64_t EntrySize(int e) const override { return entries[static_cast<size_t>(e)].size; }
    double EntryTime(int e) const override { return entries[static_cast<size_t>(e)].time; }
    std::vector<FakeEntry> entries;
};

// Walks rows 0 to RowCount and collects EntryAt for each, giving the entry indexes in the order
// they are shown.
std::vector<int> Rows(const app::TEntryOrder& order, const app::TEntryKeys& keys)
{
    std::vector<int> rows;
    for (int r = 0; r < order.RowCount(keys); ++r)
        rows.push_back(order.EntryAt(r));
    return rows;
}

// A first click on a key sorts ascending, a second sorts descending, and a third returns to
// archive order with Active false. By size, 10, 20, 30, 30 gives 1, 3, 0, 2; descending gives 0,
// 2, 3, 1, and the two 30s keep archive order both ways. A click on a new key starts ascending
// again: times 1, 2, 3, 4 give 1, 2, 0, 3.
TEST(EntryOrder, ClicksCycleAscendingDescendingArchiveOrder)
{
    const FakeKeys keys({{"b.h", 30, 3}, {"A.cpp", 10, 1}, {"c.h", 30, 2}, {"a.txt", 20, 4}});
    app::TEntryOrder order;
    EXPECT_EQ(Rows(order, keys), (std::vector<int>{0, 1, 2, 3}));
    order.Click(app::TSortKey::Size, keys);
    EXPECT_EQ(Rows(order, keys), (std::vector<int>{1, 3, 0, 2}));  // equal sizes keep the archive's order
    order.Click(app::TSortKey::Size, keys);
    EXPECT_EQ(Rows(order, keys), (std::vector<int>{0, 2, 3, 1}));  // and the other way too
    order.Click(app::TSortKey::Size, keys);
    EXPECT_FALSE(order.Active());
    EXPECT_EQ(Rows(order, keys), (std::vector<int>{0, 1, 2, 3}));
    order.Click(app::TSortKey::Name, keys);
    EXPECT_EQ(Rows(order, keys), (std::vector<int>{1, 3, 0, 2}));
    order.Click(app::TSortKey::Date, keys);
    EXPECT_EQ(Rows(order, keys), (std::vector<int>{1, 2, 0, 3}));
}

// Sizes beyond 32 bits, names that share long beginnings, equal names:
// the same order as a plain sort by the full value.
TEST(EntryOrder, SortsAsAFullComparisonDoes)
{
    std::vector<FakeEntry> entries;
    // The sizes straddle 2^31 and reach 2^40 and 2^62, with one negative value, so a comparison on
    // fewer than 64 bits would put some of them out of order.
    const int64_t sizes[] = {0, 1, (int64_t{1} << 31) - 1, int64_t{1} << 31, (int64_t{1} << 31) + 1,
                             int64_t{1} << 40, (int64_t{1} << 40) + 1, int64_t{1} << 62, -5};
    const std::string longPrefix = "a/very/long/common/beginning/of/names/";
    // 300 names share a long beginning and differ only near the end. Because i % 37, the "x" and
    // the "/tail" repeat, many names are equal. The times differ in steps of 0.00001.
    for (int i = 0; i < 300; ++i) {
        const std::string name = longPrefix + (i % 3 == 0 ? "x" : "") + std::to_string(i % 37) +
                                 (i % 5 == 0 ? "/tail" : "");
        entries.push_back({name, sizes[i % 9], 40000.0 + (i % 11) * 0.00001});
    }
    const FakeKeys keys(entries);
    // The expected order is a stable sort of the archive indexes by the given value, so equal keys
    // stay in archive order.
    const auto expected = [&](auto value) {
        std::vector<int> order(entries.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return value(a) < value(b); });
        return order;
    };
    app::TEntryOrder order;
    order.SortBy(app::TSortKey::Name, false, keys);
    EXPECT_EQ(Rows(order, keys), expected([&](int e) { return entries[static_cast<size_t>(e)].name; }));
    order.SortBy(app::TSortKey::Size, false, keys);
    EXPECT_EQ(Rows(order, keys), expected([&](int e) { return entries[static_cast<size_t>(e)].size; }));
    order.SortBy(app::TSortKey::Date, false, keys);
    EXPECT_EQ(Rows(order, keys), expected([&](int e) { return entries[static_cast<size_t>(e)].time; }));
    order.SortBy(app::TSortKey::Size, true, keys);
    // Descending by size is checked against a stable ascending sort on the negated size, so ties
    // keep archive order in descending too.
    EXPECT_EQ(Rows(order, keys), expected([&](int e) { return -entries[static_cast<size_t>(e)].size; }));
}

// "WIDGET" matches three names whatever their case. Sorting by size then shows them as 3, 1, 0,
// with sizes 0, 1, 3. Narrowing and widening keep that order: "e" matches all four and gives 3, 1,
// 2, 0 by sizes 0, 1, 2, 3. An empty text shows every entry.
TEST(EntryOrder, FilterIgnoresCaseAndKeepsTheSortOrder)
{
    const FakeKeys keys({{"src/Widget.H", 3, 0}, {"src/widget.cpp", 1, 0}, {"doc/readme", 2, 0}, {"wIdGeT", 0, 0}});
    app::TEntryOrder order;
    order.SetFilter("WIDGET", keys);
    EXPECT_EQ(Rows(order, keys), (std::vector<int>{0, 1, 3}));
    order.SortBy(app::TSortKey::Size, false, keys);
    EXPECT_EQ(Rows(order, keys), (std::vector<int>{3, 1, 0}));
    order.SetFilter("widget.", keys);  // narrows what was shown
    EXPECT_EQ(Rows(order, keys), (std::vector<int>{1, 0}));
    order.SetFilter("e", keys);  // widens again
    EXPECT_EQ(Rows(order, keys), (std::vector<int>{3, 1, 2, 0}));
    order.SetFilter("nothing", keys);
    EXPECT_EQ(order.RowCount(keys), 0);
    order.SetFilter("", keys);
    EXPECT_EQ(order.RowCount(keys), 4);
}

// Typing, erasing and changing the text, with a sort in between: the rows
// are always those a fresh filter of every entry gives.
TEST(EntryOrder, TypingAndErasingGiveWhatAFreshFilterGives)
{
    // 500 names mix "src/File" and "doc/fIle" with numbers from i * 7919 % 1000. The sizes repeat
    // every 13 entries, so a size sort has many ties.
    std::vector<FakeEntry> entries;
    for (int i = 0; i < 500; ++i)
        entries.push_back({(i % 3 ? "src/File" : "doc/fIle") + std::to_string(i * 7919 % 1000), i % 13, 0});
    const FakeKeys keys(entries);
    const char* texts[] = {"f", "fi", "fil", "file1", "file12", "file1", "fi", "", "file", "ile", "x", "il", "c/f"};
    app::TEntryOrder order;
    // After each text, the rows are compared with a fresh order built from the same key, direction
    // and text. Narrowing, widening, erasing and replacing the text must all equal a filter
    // applied from scratch.
    for (size_t step = 0; step < std::size(texts); ++step) {
        // The sort changes at steps 4 and 9 fall between filter changes, so a filter kept from
        // before a sort is tested too.
        if (step == 4)
            order.SortBy(app::TSortKey::Size, true, keys);
        if (step == 9)
            order.SortBy(app::TSortKey::Name, false, keys);
        order.SetFilter(texts[step], keys);
        app::TEntryOrder fresh;
        fresh.SortBy(order.Key(), order.Descending(), keys);
        fresh.SetFilter(texts[step], keys);
        EXPECT_EQ(Rows(order, keys), Rows(fresh, keys)) << "after \"" << texts[step] << "\"";
    }
}

}  // namespace
}  // namespace ozlo::test
