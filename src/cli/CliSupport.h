// What the command-line front end shares between its commands: how questions
// are answered, the locale's number and date settings, buffered output.
#pragma once

#include "FormatText.h"
#include "TarReader.h"

#include <cstdio>
#include <string>

namespace ozlo::cli {

enum class TAnswerMode { Ask, Yes, No };

// Answers the reader's questions from --yes / --no, or on the terminal when
// standard input is one (No otherwise). Questions and messages go to stderr.
class TCliPrompts : public TTarPrompts {
public:
    explicit TCliPrompts(TAnswerMode mode) : mode_(mode) {}
    bool AskYesNo(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    // A question with two answers; the first is the one --yes gives.
    bool Ask(const std::string& text, const char* yesWord, const char* noWord);
    TAnswerMode Mode() const { return mode_; }

private:
    TAnswerMode mode_;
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
