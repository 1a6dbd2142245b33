#include "Startup.h"

#include "Application.h"

namespace ozlo::gui {

std::unique_ptr<TfrmMain> StartProgram(std::vector<std::string> params, const TFormatSettings& settings)
{
    Application().Title = "Ozlo Tar Extractor";
    Application().Params = std::move(params);
    auto frmMain = std::make_unique<TfrmMain>();
    frmMain->SetFormatSettings(settings);
    return frmMain;
}

}  // namespace ozlo::gui
