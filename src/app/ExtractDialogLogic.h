// What an extraction dialog decides, whatever draws it: the run it shows,
// the answers that outlast one question (an overwrite declined, "Skip all"),
// the entries left out with the reason, and Cancel. Each front end's dialog
// is a TExtractDialogView over it.
#pragma once

#include "extract/ExtractRun.h"

#include <string>
#include <vector>

namespace ozlo::app {

// The answers to the error question when "Skip all" stands beside Skip.
enum class TRetryChoice { Cancel, Retry, Skip, SkipAll };

class TExtractDialogView {
public:
    virtual ~TExtractDialogView() = default;
    // The overall bar at 0, the position, name and size texts empty; the
    // dialog shown in front without blocking the rest of the program.
    virtual void ShowStarting() = 0;
    virtual void HideDialog() = 0;
    // Shows the parts of Display named in Changed (dp* bits).
    virtual void ShowProgress(const TExtractDisplay& Display, unsigned Changed) = 0;
    // The dialog shown and in front, and the program's pending events
    // handled (repaints, a click on Cancel).
    virtual void KeepResponsive() = 0;
    // Warnings in boxes: with OK and Cancel (true for OK), with Cancel,
    // Retry, Skip and "Skip all", and with OK alone.
    virtual bool AskOkCancel(const std::string& Text) = 0;
    virtual TRetryChoice AskRetrySkipAll(const std::string& Text) = 0;
    virtual void WarnOk(const std::string& Text) = 0;
};

class TExtractDialogLogic final : public TExtractView {
public:
    explicit TExtractDialogLogic(TExtractDialogView& View) : view_(View) {}
    TExtractDialogLogic(const TExtractDialogLogic&) = delete;
    TExtractDialogLogic& operator=(const TExtractDialogLogic&) = delete;

    TExtractRun& Run() { return run_; }
    const TExtractRun& Run() const { return run_; }
    // The Cancel button, Escape or the close box: the run stops after the
    // entry being written, and the dialog goes.
    void Cancel();
    // Whether the last run ended at the overwrite warning, answered Cancel.
    bool OverwriteDeclined() const { return overwriteDeclined_; }
    // The entries of the last run that were not extracted, one line each
    // with the reason.
    const std::vector<std::string>& NotExtracted() const { return notExtracted_; }

    // ---- TExtractView ----
    void RunStarting() override;
    void ShowState(const TExtractDisplay& Display, unsigned Changed) override;
    void ServiceUI() override;
    bool ConfirmOverwrite(const TOverwriteQuery& Query) override;
    // After "Skip all" the run's later failures are skipped without asking.
    TErrorAnswer AskRetry(const TRetryQuery& Query) override;
    // A warning with OK; the run goes on after it.
    void Report(const std::string& Text) override;
    void NotWritten(const std::string& Name, const std::string& Why) override;
    void Skipped(const std::string& Name, const std::string& Error) override;
    void RunEnded() override;

private:
    TExtractDialogView& view_;
    TExtractRun run_{*this, TFormatSettings{}};
    bool overwriteDeclined_ = false;
    bool skipAll_ = false;
    std::vector<std::string> notExtracted_;
};

}  // namespace ozlo::app
