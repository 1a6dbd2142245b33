// The Extract command after its checks in ExtractAll1Click (Main.cpp): the
// folder choice, the run in dlgExtract and the status texts.
#include "Extract.h"
#include "Main.h"

#include "Platform.h"

namespace ozlo::gui {

void TfrmMain::RunExtraction()
{
    try {
        std::string folder = ExtractDir;
        if (!Dialogs().SelectDirectory(this, folder))
            return;
        ExtractDir = folder;
        // Held for the run, whatever a command run in the middle of it does.
        const std::shared_ptr<TTarArchive> archive = Archive;
        archive->Rewind();
        dlgExtract->SetArchive(archive.get());
        SetStatusText(1, "Extracting files...");
        // The separator is always added, also after a root that ends in one.
        dlgExtract->ExtractAll(ExtractDir + PathDelim);
        SetStatusText(1, dlgExtract->ModalResult() == TModalResult::mrCancel ? "Stopped by user" : "Done");
    } catch (const EInOutError&) {
        // A folder or drive that cannot be entered: back to a folder that can,
        // without a word; the status keeps its text.
        SetCurrentDir(DefaultDestination());
    }
}

}  // namespace ozlo::gui
