// What the command-line front end shares between its commands: how questions
// are answered, the locale's number and date settings, buffered output.
#pragma once

#include "text/FormatText.h"
#include "tar/TarReader.h"

#include <cstdio>
#include <string>

namespace ozlo::cli {

enum class TAnswerMode { Ask, Yes, No };

// Answers the questions of the reader and of the extraction run: from
// --yes / --no for the kinds of question they answer, or on the terminal
// when standard input is one (the second answer otherwise). Questions and
// notices go to stderr.
class TCliPrompts : public TTarPrompts {
public:
    TCliPrompts(TAnswerMode mode, const TFormatSettings& settings) : mode_(mode), settings_(settings) {}
    bool Ask(const TCorruptHeaderQuery& Query) override;  // Yes or No
    void Tell(const TSizeAdjustedNotice& Notice) override;
    bool Ask(const TOverwriteQuery& Query);  // OK or Cancel
    // Cancel, Retry or Skip, on the terminal; without one the entry is
    // skipped, as GNU tar goes on after an entry it cannot write.
    TErrorAnswer Ask(const TRetryQuery& Query);

private:
    // Shows text and takes the answer to a question of this kind; true for
    // the first of its two answers.
    bool Decide(TQueryKind kind, const std::string& text);

    TAnswerMode mode_;
    TFormatSettings settings_;  // for the numbers in notices
};

// A name as GNU tar prints it: control characters and the backslash
// escaped (\t, \n, \\, \ooo), so that no name can fake a line or drive
// the terminal.
std::string EscapeName(const std::string& name);
// A message or a question for the terminal: its control characters escaped,
// and its backslashes where they are no path separators.
std::string EscapeMessage(const std::string& text);

// The number and date settings of the user's locale.
TFormatSettings LocaleSettings();

// A large output buffer written with one call per 64 KiB.
class TOutBuffer {
public:
    explicit TOutBuffer(std::FILE* f) : file_(f) { text_.reserve(kFlushAt + 4096); }
    ~TOutBuffer() { Flush(); }
    std::string& Text() { return text_; }
    // False once a write failed.
    bool MaybeFlush()
    {
        if (text_.size() >= kFlushAt)
            return Flush();
        return error_ == 0;
    }
    bool Flush();
    // The system's error number of the first failed write, or 0.
    int Error() const { return error_; }

private:
    static constexpr size_t kFlushAt = 64 * 1024;
    std::FILE* file_;
    std::string text_;
    int error_ = 0;
};

}  // namespace ozlo::cli
