/*
 * Adapts an extraction run's callbacks to a dialog view, passing progress and questions to it and
 * keeping the answers that outlast one question. RunStarting clears those answers before each run;
 * after "Skip all", AskRetry answers later failures itself, and NotWritten and Skipped collect the
 * lines NotExtracted returns.
 */
#include "ExtractDialogLogic.h"

#include "tar/TarQueries.h"

namespace ozlo::app {

void TExtractDialogLogic::Cancel()
{
    run_.Stop();  // Cancel as the result, and the running copy stops
    view_.HideDialog();
}

void TExtractDialogLogic::RunStarting()
{
    overwriteDeclined_ = skipAll_ = false;
    notExtracted_.clear();
    view_.ShowStarting();
}

void TExtractDialogLogic::ShowState(const TExtractDisplay& Display, unsigned Changed)
{
    view_.ShowProgress(Display, Changed);
}

void TExtractDialogLogic::ServiceUI()
{
    view_.KeepResponsive();
}

bool TExtractDialogLogic::ConfirmOverwrite(const TOverwriteQuery& Query)
{
    // Set on every call, so an OK to a later warning in the same run clears an earlier decline.
    overwriteDeclined_ = !view_.AskOkCancel(QueryText(Query));
    return !overwriteDeclined_;
}

TErrorAnswer TExtractDialogLogic::AskRetry(const TRetryQuery& Query)
{
    if (skipAll_)
        return eaSkip;
    switch (view_.AskRetrySkipAll(QueryText(Query))) {
    case TRetryChoice::Retry: return eaRetry;
    case TRetryChoice::Skip: return eaSkip;
    case TRetryChoice::SkipAll: skipAll_ = true; return eaSkip;
    case TRetryChoice::Cancel: break;
    }
    return eaCancel;
}

void TExtractDialogLogic::Report(const std::string& Text)
{
    view_.WarnOk(Text);
}

void TExtractDialogLogic::NotWritten(const std::string&, const std::string& Why)
{
    notExtracted_.push_back(Why);  // the sentence names the entry
}

void TExtractDialogLogic::Skipped(const std::string& Name, const std::string& Error)
{
    // For a name a.txt this adds the line: Skipped: "a.txt": followed by the error text.
    notExtracted_.push_back("Skipped: \"" + Name + "\": " + Error);
}

void TExtractDialogLogic::RunEnded()
{
    view_.HideDialog();
}

}  // namespace ozlo::app
