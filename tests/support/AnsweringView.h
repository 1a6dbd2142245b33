// A view of an extraction run for the tests that drive the run directly: OK
// to the overwrite warning, the error prompt answered from a list (then with
// one answer for the rest), and every prompt's error and every report kept.
#pragma once

#include "extract/ExtractRun.h"

#include <string>
#include <vector>

namespace ozlo::test {

class AnsweringView : public TExtractView {
public:
    explicit AnsweringView(TErrorAnswer whenNoneLeft = eaCancel) : whenNoneLeft_(whenNoneLeft) {}

    std::vector<TErrorAnswer> answers;  // taken from the front
    std::vector<std::string> prompts, reports;

    void RunStarting() override {}
    void ShowState(const TExtractDisplay&, unsigned) override {}
    void ServiceUI() override {}
    bool ConfirmOverwrite(const TOverwriteQuery&) override { return true; }
    TErrorAnswer AskRetry(const TRetryQuery& query) override
    {
        prompts.push_back(query.Error);
        if (answers.empty())
            return whenNoneLeft_;
        const TErrorAnswer a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    void Report(const std::string& text) override { reports.push_back(text); }
    void RunEnded() override {}

private:
    TErrorAnswer whenNoneLeft_;
};

}  // namespace ozlo::test
