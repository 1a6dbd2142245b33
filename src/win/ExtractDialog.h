// The extraction dialog: a run's progress in the archive and in the current
// entry, the run's questions in boxes, and Cancel (the button, Escape or the
// close box). While it is up the main window takes no input. What it decides
// is TExtractDialogLogic's; the controls are its view.
#pragma once

#include "ExtractDialogLogic.h"
#include "WinApi.h"

#include <string>
#include <vector>

namespace ozlo::win {

class TExtractDialog : private app::TExtractDialogView {
public:
    // Makes the dialog, hidden, owned by Owner.
    TExtractDialog(HWND Owner, HFONT Font, UINT Dpi);
    ~TExtractDialog() override;
    TExtractDialog(const TExtractDialog&) = delete;
    TExtractDialog& operator=(const TExtractDialog&) = delete;

    HWND Handle() const { return window_; }
    bool Visible() const { return ::IsWindowVisible(window_) != FALSE; }
    TExtractRun& Run() { return logic_.Run(); }
    // The Cancel button's work: the stop request, and the dialog goes.
    void Cancel();
    // Hands the message to the dialog's keyboard handling (Tab, Enter,
    // Escape); true when it was the dialog's.
    bool PreTranslate(MSG& Message);

    // Whether the last run ended at the overwrite warning, answered Cancel;
    // the entries it did not extract, one line each with the reason.
    bool OverwriteDeclined() const { return logic_.OverwriteDeclined(); }
    const std::vector<std::string>& NotExtracted() const { return logic_.NotExtracted(); }

    // The texts and bars the dialog shows, for the tests.
    std::string PositionText() const;
    std::string FileText() const;
    std::string SizeText() const;
    int OverallValue() const;
    int FileValue() const;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND AddControl(const wchar_t* kind, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id = 0);

    // ---- app::TExtractDialogView ----
    void ShowStarting() override;
    void HideDialog() override;
    void ShowProgress(const TExtractDisplay& Display, unsigned Changed) override;
    void KeepResponsive() override;
    bool AskOkCancel(const std::string& Text) override;
    app::TRetryChoice AskRetrySkipAll(const std::string& Text) override;
    void WarnOk(const std::string& Text) override;

    HWND owner_;
    HWND window_ = nullptr;
    HFONT font_;
    UINT dpi_;
    HWND position_ = nullptr, overall_ = nullptr, file_ = nullptr, size_ = nullptr, fileBar_ = nullptr;
    HWND cancel_ = nullptr;
    app::TExtractDialogLogic logic_{*this};
};

}  // namespace ozlo::win
