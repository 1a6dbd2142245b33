// ozlotar.exe: the window on Windows. The archive named on the command line
// (as Explorer passes it, in UTF-16) is listed at start.
#include "MainWindow.h"
#include "WinWindows.h"
#include "platform/Platform.h"
#include "platform/WideText.h"
#include "text/FormatText.h"

#include <string>
#include <vector>

namespace {

// The arguments after the program's name, as UTF-8.
std::vector<std::string> Arguments()
{
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr)
        return args;
    for (int i = 1; i < count; ++i)
        args.push_back(ozlo::Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return args;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int ShowCommand)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS |
                                                       ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    ::OleInitialize(nullptr);  // the folder picker and the drop of files
    int status = 0;
    {
        ozlo::win::TMainWindow window(ozlo::CompleteFormatSettings(ozlo::SystemLocaleTexts()));
        window.Show(ShowCommand, Arguments());
        status = ozlo::win::RunMessageLoop();
    }
    ::OleUninitialize();
    return status;
}
