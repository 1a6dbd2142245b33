// The extraction dialog: a run's progress in the archive and in the current
// entry, the run's questions in boxes, and Cancel (the button, Escape or the
// close box). While it is up the main window takes no input.
#pragma once

#include "WinApi.h"
#include "extract/ExtractRun.h"

#include <string>
#include <vector>

namespace ozlo::win {

class TExtractDialog : public TExtractView {
public:
    // Makes the dialog, hidden, owned by Owner.
    TExtractDialog(HWND Owner, HFONT Font, UINT Dpi);
    ~TExtractDialog() override;
    TExtractDialog(const TExtractDialog&) = delete;
    TExtractDialog& operator=(const TExtractDialog&) = delete;

    HWND Handle() const { return window_; }
    bool Visible() const { return ::IsWindowVisible(window_) != FALSE; }
    TExtractRun& Run() { return run_; }
    // The Cancel button's work: the stop request, and the dialog goes.
    void Cancel();
    // Hands the message to the dialog's keyboard handling (Tab, Enter,
    // Escape); true when it was the dialog's.
    bool PreTranslate(MSG& Message);

    // ---- TExtractView ----
    void RunStarting() override;
    void ShowState(const TExtractDisplay& Display, unsigned Changed) override;
    void ServiceUI() override;
    bool ConfirmOverwrite(const TOverwriteQuery& Query) override;
    TErrorAnswer AskRetry(const TRetryQuery& Query) override;
    void Report(const std::string& Text) override;
    // Entries not written are kept for the list at the end of the run.
    void NotWritten(const std::string& Name, const std::string& Why) override;
    void Skipped(const std::string& Name, const std::string& Error) override;
    void RunEnded() override;

    // Whether the last run ended at the overwrite warning, answered Cancel;
    // the entries it did not extract, one line each with the reason.
    bool OverwriteDeclined() const { return overwriteDeclined_; }
    const std::vector<std::string>& NotExtracted() const { return notExtracted_; }

    // The texts and bars the dialog shows, for the tests.
    std::string PositionText() const;
    std::string FileText() const;
    std::string SizeText() const;
    int OverallValue() const;
    int FileValue() const;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND AddControl(const wchar_t* kind, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id = 0);
    void Hide();

    HWND owner_;
    HWND window_ = nullptr;
    HFONT font_;
    UINT dpi_;
    HWND position_ = nullptr, overall_ = nullptr, file_ = nullptr, size_ = nullptr, fileBar_ = nullptr;
    HWND cancel_ = nullptr;
    TExtractRun run_{*this, TFormatSettings{}};
    bool overwriteDeclined_ = false;
    std::vector<std::string> notExtracted_;
};

}  // namespace ozlo::win
