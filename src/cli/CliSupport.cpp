#include "CliSupport.h"

#include "text/FormatText.h"
#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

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
    if (!IsTerminal(TStdStream::Input)) {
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
    if (!IsTerminal(TStdStream::Input)) {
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
    std::fprintf(stderr, "%s\n", EscapeMessage(QueryText(Notice, settings_)).c_str());
}

TFormatSettings LocaleSettings()
{
    return CompleteFormatSettings(SystemLocaleTexts());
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
