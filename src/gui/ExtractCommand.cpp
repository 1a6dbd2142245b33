// The Extract command after its checks in ExtractAll1Click (Main.cpp): the
// folder choice, the run in dlgExtract and the status texts.
#include "Extract.h"
#include "Main.h"

namespace ozlo::gui {

void TfrmMain::RunExtraction()
{
    // Not there yet: the extraction run comes with the extraction dialog.
}

}  // namespace ozlo::gui
