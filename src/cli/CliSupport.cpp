#include "CliSupport.h"

#include "FormatText.h"
#include "Platform.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <iostream>
#include <string>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <langinfo.h>
#include <unistd.h>
#endif

namespace ozlo::cli {

namespace {

void AppendEscaped(std::string& out, unsigned char c, bool backslash)
{
    static const char* const kNamed = "abtnvfr";  // codes 7 to 13
    if (c == '\\' && backslash) {
        out += "\\\\";
    } else if (c >= 7 && c <= 13) {
        out += '\\';
        out += kNamed[c - 7];
    } else if (c < 32 || c == 127) {
        const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                               static_cast<char>('0' + (c & 7))};
        out.append(digits, 4);
    } else {
        out += static_cast<char>(c);
    }
}

std::string Escaped(const std::string& text, bool backslash)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        AppendEscaped(out, static_cast<unsigned char>(c), backslash);
    return out;
}

// The two answers to a question of each kind, the first being Yes / OK, and
// whether --yes / --no give it.
struct TAnswerWords {
    const char* yes;
    const char* no;
    bool optionAnswers;
};

TAnswerWords WordsFor(TQueryKind kind)
{
    switch (kind) {
    case qkCorruptHeader: return {"Yes", "No", true};
    case qkOverwrite: return {"OK", "Cancel", true};
    case qkRetry:
    case qkSizeAdjusted: break;
    }
    return {"OK", "Cancel", false};
}

}  // namespace

std::string EscapeName(const std::string& name)
{
    return Escaped(name, true);
}

std::string EscapeMessage(const std::string& text)
{
    return Escaped(text, PathDelim != '\\');
}

bool TCliPrompts::Decide(TQueryKind kind, const std::string& text)
{
    const TAnswerWords words = WordsFor(kind);
    std::fprintf(stderr, "%s\n", EscapeMessage(text).c_str());
    if (words.optionAnswers && mode_ != TAnswerMode::Ask) {
        std::fprintf(stderr, "%s\n", mode_ == TAnswerMode::Yes ? words.yes : words.no);
        return mode_ == TAnswerMode::Yes;
    }
    if (!isatty(fileno(stdin))) {
        std::fprintf(stderr, "%s (no terminal to ask)\n", words.no);
        return false;
    }
    for (;;) {
        std::fprintf(stderr, "%s or %s? [%c/%c] ", words.yes, words.no, words.yes[0] | 0x20, words.no[0] | 0x20);
        std::fflush(stderr);
        std::string line;
        if (!std::getline(std::cin, line))
            return false;
        if (!line.empty() && (line[0] | 0x20) == (words.yes[0] | 0x20))
            return true;
        if (!line.empty() && (line[0] | 0x20) == (words.no[0] | 0x20))
            return false;
    }
}

bool TCliPrompts::Ask(const TCorruptHeaderQuery& Query)
{
    return Decide(Query.Kind, QueryText(Query));
}

bool TCliPrompts::Ask(const TOverwriteQuery& Query)
{
    return Decide(Query.Kind, QueryText(Query));
}

TErrorAnswer TCliPrompts::Ask(const TRetryQuery& Query)
{
    // Retrying blindly could go on for ever: only a person answers Retry.
    std::fprintf(stderr, "%s\n", EscapeMessage(QueryText(Query)).c_str());
    if (!isatty(fileno(stdin))) {
        std::fputs("Skip (no terminal to ask)\n", stderr);
        return eaSkip;
    }
    for (;;) {
        std::fputs("Cancel, Retry or Skip? [c/r/s] ", stderr);
        std::fflush(stderr);
        std::string line;
        if (!std::getline(std::cin, line))
            return eaCancel;
        switch (line.empty() ? 0 : line[0] | 0x20) {
        case 'c': return eaCancel;
        case 'r': return eaRetry;
        case 's': return eaSkip;
        default: break;
        }
    }
}

void TCliPrompts::Tell(const TSizeAdjustedNotice& Notice)
{
    std::fprintf(stderr, "%s\n", EscapeMessage(QueryText(Notice, FormatSettings())).c_str());
}

void LoadLocaleSettings()
{
    TFormatSettings& fs = FormatSettings();
    std::setlocale(LC_ALL, "");
    if (const std::lconv* lc = std::localeconv(); lc != nullptr) {
        if (lc->decimal_point != nullptr && *lc->decimal_point != '\0')
            fs.DecimalSeparator = lc->decimal_point;
        if (lc->thousands_sep != nullptr && *lc->thousands_sep != '\0')
            fs.ThousandSeparator = lc->thousands_sep;
        else
            fs.ThousandSeparator = std::string(1, fs.DecimalSeparator == "," ? '.' : ',');
    }
#ifndef _WIN32
    static const nl_item months[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4, ABMON_5, ABMON_6,
                                       ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    for (int i = 0; i < 12; ++i)
        if (const char* name = nl_langinfo(months[i]); name != nullptr && *name != '\0')
            fs.ShortMonthNames[static_cast<size_t>(i)] = name;
    // The separator between hours and minutes in the locale's time format.
    if (const char* tfmt = nl_langinfo(T_FMT); tfmt != nullptr) {
        if (const char* h = std::strstr(tfmt, "%H"); h != nullptr && h[2] != '\0' && h[2] != '%')
            fs.TimeSeparator = std::string(1, h[2]);
    }
#else
    // The user's regional settings, where the system's own programs read them.
    const auto info = [](LCTYPE type) {
        char buf[128];
        const int n = ::GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf);
        return n > 1 ? std::string(buf, static_cast<size_t>(n - 1)) : std::string();
    };
    if (std::string s = info(LOCALE_SDECIMAL); !s.empty())
        fs.DecimalSeparator = s;
    if (std::string s = info(LOCALE_STHOUSAND); !s.empty())
        fs.ThousandSeparator = s;
    if (std::string s = info(LOCALE_STIME); !s.empty())
        fs.TimeSeparator = s;
    for (int i = 0; i < 12; ++i)
        if (std::string s = info(static_cast<LCTYPE>(LOCALE_SABBREVMONTHNAME1 + i)); !s.empty())
            fs.ShortMonthNames[static_cast<size_t>(i)] = s;
#endif
}

bool TOutBuffer::Flush()
{
    if (error_ != 0) {
        text_.clear();
        return false;
    }
    errno = 0;
    if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size())
        error_ = errno != 0 ? errno : EIO;
    text_.clear();
    if (error_ == 0 && std::fflush(file_) != 0)
        error_ = errno != 0 ? errno : EIO;
    return error_ == 0;
}

}  // namespace ozlo::cli
