/*
 * Checks that SizeToText renders byte counts, with default format settings, as the expected text,
 * and shows the failing count when one does not match.
 */
#include "FormatText.h"

#include <gtest/gtest.h>

using namespace ozlo;

TEST(SizeToText, WorkedValues)
{
    // The unit is picked before rounding: 1023 bytes is 0.999 kB and shows as 1.00 kB, and (1 <<
    // 20) - 1 stays in kB as 1,024.00.
    const struct {
        int64_t count;
        const char* text;
    } cases[] = {
        {0, "0.00 kB"},
        {5, "0.00 kB"},
        {6, "0.01 kB"},
        {128, "0.13 kB"},
        {1023, "1.00 kB"},
        {1536, "1.50 kB"},
        {(1 << 20) - 1, "1,024.00 kB"},
        {1048576, "1.00 MB"},
        {9 * (1 << 17), "1.13 MB"},
        {1073741823, "1,024.00 MB"},
        {1073741824, "1.00 GB"},
        {(int64_t{1} << 40) - 1, "1,024.00 GB"},
        {int64_t{1} << 40, "1.00 TB"},
        {INT64_MAX, "8,388,608.00 TB"},
        {-1024, "-1.00 kB"},
        {-3, "0.00 kB"},
    };
    TFormatSettings fs;
    for (const auto& c : cases)
        EXPECT_EQ(SizeToText(c.count, fs), c.text) << c.count;
}
