#include "WinWindows.h"

namespace ozlo::win {

namespace {

TMessageFilter& Filter()
{
    static TMessageFilter filter;
    return filter;
}

void Dispatch(MSG& message)
{
    if (Filter() && Filter()(message))
        return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

}  // namespace

UINT DpiOf(HWND Window)
{
    // GetDpiForWindow came with Windows 10; older systems have one DPI.
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (Window != nullptr && getDpiForWindow != nullptr)
        if (const UINT dpi = getDpiForWindow(Window); dpi != 0)
            return dpi;
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

void SetMessageFilter(TMessageFilter NewFilter)
{
    Filter() = std::move(NewFilter);
}

bool ProcessMessages()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        Dispatch(message);
    }
    return true;
}

int RunMessageLoop()
{
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        Dispatch(message);
    return static_cast<int>(message.wParam);
}

}  // namespace ozlo::win
