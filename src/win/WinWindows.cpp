/*
 * Runs the program's message loops through one replaceable filter, keeps on/off settings as DWORD
 * values under the current user's settings key, and finds a window's DPI. ProcessMessages empties
 * the queue without waiting. RunMessageLoop waits until WM_QUIT and returns its code.
 */
#include "WinWindows.h"

namespace ozlo::win {

namespace {

TMessageFilter& Filter()
{
    // A function-local static, so the filter exists at its first use.
    static TMessageFilter filter;
    return filter;
}

void Dispatch(MSG& message)
{
    // An empty filter passes every message on. A filter that returns true keeps the message from
    // translation and dispatch.
    if (Filter() && Filter()(message))
        return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

}  // namespace

bool RememberedSwitch(const wchar_t* Name, bool Default)
{
    DWORD value = 0, size = sizeof value;
    if (::RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, Name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return Default;
    // Any nonzero stored value reads as on.
    return value != 0;
}

void RememberSwitch(const wchar_t* Name, bool On)
{
    // A setting that cannot be kept only costs the next run its memory.
    const DWORD value = On ? 1 : 0;
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, Name, REG_DWORD, &value, sizeof value);
}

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
    // Without a per-window DPI, the screen's LOGPIXELSY is used, or 96 when that is not positive.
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
        // The quit taken here is posted again, so RunMessageLoop still sees it and ends. False
        // tells the caller to stop.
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
