#include "CliSupport.h"

#include "FormatText.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace ozlo::cli {

namespace {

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
    // Retrying blindly could go on for ever: only a person answers Retry.
    case qkRetry: return {"Retry", "Cancel", false};
    case qkSizeAdjusted: break;
    }
    return {"OK", "Cancel", false};
}

}  // namespace

bool TCliPrompts::Decide(TQueryKind kind, const std::string& text)
{
    const TAnswerWords words = WordsFor(kind);
    std::fprintf(stderr, "%s\n", text.c_str());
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

bool TCliPrompts::Ask(const TRetryQuery& Query)
{
    return Decide(Query.Kind, QueryText(Query));
}

void TCliPrompts::Tell(const TSizeAdjustedNotice& Notice)
{
    std::fprintf(stderr, "%s\n", QueryText(Notice, settings_).c_str());
}

TFormatSettings LocaleSettings()
{
    return CompleteFormatSettings(SystemLocaleTexts());
}

void TOutBuffer::Flush()
{
    if (!text_.empty()) {
        std::fwrite(text_.data(), 1, text_.size(), file_);
        text_.clear();
    }
    std::fflush(file_);
}

}  // namespace ozlo::cli
