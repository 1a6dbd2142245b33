// What the windows of the Windows program share: the resource ids, sizes at
// the screen's dots per inch, and the message loop.
#pragma once

#include "WinApi.h"

#include <functional>

namespace ozlo::win {

// Resource ids (ozlotar.rc).
inline constexpr int kIconId = 1;
inline constexpr int kAcceleratorsId = 1;
// Command ids of the buttons, the menu and the accelerators.
inline constexpr int kOpenCommand = 101;
inline constexpr int kExtractCommand = 102;
inline constexpr int kKeepDatesCommand = 103;
inline constexpr int kPropertiesCommand = 104;
inline constexpr int kExtractSelectedCommand = 105;
inline constexpr int kFindCommand = 106;
inline constexpr int kSelectAllCommand = 107;
// The find box's control id.
inline constexpr int kFindBoxId = 110;

// A length of 96-dots-per-inch pixels at Dpi.
inline int Scale(int Pixels, UINT Dpi)
{
    return ::MulDiv(Pixels, static_cast<int>(Dpi), 96);
}
// The dots per inch of the window's monitor (of the system without a window).
UINT DpiOf(HWND Window);

// What the program remembers between its runs: switches kept as values
// under HKEY_CURRENT_USER\Software\Ozlo\Ozlo Tar Extractor.
inline constexpr wchar_t kSettingsKey[] = L"Software\\Ozlo\\Ozlo Tar Extractor";
inline constexpr wchar_t kKeepDatesSetting[] = L"KeepDatesAndPermissions";
// The switch's remembered state; Default when none was remembered.
bool RememberedSwitch(const wchar_t* Name, bool Default);
void RememberSwitch(const wchar_t* Name, bool On);

// The keyboard handling of the program's windows (accelerators, dialog
// keys): true when it took the message.
using TMessageFilter = std::function<bool(MSG&)>;
void SetMessageFilter(TMessageFilter Filter);

// Handles every message that is waiting, then returns. When WM_QUIT comes it
// is posted again for the outer loop, and false is returned.
bool ProcessMessages();
// The program's message loop, until WM_QUIT; its exit code.
int RunMessageLoop();

}  // namespace ozlo::win
