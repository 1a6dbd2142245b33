// The Extract command after its checks in ExtractAll1Click (Main.cpp): the
// folder choice, the run in dlgExtract and the status texts.
#include "Extract.h"
#include "Main.h"

#include "platform/Platform.h"
#include "tar/WalkEnd.h"

namespace ozlo::gui {

namespace {

std::string Entries(int64_t n)
{
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

}  // namespace

std::string TfrmMain::RunStatusText(const TTarArchive& archive) const
{
    // A Cancel in the overwrite warning or the error prompt stops the run as
    // the Cancel button does; only a run that walked the archive is done.
    if (dlgExtract->ModalResult() != TModalResult::mrOk)
        return "Stopped by user";
    std::string text = extractedDamage_.empty() ? WalkEndText(archive.Outcome()) : extractedDamage_;
    if (text.empty())
        text = "Done";
    if (const int64_t n = dlgExtract->NotWritten(); n > 0)
        text += "; " + Entries(n) + (n == 1 ? " was" : " were") + " not written";
    if (const int64_t n = dlgExtract->AttributeFailures(); n > 0)
        text += "; the dates or permissions of " + Entries(n) + " could not be set";
    return text;
}

void TfrmMain::RunExtraction(TEntryFilter* filter)
{
    try {
        std::string folder = ExtractDir;
        if (!Dialogs().SelectDirectory(this, folder))
            return;
        ExtractDir = folder;
        RunExtractionInto(ExtractDir, filter);
    } catch (const EInOutError&) {
        // A folder or drive that cannot be entered: back to a folder that can,
        // without a word; the status keeps its text.
        SetCurrentDir(DefaultDestination());
    }
}

void TfrmMain::RunExtractionInto(const std::string& folder, TEntryFilter* filter)
{
    // Held for the run, whatever a command run in the middle of it does.
    const std::shared_ptr<TTarArchive> archive = Archive;
    archive->Rewind();
    dlgExtract->SetArchive(archive.get());
    dlgExtract->SetKeepAttributes(KeepDatesAndPermissions1->isChecked());
    SetStatusText(1, "Extracting files...");
    dlgExtract->SetFilter(filter);
    struct TFilterScope {
        TdlgExtract* dialog;
        ~TFilterScope() { dialog->SetFilter(nullptr); }
    } filterScope{dlgExtract};
    // The separator is always added, also after a root that ends in one.
    dlgExtract->ExtractAll(folder + PathDelim);
    SetStatusText(1, RunStatusText(*archive));
}

}  // namespace ozlo::gui
