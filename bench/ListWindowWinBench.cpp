// Lists an archive in the Win32 window, as ozlotar.exe does with an archive
// named on its command line, answers Yes to every question (the 10,000-entry
// question among them), draws the window once and ends. Prints the time, the
// rows and the peak working set. Used by bench/list_window_win.sh.
#include "MainWindow.h"
#include "WinDialogs.h"
#include "platform/Platform.h"
#include "platform/WideText.h"
#include "text/FormatText.h"

#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class TAnswerYes : public ozlo::win::TDialogs {
public:
    int boxes = 0;
    ozlo::win::TBoxAnswer MessageBox(HWND, const ozlo::win::TBox&) override
    {
        ++boxes;
        return ozlo::win::TBoxAnswer::Yes;
    }
    bool OpenFile(HWND, const std::string&, std::string&) override { return false; }
    bool SelectFolder(HWND, std::string&) override { return false; }
};

}  // namespace

int main()
{
    const auto start = std::chrono::steady_clock::now();
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (args == nullptr || count != 2) {
        std::fprintf(stderr, "usage: ozlotar-bench-list ARCHIVE\n");
        return 2;
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    TAnswerYes answers;
    ozlo::win::SetDialogs(&answers);
    ozlo::win::TMainWindow window(ozlo::CompleteFormatSettings(ozlo::SystemLocaleTexts()));
    window.Show(SW_SHOWNORMAL, {ozlo::Utf8FromWide(args[1])});
    const double listed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::RedrawWindow(window.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const double drawn = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
    const int rows = static_cast<int>(::SendMessageW(window.ListView(), LVM_GETITEMCOUNT, 0, 0));
    wchar_t status[256] = {};
    ::SendMessageW(window.StatusBar(), SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(status));
    std::printf("rows %d, boxes %d, listed %.3f s, drawn %.3f s, peak working set %.1f MB, status \"%s\"\n", rows,
                answers.boxes, listed, drawn, memory.PeakWorkingSetSize / 1048576.0,
                ozlo::Utf8FromWide(status).c_str());
    ::LocalFree(args);
    return 0;
}
