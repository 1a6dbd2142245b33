// How the entries with bytes from damaged compressed data are told: one line
// each, or one line for the many that lie under one failed check.
#include "tar/TarReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ozlo;

namespace {

constexpr int64_t kEntryBytes = 1024;  // a header and one block of data

// Count entries named PREFIX0, PREFIX1, ... one after the other from the
// tar's byte First, each with all its data damaged.
std::vector<TDamagedEntry> Consecutive(const std::string& prefix, int count, int64_t first)
{
    std::vector<TDamagedEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({prefix + std::to_string(i), 1, 512, first + i * kEntryBytes});
    return entries;
}

std::vector<TDamagedEntry> Joined(std::vector<std::vector<TDamagedEntry>> runs)
{
    std::vector<TDamagedEntry> all;
    for (const std::vector<TDamagedEntry>& run : runs)
        all.insert(all.end(), run.begin(), run.end());
    return all;
}

// Each line as a case expects it: "[count] text" for a line of many
// entries, the entry's name alone for a line of one.
std::vector<std::string> Told(const std::vector<TDamageLine>& lines)
{
    std::vector<std::string> told;
    for (const TDamageLine& line : lines)
        told.push_back(line.Entries == 1 ? line.Text.substr(0, line.Text.find(':'))
                                         : "[" + std::to_string(line.Entries) + "] " + line.Text);
    return told;
}

std::vector<std::string> Names(const std::string& prefix, int from, int to)
{
    std::vector<std::string> names;
    for (int i = from; i <= to; ++i)
        names.push_back(prefix + std::to_string(i));
    return names;
}

std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

std::string Many(int count, const std::string& from, const std::string& to)
{
    return "[" + std::to_string(count) + "] the " + std::to_string(count) + " entries from " + from + " to " + to +
           " lie in the bytes whose check failed: none of them can be trusted";
}

TEST(DamageLines, ManyEntriesUnderOneFailedCheckTakeOneLine)
{
    const struct {
        const char* label;
        std::vector<TDamagedEntry> entries;
        std::vector<TUnsureBytes> failedChecks;
        std::vector<std::string> told;
    } cases[] = {
        {"21 under a check", Consecutive("e", 21, 0), {{0, 21 * kEntryBytes}}, {Many(21, "e0", "e20")}},
        {"20 under a check are named", Consecutive("e", 20, 0), {{0, 20 * kEntryBytes}}, Names("e", 0, 19)},
        {"no failed check", Consecutive("e", 30, 0), {}, Names("e", 0, 29)},
        // Only the header's place counts: b0's data, and a0's header at the
        // check's end, lie outside the check.
        {"entries around a check",
         Joined({Consecutive("b", 1, 0), Consecutive("in", 25, 2 * kEntryBytes), Consecutive("a", 1, 27 * kEntryBytes)}),
         {{512, 27 * kEntryBytes}},
         Then({Many(25, "in0", "in24")}, {"b0", "a0"})},
        {"two checks and entries between them",
         Joined({Consecutive("x", 22, 0), Consecutive("mid", 3, 22 * kEntryBytes), Consecutive("y", 23, 25 * kEntryBytes)}),
         {{0, 22 * kEntryBytes}, {25 * kEntryBytes, 48 * kEntryBytes}},
         Then({Many(22, "x0", "x21"), Many(23, "y0", "y22")}, Names("mid", 0, 2))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Told(DamagedEntryLines(c.entries, c.failedChecks, TFormatSettings{})), c.told) << c.label;
}

// The walk may name an entry after the ones behind it: the first and last
// are those whose headers come first and last in the tar.
TEST(DamageLines, TheRangeGoesByPlaceInTheTar)
{
    std::vector<TDamagedEntry> entries = Consecutive("e", 24, 0);
    std::swap(entries.front(), entries[12]);
    std::reverse(entries.begin() + 13, entries.end());
    EXPECT_EQ(Told(DamagedEntryLines(entries, {{0, 24 * kEntryBytes}}, TFormatSettings{})),
              (std::vector<std::string>{Many(24, "e0", "e23")}));
}

TEST(DamageLines, CountIsGroupedAsTheSettingsSayAndOneByOneLinesAreWhole)
{
    TFormatSettings german;
    german.ThousandSeparator = ".";
    const std::vector<TDamagedEntry> entries = Joined({Consecutive("f", 1606, 0), Consecutive("g", 1, 1606 * kEntryBytes)});
    const std::vector<TDamageLine> lines = DamagedEntryLines(entries, {{0, 1606 * kEntryBytes}}, german);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (TDamageLine{"the 1.606 entries from f0 to f1605 lie in the bytes whose check failed: "
                                     "none of them can be trusted",
                                     1606}));
    EXPECT_EQ(lines[1], (TDamageLine{"g0: bytes 1 to 512 come from damaged compressed data", 1}));
}

}  // namespace
