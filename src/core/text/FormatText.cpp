/*
 * Builds the texts for numbers, byte sizes and date-times, with all rounding and calendar
 * arithmetic done in integers. CompleteFormatSettings turns raw locale texts into the settings
 * every other function takes. The number and size texts go through HundredthsRoundedAway,
 * AppendGrouped and Append2. The date text goes through DecodeDateTime and then Append2.
 */
#include "text/FormatText.h"

#include <cmath>
#include <cstring>

namespace ozlo {

TFormatSettings CompleteFormatSettings(const TLocaleTexts& locale)
{
    TFormatSettings fs;
    if (!locale.DecimalSeparator.empty())
        fs.DecimalSeparator = locale.DecimalSeparator;
    fs.ThousandSeparator = locale.ThousandSeparator;
    // With decimal "," and no group mark the grouping becomes "."; with decimal "." it becomes
    // ",".
    if (fs.ThousandSeparator.empty() || fs.ThousandSeparator == fs.DecimalSeparator)
        fs.ThousandSeparator = fs.DecimalSeparator == "," ? "." : ",";
    if (!locale.TimeSeparator.empty())
        fs.TimeSeparator = locale.TimeSeparator;
    // Only the months the locale names are replaced; an empty name keeps its English default.
    for (size_t i = 0; i < fs.ShortMonthNames.size(); ++i)
        if (!locale.ShortMonthNames[i].empty())
            fs.ShortMonthNames[i] = locale.ShortMonthNames[i];
    return fs;
}

namespace {

// |value| x 100 rounded to a whole number, an exact half away from zero.
// The product is worked out exactly in integers from the double's mantissa
// and exponent, so 0.125 gives 13 and 1.125 gives 113, never 12 or 112.
uint64_t HundredthsRoundedAway(double magnitude)
{
    if (!(magnitude > 0.0))
        return 0;
    int exp = 0;
    // For 0.125, frexp gives 0.5 with exp -2, so m = 2^52 and shift = 55. The product n = 100 *
    // 2^52 then splits into whole 12 and rest 2^54, which equals half, so the result is 13.
    const double frac = std::frexp(magnitude, &exp);  // magnitude = frac * 2^exp, frac in [0.5, 1)
    // 53-bit integer mantissa m with magnitude = m * 2^(exp - 53).
    const auto m = static_cast<uint64_t>(std::ldexp(frac, 53));
    const int shift = 53 - exp;  // magnitude = m / 2^shift
    const unsigned __int128 n = static_cast<unsigned __int128>(m) * 100u;
    // A magnitude of 2^53 or more is a whole number, so it is only shifted left, saturating at
    // UINT64_MAX rather than wrapping.
    if (shift <= 0) {
        const int up = -shift;
        if (up >= 64)
            return UINT64_MAX;
        const unsigned __int128 v = n << up;
        return v > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(v);
    }
    // Here m < 2^53 makes n < 2^60, so such a value is below half a hundredth and rounds to 0.
    // This also keeps the 128-bit shifts below in range.
    if (shift >= 120)
        return 0;
    const unsigned __int128 whole = n >> shift;
    // rest holds the bits that are shifted out, and half is one half of the unit that is dropped.
    const unsigned __int128 rest = n & ((static_cast<unsigned __int128>(1) << shift) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    const unsigned __int128 rounded = whole + (rest >= half ? 1 : 0);
    return rounded > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(rounded);
}

void AppendGrouped(std::string& out, uint64_t whole, const std::string& sep)
{
    // There is room for the 20 digits of UINT64_MAX. The digits are stored least significant
    // first.
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    for (int i = n - 1; i >= 0; --i) {
        out.push_back(digits[i]);
        // A separator follows a digit when a multiple of three digits is still to come: 1234567
        // gives 1,234,567.
        if (i > 0 && i % 3 == 0)
            out += sep;
    }
}

void Append2(std::string& out, int v)
{
    // Exactly two digits are written, zero-padded, and only the last two of v are kept.
    out.push_back(static_cast<char>('0' + v / 10 % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

void AppendNumber2(std::string& out, double value, const TFormatSettings& fs)
{
    if (std::isnan(value)) {
        out += "NAN";
        return;
    }
    const uint64_t hundredths = HundredthsRoundedAway(std::fabs(value));
    // A value that rounds to zero shows no minus sign.
    if (value < 0 && hundredths != 0)
        out.push_back('-');
    AppendGrouped(out, hundredths / 100, fs.ThousandSeparator);
    out += fs.DecimalSeparator;
    Append2(out, static_cast<int>(hundredths % 100));
}

std::string FormatNumber2(double value, const TFormatSettings& fs)
{
    std::string s;
    AppendNumber2(s, value, fs);
    return s;
}

void AppendSizeText(std::string& out, int64_t count, const TFormatSettings& fs)
{
    constexpr int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;
    // Negative counts and counts below 1 kB fall through to kB: 512 gives 0.50 kB and 1536 gives
    // 1.50 kB.
    if (count >= TB) {
        AppendNumber2(out, static_cast<double>(count) / static_cast<double>(TB), fs);
        out += " TB";
    } else if (count >= GB) {
        AppendNumber2(out, static_cast<double>(count) / static_cast<double>(GB), fs);
        out += " GB";
    } else if (count >= MB) {
        AppendNumber2(out, static_cast<double>(count) / static_cast<double>(MB), fs);
        out += " MB";
    } else {
        AppendNumber2(out, static_cast<double>(count) / static_cast<double>(KB), fs);
        out += " kB";
    }
}

std::string GroupedNumber(int64_t value, const TFormatSettings& fs)
{
    // Negating in unsigned gives INT64_MIN its magnitude 9223372036854775808, which has no int64_t
    // form.
    const std::string digits = std::to_string(value < 0 ? -static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
    std::string out = value < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before a digit when the digits from it to the end number a multiple of
        // three.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += fs.ThousandSeparator;
        out += digits[i];
    }
    return out;
}

std::string SizeToText(int64_t count, const TFormatSettings& fs)
{
    std::string s;
    AppendSizeText(s, count, fs);
    return s;
}

TDateTimeParts DecodeDateTime(double dateTime)
{
    // Keep far-off values (from hostile headers) inside what the arithmetic
    // below handles: about +-2.7 million years.
    constexpr double limit = 1.0e9;
    // NaN and infinities become 0, which is 1899-12-30 00:00:00.
    if (!std::isfinite(dateTime))
        dateTime = 0.0;
    if (dateTime > limit)
        dateTime = limit;
    if (dateTime < -limit)
        dateTime = -limit;
    constexpr int64_t msPerDay = 86400000;
    // Within the limit, 1e9 days is 8.64e16 ms, which fits int64_t.
    const auto ms = static_cast<int64_t>(std::llround(dateTime * static_cast<double>(msPerDay)));
    int64_t days = ms / msPerDay;
    int64_t msOfDay = ms % msPerDay;
    // This makes the division round down: -0.25 gives days 0 and msOfDay -21600000, which becomes
    // 1899-12-29 at 18:00.
    if (msOfDay < 0) {
        msOfDay += msPerDay;
        --days;
    }
    TDateTimeParts p;
    // Days from 1899-12-30 to civil date (proleptic Gregorian calendar).
    int64_t z = days - 25569 + 719468;  // days since 0000-03-01
    // An era is 400 years, or 146097 days. Subtracting 146096 makes the division round down for
    // negative z.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    p.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March (0 to 11), so January and February belong to the next civil
    // year.
    p.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    p.Year = yoe + era * 400 + (p.Month <= 2 ? 1 : 0);
    p.Hour = static_cast<int>(msOfDay / 3600000);
    p.Minute = static_cast<int>(msOfDay / 60000 % 60);
    p.Second = static_cast<int>(msOfDay / 1000 % 60);
    p.Millisecond = static_cast<int>(msOfDay % 1000);
    return p;
}

void AppendDateTimeText(std::string& out, double dateTime, const TFormatSettings& fs)
{
    const TDateTimeParts p = DecodeDateTime(dateTime);
    Append2(out, p.Day);
    out.push_back(' ');
    out += fs.ShortMonthNames[static_cast<size_t>(p.Month - 1)];
    out.push_back(' ');
    int64_t year = p.Year;
    if (year < 0) {
        out.push_back('-');
        year = -year;
    }
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + year % 10);
        year /= 10;
    } while (year != 0);
    // The year is padded to four digits, so year 5 shows as "0005". A negative year gets its minus
    // sign before the padding.
    while (n < 4)
        digits[n++] = '0';
    while (n > 0)
        out.push_back(digits[--n]);
    out.push_back(' ');
    Append2(out, p.Hour);
    out += fs.TimeSeparator;
    Append2(out, p.Minute);
    out += fs.TimeSeparator;
    Append2(out, p.Second);
}

std::string DateTimeToText(double dateTime, const TFormatSettings& fs)
{
    std::string s;
    AppendDateTimeText(s, dateTime, fs);
    return s;
}

}  // namespace ozlo
