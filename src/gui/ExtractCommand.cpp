// The Extract command after its checks in ExtractAll1Click (Main.cpp): the
// folder choice, the run in dlgExtract and the status texts.
#include "Application.h"
#include "Extract.h"
#include "Main.h"

#include "platform/Platform.h"
#include "tar/WalkEnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace ozlo::gui {

namespace {

std::string Entries(int64_t n)
{
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

// Why nothing can be written in the folder, or "" when a file can be made
// there (tried with a temporary file, removed at once: the folder's mode, a
// read-only file system and the user's rights all show in that one answer).
// A folder that does not exist yet is made by the run.
std::string WriteProblem(const std::string& folder)
{
    const QString dir = QFile::decodeName(folder.c_str());
    if (!QFileInfo(dir).isDir())
        return {};
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".ozlotar-XXXXXX")));
    if (probe.open())
        return {};
    const QByteArray why = probe.errorString().toLocal8Bit();
    return std::string(why.constData(), static_cast<size_t>(why.size()));
}

}  // namespace

std::string TfrmMain::RunStatusText(const TTarArchive& archive) const
{
    // A Cancel in the error prompt stops the run as the Cancel button does;
    // only a run that walked the archive is done.
    if (dlgExtract->ModalResult() != TModalResult::mrOk)
        return "Stopped by user";
    std::string text = extractedDamage_.empty() ? WalkEndText(archive.Outcome()) : extractedDamage_;
    if (const int64_t n = dlgExtract->NotWritten(); n > 0)
        text += (text.empty() ? "" : "; ") + Entries(n) + (n == 1 ? " was" : " were") + " not extracted";
    if (const int64_t n = dlgExtract->AttributeFailures(); n > 0)
        text += (text.empty() ? "" : "; ") + std::string("the dates or permissions of ") + Entries(n) +
                " could not be set";
    return text.empty() ? "Done" : text;
}

void TfrmMain::ShowNotExtracted()
{
    const std::vector<std::string>& lines = dlgExtract->NotExtracted();
    if (lines.empty())
        return;
    TMessageBox box;
    const auto n = static_cast<int64_t>(lines.size());
    box.Text = Entries(n) + (n == 1 ? " was" : " were") + " not extracted. The list below says why; it can be copied.";
    box.Caption = Application().Title;
    box.Type = TMsgDlgType::mtWarning;
    box.Buttons = mbOK;
    for (const std::string& line : lines)
        box.Details += line + "\n";
    Dialogs().MessageBox(DialogParent(), box);
}

void TfrmMain::RunExtraction()
{
    // Whatever the end, the keyboard works in the window at once.
    struct TFocusBack {
        TfrmMain& w;
        ~TFocusBack() { w.TakeFocusBack(); }
    } focusBack{*this};
    try {
        std::string folder = ExtractDir;
        if (!Dialogs().SelectDirectory(this, folder))
            return;
        ExtractDir = folder;
        if (const std::string why = WriteProblem(folder); !why.empty()) {
            MessageDlg("Nothing can be written in the folder \"" + folder + "\" (" + why + "). Choose another folder.",
                       TMsgDlgType::mtError, mbOK);
            return;
        }
        // Held for the run, whatever a command run in the middle of it does.
        const std::shared_ptr<TTarArchive> archive = Archive;
        archive->Rewind();
        dlgExtract->SetArchive(archive.get());
        dlgExtract->SetKeepAttributes(KeepDatesAndPermissions1->isChecked());
        const std::string before = StatusText(1);
        SetStatusText(1, "Extracting files...");
        // The separator is always added, also after a root that ends in one.
        dlgExtract->ExtractAll(ExtractDir + PathDelim);
        if (dlgExtract->OverwriteDeclined()) {
            SetStatusText(1, before);  // nothing was started
            return;
        }
        SetStatusText(1, RunStatusText(*archive));
        ShowNotExtracted();
    } catch (const EInOutError&) {
        // A folder or drive that cannot be entered: back to a folder that can,
        // without a word; the status keeps its text.
        SetCurrentDir(DefaultDestination());
    }
}

}  // namespace ozlo::gui
