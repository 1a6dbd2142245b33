#include "CliSupport.h"

#include "FormatText.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace ozlo::cli {

bool TCliPrompts::Ask(const std::string& text, const char* yesWord, const char* noWord)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    if (mode_ != TAnswerMode::Ask) {
        std::fprintf(stderr, "%s\n", mode_ == TAnswerMode::Yes ? yesWord : noWord);
        return mode_ == TAnswerMode::Yes;
    }
    if (!IsTerminal(TStdStream::Input)) {
        std::fprintf(stderr, "%s (no terminal to ask)\n", noWord);
        return false;
    }
    for (;;) {
        std::fprintf(stderr, "%s or %s? [%c/%c] ", yesWord, noWord, yesWord[0] | 0x20, noWord[0] | 0x20);
        std::fflush(stderr);
        std::string line;
        if (!std::getline(std::cin, line))
            return false;
        if (!line.empty() && (line[0] | 0x20) == (yesWord[0] | 0x20))
            return true;
        if (!line.empty() && (line[0] | 0x20) == (noWord[0] | 0x20))
            return false;
    }
}

bool TCliPrompts::AskYesNo(const std::string& text)
{
    return Ask(text, "Yes", "No");
}

void TCliPrompts::ShowMessage(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
}

TFormatSettings LocaleSettings()
{
    TFormatSettings settings = CompleteFormatSettings(SystemLocaleTexts());
    ReaderMessageSettings() = settings;
    return settings;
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
