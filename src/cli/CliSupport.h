// What the command-line front end shares between its commands: how questions
// are answered, the locale's number and date settings, buffered output.
#pragma once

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
    // A question with three answers, asked on the terminal; -1 when there
    // is none to ask, else the index of the answer chosen.
    static int AskOnTerminal(const std::string& text, const char* const (&words)[3]);
    TAnswerMode Mode() const { return mode_; }

private:
    TAnswerMode mode_;
};

// A name as GNU tar prints it: control characters and the backslash
// escaped (\t, \n, \\, \ooo), so that no name can fake a line or drive
// the terminal.
std::string EscapeName(const std::string& name);
// A message or a question for the terminal: its control characters escaped,
// and its backslashes where they are no path separators.
std::string EscapeMessage(const std::string& text);

// Fills the global format settings from the user's locale.
void LoadLocaleSettings();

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
