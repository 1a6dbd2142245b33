// Number, size and date texts. The separators and month names are settings
// that each front end fills from the user's locale.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ozlo {

struct TFormatSettings {
    std::string ThousandSeparator = ",";
    std::string DecimalSeparator = ".";
    std::string TimeSeparator = ":";
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
};

// What a locale says about numbers and dates, as it says it: any text may be
// empty where the locale gives none.
struct TLocaleTexts {
    std::string DecimalSeparator;
    std::string ThousandSeparator;
    std::string TimeSeparator;
    std::array<std::string, 12> ShortMonthNames;
};

// The settings for a locale: what it leaves empty stays English ("." and
// ":", English month names). The number pattern always groups thousands, so
// a locale that groups with nothing, or with its decimal mark, gets the other
// common mark.
TFormatSettings CompleteFormatSettings(const TLocaleTexts& locale);

// The number with the pattern "###,###,##0.00": a minus sign when negative,
// at least one integer digit, thousands grouped, exactly two decimals. The
// value is rounded to the nearest hundredth on its exact binary value, an
// exact half away from zero.
std::string FormatNumber2(double value, const TFormatSettings& fs);
// Appends the same text to out (no allocation when out has room).
void AppendNumber2(std::string& out, double value, const TFormatSettings& fs);

// A whole number with its thousands grouped: "282,982,060".
std::string GroupedNumber(int64_t value, const TFormatSettings& fs);

// A byte count as two decimals and " kB", " MB", " GB" or " TB" (powers of 1024).
std::string SizeToText(int64_t count, const TFormatSettings& fs);
void AppendSizeText(std::string& out, int64_t count, const TFormatSettings& fs);

// Date-time values count days from 1899-12-30; the fraction is the time of day.
inline constexpr double UnixDateDelta = 25569.0;
inline double UnixToDateTime(double seconds)
{
    return UnixDateDelta + seconds / 86400.0;
}

struct TDateTimeParts {
    int64_t Year = 1899;
    int Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
// Splits a date-time value after rounding it to whole milliseconds, so a
// stored whole second never shows as the second before.
TDateTimeParts DecodeDateTime(double dateTime);

// "dd MMM yyyy HH:NN:SS": two-digit day, abbreviated month name, four-digit
// year, 24-hour time with the time separator.
std::string DateTimeToText(double dateTime, const TFormatSettings& fs);
void AppendDateTimeText(std::string& out, double dateTime, const TFormatSettings& fs);

}  // namespace ozlo
