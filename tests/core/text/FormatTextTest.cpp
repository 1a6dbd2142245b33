/*
 * These tests check the text formatting helpers against fixed expected strings. SizeToText scales
 * a byte count into kB, MB, GB or TB with two decimals. CompleteFormatSettings fills separators
 * and month names that the locale leaves empty. FormatNumber2 rounds a number to two places and
 * groups its thousands. DateTimeToText prints the day, short month, year and time using the
 * separators and month names from the settings.
 */
#include "text/FormatText.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace ozlo;

// Each count with the English marks and with a comma as decimal separator.
TEST(SizeToText, WorkedValues)
{
    TFormatSettings comma;
    comma.DecimalSeparator = ",";
    comma.ThousandSeparator = ".";
    const struct {
        int64_t count;
        const char* point;
        const char* comma;
    } cases[] = {
        {0, "0.00 kB", "0,00 kB"},
        {5, "0.00 kB", "0,00 kB"},
        {6, "0.01 kB", "0,01 kB"},
        {128, "0.13 kB", "0,13 kB"},
        {1023, "1.00 kB", "1,00 kB"},
        {1536, "1.50 kB", "1,50 kB"},
        {(1 << 20) - 1, "1,024.00 kB", "1.024,00 kB"},
        {1048576, "1.00 MB", "1,00 MB"},
        {9 * (1 << 17), "1.13 MB", "1,13 MB"},
        {1073741823, "1,024.00 MB", "1.024,00 MB"},
        {1073741824, "1.00 GB", "1,00 GB"},
        {(int64_t{1} << 40) - 1, "1,024.00 GB", "1.024,00 GB"},
        {int64_t{1} << 40, "1.00 TB", "1,00 TB"},
        {INT64_MAX, "8,388,608.00 TB", "8.388.608,00 TB"},
        {-1024, "-1.00 kB", "-1,00 kB"},
        {-3, "0.00 kB", "0,00 kB"},
    };
    // Counts are divided by 1024 per unit step. For example, 1536 gives 1.50 kB, 5 gives 0.0049 kB
    // shown as 0.00, and 6 gives 0.0059 shown as 0.01. A count stays in kB below 1 MB, so 1048575
    // rounds to 1,024.00 kB. A small negative count prints without a sign, while -1024 keeps it.
    for (const auto& c : cases) {
        EXPECT_EQ(SizeToText(c.count, TFormatSettings{}), c.point) << c.count;
        EXPECT_EQ(SizeToText(c.count, comma), c.comma) << c.count;
    }
}

TEST(CompleteFormatSettings, FillsWhatTheLocaleLeavesOut)
{
    const auto texts = [](const char* decimal, const char* thousands, const char* time) {
        TLocaleTexts t;
        t.DecimalSeparator = decimal;
        t.ThousandSeparator = thousands;
        t.TimeSeparator = time;
        return t;
    };
    const struct {
        const char* label;
        TLocaleTexts locale;
        const char* decimal;
        const char* thousands;
        const char* time;
    } cases[] = {
        {"nothing given", texts("", "", ""), ".", ",", ":"},
        {"all given", texts(",", "\xC2\xA0", "."), ",", "\xC2\xA0", "."},
        {"no grouping, point", texts(".", "", ":"), ".", ",", ":"},
        {"no grouping, comma", texts(",", "", ":"), ",", ".", ":"},
        {"grouping with the decimal comma", texts(",", ",", ":"), ",", ".", ":"},
        {"grouping with the decimal point", texts(".", ".", ":"), ".", ",", ":"},
    };
    // Empty separators become ".", "," and ":". An empty thousands separator, or one equal to the
    // decimal separator, becomes "." after a decimal comma and "," otherwise.
    for (const auto& c : cases) {
        const TFormatSettings fs = CompleteFormatSettings(c.locale);
        EXPECT_EQ(fs.DecimalSeparator, c.decimal) << c.label;
        EXPECT_EQ(fs.ThousandSeparator, c.thousands) << c.label;
        EXPECT_EQ(fs.TimeSeparator, c.time) << c.label;
    }
    TLocaleTexts months;
    months.ShortMonthNames[10] = "marrask.";
    const TFormatSettings fs = CompleteFormatSettings(months);
    EXPECT_EQ(fs.ShortMonthNames[10], "marrask.");
    EXPECT_EQ(fs.ShortMonthNames[0], "Jan");  // a name the locale leaves empty stays English
}

TEST(FormatNumber2, RoundsTheExactBinaryValue)
{
    TFormatSettings fs;
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.00"},
        {0.125, "0.13"},    // an exact half: away from zero
        {1.125, "1.13"},
        {-0.125, "-0.13"},
        {2.675, "2.67"},    // just below 2.675 in binary
        {0.115, "0.12"},    // just above 0.115 in binary
        {36.0, "36.00"},
        {999.995, "1,000.00"},
        {1234567.891, "1,234,567.89"},
        {-1234.5, "-1,234.50"},
        {1e15, "1,000,000,000,000,000.00"},
    };
    // Rounding uses the exact binary value. 2.675 is stored just below the half, so it goes down.
    // 0.125 is an exact half, so it goes away from zero. 999.995 carries into a fourth integer
    // digit and gains a group separator.
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber2(c.value, fs), c.text) << c.value;
    TFormatSettings other;
    other.DecimalSeparator = ",";
    other.ThousandSeparator = " ";
    EXPECT_EQ(FormatNumber2(1234567.891, other), "1 234 567,89");
}

TEST(DateTimeToText, ShowsTheStoredSecond)
{
    TFormatSettings fs;
    EXPECT_EQ(DateTimeToText(UnixToDateTime(1320674709), fs), "07 Nov 2011 14:05:09");
    EXPECT_EQ(DateTimeToText(25569.0, fs), "01 Jan 1970 00:00:00");
    // These are plus and minus 2^31 seconds, just past the range of a signed 32-bit count.
    EXPECT_EQ(DateTimeToText(UnixToDateTime(2147483648.0), fs), "19 Jan 2038 03:14:08");
    EXPECT_EQ(DateTimeToText(UnixToDateTime(-2147483648.0), fs), "13 Dec 1901 20:45:52");
    EXPECT_EQ(DateTimeToText(UnixToDateTime(951782400), fs), "29 Feb 2000 00:00:00");

    // Every second of a day, as the listing computes it from stored seconds.
    const int64_t day = 1320624000;  // 2011-11-07 00:00:00
    for (int64_t s = 0; s < 86400; ++s) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "07 Nov 2011 %02d:%02d:%02d", static_cast<int>(s / 3600),
                      static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
        const std::string text = DateTimeToText(UnixToDateTime(static_cast<double>(day + s)), fs);
        // The loop stops at the first wrong second, so a systematic error reports once instead of
        // thousands of times.
        if (text != expected) {
            ADD_FAILURE() << text << " for " << expected;
            break;
        }
    }

    TFormatSettings german;
    // Index 10 is November, since index 0 holds "Jan". The time separator replaces each colon.
    german.ShortMonthNames[10] = "Nov.";
    german.TimeSeparator = ".";
    EXPECT_EQ(DateTimeToText(UnixToDateTime(1320674709), german), "07 Nov. 2011 14.05.09");
}
