#include "Startup.h"

#include "Application.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ozlo::gui {

namespace {

// The list's order and filter hold arrays of megabytes that come and go as
// the user sorts and types. glibc raises its limit for giving such blocks
// to the system each time one is freed, so later ones stay in the heap,
// resident after they are freed; a fixed limit gives every large block back
// when it is freed.
void ReturnLargeBlocksToTheSystem()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
#endif
}

}  // namespace

std::unique_ptr<TfrmMain> StartProgram(std::vector<std::string> params, const TFormatSettings& settings)
{
    ReturnLargeBlocksToTheSystem();
    Application().Title = "Ozlo Tar Extractor";
    Application().Params = std::move(params);
    auto frmMain = std::make_unique<TfrmMain>();
    frmMain->SetFormatSettings(settings);
    return frmMain;
}

}  // namespace ozlo::gui
