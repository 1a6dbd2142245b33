/*
 * Builds the extraction dialog as a hidden Win32 popup owned by the main window, laid out in
 * 96-DPI units scaled to the given DPI, and serves as the view that TExtractDialogLogic drives.
 * The logic calls ShowStarting to reset and show it, ShowProgress with a mask of the fields that
 * changed, KeepResponsive between steps, the Ask and Warn methods for boxes owned by the dialog,
 * and HideDialog to take it down. Cancel from the button, Escape or the close box reaches the
 * logic only while the dialog is visible.
 */
#include "ExtractDialog.h"

#include "WinDialogs.h"
#include "WinWindows.h"
#include "platform/WideText.h"

namespace ozlo::win {

namespace {

constexpr wchar_t kClassName[] = L"OzloTarExtractDialog";

// Reads a control's text as UTF-8. The buffer has room for the terminator, then is cut to the
// count GetWindowTextW reports, so no trailing nul stays in the result.
std::string TextOf(HWND control)
{
    const int n = ::GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(control, text.data(), n + 1)));
    return Utf8FromWide(text);
}

void SetText(HWND control, const std::string& text)
{
    ::SetWindowTextW(control, WideText(text).c_str());
}

}  // namespace

TExtractDialog::TExtractDialog(HWND Owner, HFONT Font, UINT Dpi) : owner_(Owner), font_(Font), dpi_(Dpi)
{
    // The window class is registered once per process, on the first dialog made; the stored result
    // only makes the lambda run once.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClassName;
        wc.hIcon = ::LoadIconW(wc.hInstance, MAKEINTRESOURCEW(kIconId));
        return ::RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    // The client area is 428 by 268 at 96 dots per inch.
    RECT frame{0, 0, Scale(428, dpi_), Scale(268, dpi_)};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    // Passing this as the creation parameter lets WindowProc store it at WM_NCCREATE, so later
    // messages find the object. The size passed is the scaled client size grown by
    // AdjustWindowRectEx to the outer frame.
    window_ = ::CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kClassName, L"Extracting files", style,
                                CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                owner_, nullptr, ::GetModuleHandleW(nullptr), this);
    AddControl(L"BUTTON", L" Progress ", BS_GROUPBOX, 8, 8, 412, 81);
    position_ = AddControl(L"STATIC", L"Progress", SS_LEFT | SS_NOPREFIX, 24, 32, 377, 16);
    // The overall bar runs from 0 to 1000 and the file bar from 0 to 100; ShowProgress passes the
    // logic's values through unchanged, so they must fit these ranges.
    overall_ = AddControl(PROGRESS_CLASSW, L"", 0, 24, 58, 377, 16);
    ::SendMessageW(overall_, PBM_SETRANGE32, 0, 1000);
    AddControl(L"BUTTON", L" File Info ", BS_GROUPBOX, 8, 95, 412, 138);
    AddControl(L"STATIC", L"File Name:", SS_LEFT, 24, 119, 120, 16);
    file_ = AddControl(L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 24, 138, 377, 23);
    AddControl(L"STATIC", L"File Size:", SS_LEFT, 24, 167, 60, 16);
    size_ = AddControl(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, 88, 167, 120, 16);
    fileBar_ = AddControl(PROGRESS_CLASSW, L"", 0, 24, 200, 377, 16);
    ::SendMessageW(fileBar_, PBM_SETRANGE32, 0, 100);
    // Only Cancel is a tab stop. Its id IDCANCEL is what IsDialogMessageW sends for Escape, so
    // both reach the same branch in WindowProc.
    cancel_ = AddControl(L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, 176, 239, 75, 25, IDCANCEL);
}

// IsWindow is checked so a window that is already gone is not destroyed again.
TExtractDialog::~TExtractDialog()
{
    if (window_ != nullptr && ::IsWindow(window_))
        ::DestroyWindow(window_);
}

// Each coordinate is scaled separately from 96-DPI units, and every control takes the dialog's
// font. An id of 0 marks controls that send no command.
HWND TExtractDialog::AddControl(const wchar_t* kind, const wchar_t* text, DWORD style, int x, int y, int w, int h,
                                int id)
{
    HWND control = ::CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, Scale(x, dpi_), Scale(y, dpi_),
                                     Scale(w, dpi_), Scale(h, dpi_), window_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                                     nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
}

LRESULT CALLBACK TExtractDialog::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that arrive before WM_NCCREATE find no stored pointer, so self is null and they
    // fall through to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TExtractDialog*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
        // The button, and Escape through the dialog's keyboard handling.
        if (LOWORD(wParam) == IDCANCEL && self != nullptr) {
            self->Cancel();
            return 0;
        }
        break;
    // The close box does what Cancel does and returns 0 without calling DefWindowProcW, so the
    // window is never destroyed here; it stays for the next run.
    case WM_CLOSE:
        if (self != nullptr)
            self->Cancel();
        return 0;
    default: break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// A hidden dialog declines the message, so it goes on to the main window's accelerators and tab
