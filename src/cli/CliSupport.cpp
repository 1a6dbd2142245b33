/*
 * Prepares text for the terminal and handles questions for ozlotar-cli. Escaped walks a text,
 * passes valid UTF-8 through, and writes control bytes and C1 controls, whether single bytes or
 * UTF-8, as escapes in the style of GNU tar. TCliPrompts prints each question on standard error
 * and takes its answer from the --yes/--no mode, from the terminal, or from a fixed fallback when
 * standard input is no terminal. TOutBuffer keeps the first write error it meets.
 */
#include "CliSupport.h"

#include "text/FormatText.h"
#include "platform/Platform.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

namespace ozlo::cli {

namespace {

// Writes a backslash and the byte's three octal digits. ESC, 27, becomes \033, since 27>>6 is 0,
// (27>>3)&7 is 3 and 27&7 is 3.
void AppendOctal(std::string& out, unsigned char c)
{
    const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                           static_cast<char>('0' + (c & 7))};
    out.append(digits, 4);
}

void AppendEscaped(std::string& out, unsigned char c, bool backslash)
{
    static const char* const kNamed = "abtnvfr";  // codes 7 to 13
    // When backslash is false, a backslash reaches the last branch and is copied unchanged.
    if (c == '\\' && backslash) {
        out += "\\\\";
    } else if (c >= 7 && c <= 13) {
        // Codes 7 to 13 take their letter from kNamed at c - 7, so a tab, 9, becomes \t.
        out += '\\';
        out += kNamed[c - 7];
    } else if (c < 32 || c == 127 || (c >= 0x80 && c <= 0x9F)) {
        // 0x80 to 0x9F here is a byte outside valid UTF-8: in an 8-bit
        // locale it is a C1 control (0x9B starts a terminal command).
        AppendOctal(out, c);
    } else {
        out += static_cast<char>(c);
    }
}

// The length of the valid UTF-8 sequence at text[i] (shortest form, no
// surrogates, at most U+10FFFF), or 0; its code point in cp.
size_t Utf8SequenceAt(const std::string& text, size_t i, uint32_t& cp)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t min = 0;
    // Lead bytes C0, C1 and F5 to FF are refused at once. The min check below catches the
    // remaining overlong forms: E0 80 80 gives cp 0, which is under 0x800.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1Fu, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0Fu, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, so its lead byte is escaped on its
    // own.
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

std::string Escaped(const std::string& text, bool backslash)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        // ASCII bytes skip the UTF-8 check. An invalid byte is escaped alone and the scan moves on
        // by one byte, so the bytes after it are examined again. "é", stored as C3 A9, decodes to
        // 0xE9 and is copied.
        const size_t length = c < 0x80 ? 0 : Utf8SequenceAt(text, i, cp);
        if (length == 0) {
            AppendEscaped(out, c, backslash);
            ++i;
            continue;
        }
        // Valid UTF-8 stays as it is, but for the C1 controls U+0080 to
        // U+009F, which a UTF-8 terminal obeys (U+009B starts a command).
        const bool control = cp <= 0x9F;
        // A C1 control such as C2 9B is written byte by byte in octal, as \302\233.
        for (size_t k = 0; k < length; ++k, ++i) {
            if (control)
                AppendOctal(out, static_cast<unsigned char>(text[i]));
            else
                out += text[i];
        }
    }
    return out;
}

// The two answers to a question of each kind, the first being Yes / OK, and
// whether --yes / --no give it.
struct TAnswerWords {
    const char* yes;
    const char* no;
    bool optionAnswers;
};

// Retry and size notices get OK and Cancel with no option answers, so Decide would always ask the
// terminal for them.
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
    // Backslashes in messages are doubled only where the path delimiter is not a backslash, so
    // paths on such a system print as they are.
    return Escaped(text, PathDelim != '\\');
}

bool TCliPrompts::Decide(TQueryKind kind, const std::string& text)
{
    const TAnswerWords words = WordsFor(kind);
    std::fprintf(stderr, "%s\n", EscapeMessage(text).c_str());
    // The answer chosen by --yes or --no is printed after the question, so the output shows what
    // was decided.
    if (words.optionAnswers && mode_ != TAnswerMode::Ask) {
        std::fprintf(stderr, "%s\n", mode_ == TAnswerMode::Yes ? words.yes : words.no);
        return mode_ == TAnswerMode::Yes;
    }
    if (!IsTerminal(TStdStream::Input)) {
        std::fprintf(stderr, "%s (no terminal to ask)\n", words.no);
        return false;
    }
    for (;;) {
        // The keys are the answers' first letters in lower case through | 0x20, giving "[y/n]" or
        // "[o/c]". A reply is matched on its first character in either case, any other reply asks
        // again, and end of input answers No.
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
    // Once an error is kept, later text is dropped and every flush returns false.
    if (error_ != 0) {
        text_.clear();
        return false;
    }
    // errno is cleared so that an old value is not taken for this write's error; EIO is kept when
    // the call set none.
    errno = 0;
    if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size())
        error_ = errno != 0 ? errno : EIO;
    text_.clear();
    if (error_ == 0 && std::fflush(file_) != 0)
        error_ = errno != 0 ? errno : EIO;
    return error_ == 0;
}

}  // namespace ozlo::cli
