// The program's start, shared by the program, the benchmarks and the tests.
#pragma once

#include "text/FormatText.h"
#include "Main.h"

#include <memory>
#include <string>
#include <vector>

namespace ozlo::gui {

// Names the program, takes its arguments (the first names the archive to
// list) and builds the main window, which makes its hidden extraction dialog;
// both format numbers and dates with settings. The window is not shown yet:
// showing it lists the archive.
std::unique_ptr<TfrmMain> StartProgram(std::vector<std::string> params, const TFormatSettings& settings);

}  // namespace ozlo::gui