// handling.
bool TExtractDialog::PreTranslate(MSG& Message)
{
    return Visible() && ::IsDialogMessageW(window_, &Message) != FALSE;
}

// A Cancel while the dialog is hidden is dropped, so the logic sees a stop request only while the
// dialog is up.
void TExtractDialog::Cancel()
{
    if (!Visible())
        return;
    logic_.Cancel();
}

void TExtractDialog::HideDialog()
{
    // The owner takes input again before the dialog goes, so it keeps the
    // focus rather than another program.
    ::EnableWindow(owner_, TRUE);
    ::ShowWindow(window_, SW_HIDE);
}

// Bars and texts from the last run are cleared before the dialog shows, so nothing stale appears
// at the start.
void TExtractDialog::ShowStarting()
{
    ::SendMessageW(overall_, PBM_SETPOS, 0, 0);
    SetText(position_, "");
    SetText(file_, "");
    SetText(size_, "");
    // Centred on the main window, which takes no input until the run ends.
    RECT owner{}, own{};
    ::GetWindowRect(owner_, &owner);
    ::GetWindowRect(window_, &own);
    // Centring example: with the owner spanning x 100 to 900 and the dialog 400 wide, left = (100
    // + 900 - 400) / 2 = 300. The same is done for y.
    const int w = own.right - own.left, h = own.bottom - own.top;
    ::SetWindowPos(window_, HWND_TOP, (owner.left + owner.right - w) / 2, (owner.top + owner.bottom - h) / 2, 0, 0,
                   SWP_NOSIZE);
    ::EnableWindow(owner_, FALSE);
    ::ShowWindow(window_, SW_SHOW);
    ::UpdateWindow(window_);  // drawn before the first question can come
    ::SetFocus(cancel_);
}

// Changed is a mask of dp flags. Only the controls whose flags are set are touched, so unchanged
// texts are not set again on every step.
void TExtractDialog::ShowProgress(const TExtractDisplay& Display, unsigned Changed)
{
    if (Changed & dpOverall)
        ::SendMessageW(overall_, PBM_SETPOS, static_cast<WPARAM>(Display.Overall), 0);
    if (Changed & dpPosition)
        SetText(position_, Display.Position);
    if (Changed & dpFileName)
        SetText(file_, Display.FileName);
    if (Changed & dpFileSize)
        SetText(size_, Display.FileSize);
    if (Changed & dpFileProgress)
        ::SendMessageW(fileBar_, PBM_SETPOS, static_cast<WPARAM>(Display.FileProgress), 0);
}

// Lets queued messages, a click on Cancel among them, be handled while the logic is in a long
// step.
void TExtractDialog::KeepResponsive()
{
    ProcessMessages();
}

bool TExtractDialog::AskOkCancel(const std::string& Text)
{
    return ShowBox(window_, Text, TBoxKind::Warning, TBoxButtons::OKCancel) == TBoxAnswer::OK;
}

// Any answer other than Retry, Skip or SkipAll, including closing the box, counts as Cancel.
app::TRetryChoice TExtractDialog::AskRetrySkipAll(const std::string& Text)
{
    switch (ShowBox(window_, Text, TBoxKind::Warning, TBoxButtons::CancelRetrySkipAll)) {
    case TBoxAnswer::Retry: return app::TRetryChoice::Retry;
    case TBoxAnswer::Skip: return app::TRetryChoice::Skip;
    case TBoxAnswer::SkipAll: return app::TRetryChoice::SkipAll;
    default: return app::TRetryChoice::Cancel;
    }
}

void TExtractDialog::WarnOk(const std::string& Text)
{
    ShowBox(window_, Text, TBoxKind::Warning, TBoxButtons::OK);
}

// The getters read the controls themselves rather than the last values passed in, so a test sees
// what the window shows.
std::string TExtractDialog::PositionText() const
{
    return TextOf(position_);
}

std::string TExtractDialog::FileText() const
{
    return TextOf(file_);
}

std::string TExtractDialog::SizeText() const
{
    return TextOf(size_);
}

// The bar's position is read back from the control, in the 0 to 1000 range set in the constructor.
int TExtractDialog::OverallValue() const
{
    return static_cast<int>(::SendMessageW(overall_, PBM_GETPOS, 0, 0));
}

int TExtractDialog::FileValue() const
{
    return static_cast<int>(::SendMessageW(fileBar_, PBM_GETPOS, 0, 0));
}

}  // namespace ozlo::win
