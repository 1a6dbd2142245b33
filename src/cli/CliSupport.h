// What the command-line front end shares between its commands: how questions
// are answered, the locale's number and date settings, buffered output.
#pragma once

#include "FormatText.h"
#include "TarReader.h"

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
    bool Ask(const TRetryQuery& Query);      // Retry or Cancel

private:
    // Shows text and takes the answer to a question of this kind; true for
    // the first of its two answers.
    bool Decide(TQueryKind kind, const std::string& text);

    TAnswerMode mode_;
    TFormatSettings settings_;  // for the numbers in notices
};

// The number and date settings of the user's locale.
TFormatSettings LocaleSettings();

// A large output buffer written with one call per 64 KiB.
class TOutBuffer {
public:
    explicit TOutBuffer(std::FILE* f) : file_(f) { text_.reserve(kFlushAt + 4096); }
    ~TOutBuffer() { Flush(); }
    std::string& Text() { return text_; }
    void MaybeFlush()
    {
        if (text_.size() >= kFlushAt)
            Flush();
    }
    void Flush();

private:
    static constexpr size_t kFlushAt = 64 * 1024;
    std::FILE* file_;
    std::string text_;
};

}  // namespace ozlo::cli
