#include "MainWindowLogic.h"

#include "AppTexts.h"
#include "DropRule.h"
#include "input/ArchiveInput.h"
#include "platform/Platform.h"
#include "tar/WalkEnd.h"

namespace ozlo::app {

TMainWindowLogic::TMainWindowLogic(TMainView& View) : ExtractDir(DefaultDestination()), view_(View) {}

void TMainWindowLogic::Start(const std::vector<std::string>& Params)
{
    if (!Params.empty())
        LoadArchive(Params.front());
}

// ---- the listing ------------------------------------------------------

void TMainWindowLogic::ShowEntries(bool Visible)
{
    view_.ShowEntries(Visible);
}

void TMainWindowLogic::EndEntries()
{
    if (listed_ == 0)
        emptyRow_ = true;
    view_.EndEntries();
}

namespace {

// Thrown from the progress of an open to end it: Escape was pressed, or
// another open took over the window.
struct TOpenEnded {};

}  // namespace

void TMainWindowLogic::LoadArchive(const std::string& FileName)
{
    view_.ShowStatus(LoadingText(FileName));
    view_.ClearEntries();
    listed_ = 0;
    firstNameEmpty_ = false;
    emptyRow_ = false;
    Archive.reset();
    ArchiveName.clear();
    extractedDamage_.clear();
    testedDamage_.clear();
    recoveredDamage_.clear();
    properties_ = TArchiveProperties{};
    properties_.FileName = FileName;
    const uint64_t listing = ++listings_;
    opening_ = listing;
    stopOpen_ = false;
    view_.ShowEmptyHint(false);
    // However this open ends, the hint shows again when no archive is open.
    struct TOpenScope {
        TMainWindowLogic& logic;
        uint64_t listing;
        ~TOpenScope()
        {
            if (logic.opening_ == listing)
                logic.opening_ = 0;
            logic.view_.ShowEmptyHint(logic.Archive == nullptr && logic.opening_ == 0);
        }
    } scope{*this, listing};

    TArchiveInput input(FileName, settings_);
    // A pipe is no file whose size can be asked for once it is read.
    const bool fromPipe = input.MakesCopy(TPipeUse::ReadAgain);
    if (!PrepareInput(input, FileName, listing)) {
        if (listing == listings_) {  // Escape; not another open
            EndEntries();
            view_.ShowStatus(kStoppedStatus);
            view_.ShowCaption(kCaption);
            view_.EnableExtract(false);
        }
        return;
    }
    if (listing != listings_)
        return;  // another listing took over the window meanwhile
    Archive = std::make_shared<TTarArchive>(input.ReleaseStream(), true);
    ArchiveName = FileName;
    Archive->SetPrompts(&view_.ReaderPrompts());
    Archive->Rewind();
    NoteArchiveFile(input, fromPipe);
    if (ListEntries(listing))
        ShowListingEnd(input, FileName);
}

bool TMainWindowLogic::PrepareInput(TArchiveInput& Input, const std::string& FileName, uint64_t Listing)
{
    // A compressed file is read in place while it is listed; an archive from
    // a pipe is first copied (and decompressed) into a temporary file, as
    // Extract... reads it again: the window stays responsive meanwhile, and
    // its caption names the archive being opened.
    if (Input.MakesCopy(TPipeUse::ReadAgain))
        view_.ShowCaption(ArchiveCaption(FileName));
    try {
        Input.Prepare([&](const TCopyProgress& p) {
            view_.ShowStatus(DecompressingText(FileName, p, settings_));
            view_.ProcessMessages();
            // A later open owns the status bar now, or Escape was pressed:
            // the decompression stops.
            if (Listing != listings_ || stopOpen_)
                throw TOpenEnded{};
        });
    } catch (const TOpenEnded&) {
        return false;
    }
    return true;
}

void TMainWindowLogic::StopOpen()
{
    if (opening_ != 0)
        stopOpen_ = true;
}

bool TMainWindowLogic::ListEntries(uint64_t Listing)
{
    ShowEntries(false);
    int64_t count = 0;
    // A command run at a processing point (the message processing after every
    // 1000th entry, or a box) may have started another listing, which then
    // owns the window: this one ends without touching it, but never leaves
    // the list hidden.
    auto superseded = [&] { return Listing != listings_; };
    bool stopped = false;
    TTarDirRec entry;
    try {
        for (;;) {
            if (superseded()) {
                ShowEntries(true);
                return false;
            }
            const std::shared_ptr<TTarArchive> archive = Archive;
            if (!archive || !archive->ReadNextEntry(entry))
                break;
            if (stopOpen_) {
                stopped = true;  // Escape: the entries listed so far stay
                break;
            }
            if (superseded())
                continue;
            ++count;
            if (count == 10000) {
                if (!view_.AskYesNo(kTenThousandQuestion)) {
                    properties_.ListingEnd = kFirstEntriesOnly;
                    break;
                }
                if (superseded())
                    continue;
            }
            if (listed_ == 0)
                firstNameEmpty_ = entry.Name.empty();
            ++listed_;
            properties_.Count(entry);
            view_.AddEntry(entry);
            if (count % 1000 == 0) {
                view_.ShowCaption(CountCaption(count));
                view_.ProcessMessages();
            }
        }
    } catch (const std::exception& e) {
        ListingFailed(superseded(), e.what());
        throw;
    } catch (...) {
        ListingFailed(superseded(), "The archive could not be read to its end.");
        throw;
    }
    if (superseded()) {
        ShowEntries(true);
        return false;
    }
    properties_.Styles = Archive->StylesSeen();
    if (stopped) {
        properties_.ListingEnd = kStoppedStatus;
        EndEntries();
        view_.ShowStatus(kStoppedStatus);
        view_.ShowCaption(ArchiveCaption(ArchiveName));
        view_.EnableExtract(HasEntries());
        return false;
    }
    return true;
}

void TMainWindowLogic::ListingFailed(bool Superseded, const std::string& Why)
{
    // The reader failed: show what was read so far, then let the error go
    // on to the error box. Status and caption stay as they are.
    if (Superseded) {
        ShowEntries(true);
        return;
    }
    properties_.ListingEnd = Why;
    if (Archive)
        properties_.Styles = Archive->StylesSeen();
    EndEntries();
    view_.EnableExtract(HasEntries());
}

void TMainWindowLogic::ShowListingEnd(const TArchiveInput& Input, const std::string& FileName)
{
    EndEntries();
    // A listing that did not reach the end of the archive says why; damaged
    // compressed data is the reason the tar inside it ends early.
    // A listing stopped at a question answered No says so, whatever lies
    // further on in the compressed data.
    const bool declined = Archive->Outcome().Outcome == woRecoveryDeclined;
    const std::string damage = declined ? std::string() : Input.DamageMessage("the entries before it are listed.");
    extractedDamage_ = declined ? std::string() : Input.DamageMessage("the entries before it were extracted.");
    testedDamage_ = declined ? std::string() : Input.DamageMessage("the entries before it were read.");
    const std::string walkEnd = damage.empty() ? WalkEndText(Archive->Outcome()) : damage;
    const TRecoveredDamage recovered = RecoveredDamageText(Input, *Archive, settings_);
    recoveredDamage_ = recovered.Status;
    const std::string status = walkEnd.empty() ? recovered.Status : walkEnd;
    view_.ShowStatus(status.empty() ? "Ready" : status);
    if (properties_.ListingEnd.empty())
        properties_.ListingEnd = status.empty() ? kWholeArchiveRead : status;
    view_.ShowCaption(ArchiveCaption(FileName));
    view_.EnableExtract(HasEntries());
    std::string warning = recovered.Details;
    if (!damage.empty())
        warning += (warning.empty() ? "" : "\n") + damage;
    if (!warning.empty())
        view_.Warn(warning);
}

void TMainWindowLogic::NoteArchiveFile(const TArchiveInput& Input, bool FromPipe)
{
    if (Input.Compression() != TCompression::None)
        properties_.Compression = CompressionName(Input.Compression());
    properties_.FileSize = -1;
    properties_.FromPipe = FromPipe;
    if (!FromPipe) {
        try {
            // Shared as the input shares it, which holds it open still.
            properties_.FileSize = TFileStream(properties_.FileName, fmOpenRead | fmShareDenyWrite).Size();
        } catch (const std::exception&) {
            // Gone since it was listed: the size stays unknown.
        }
    }
}

void TMainWindowLogic::PropertiesCommand()
{
    if (!Archive || Opening()) {
        view_.Inform(Opening() ? kStillReading : kNoArchiveOpen);
        return;
    }
    view_.ShowProperties(PropertyLines(properties_, settings_));
}

// ---- open commands ----------------------------------------------------

std::string FolderOf(const std::string& Path)
{
    size_t cut = Path.find_last_of(PathDelim == '\\' ? "\\/" : "/");
    if (cut == std::string::npos)
        return {};
    // The root keeps its separator ("/", "c:\").
    if (cut == 0 || (PathDelim == '\\' && cut == 2 && Path[1] == ':'))
        ++cut;
    return Path.substr(0, cut);
}

void TMainWindowLogic::OpenCommand()
{
    if (view_.ExtractionRunning())
        return;
    // The open archive's folder first, where there is one.
    const std::string initialDir = Archive != nullptr ? FolderOf(ArchiveName) : std::string();
    std::string fileName;
    if (!view_.ChooseArchive(initialDir, fileName))
        return;
    LoadArchive(fileName);
}

void TMainWindowLogic::DropCommand(const std::vector<std::string>& Files)
{
    if (view_.ExtractionRunning())
        return;
    const std::string name = ArchiveToOpen(Files);
    if (!name.empty())
        LoadArchive(name);
}

// ---- the Extract command ------------------------------------------------

void TMainWindowLogic::ExtractCommand()
{
    if (view_.ExtractionRunning())
        return;
    if (!Archive && opening_ != 0) {
        view_.Inform(kStillReading);
        return;
    }
    // Only a list that holds its single empty row, or an entry without a
    // name alone, has nothing to extract.
    const bool nothing = (listed_ == 0 && emptyRow_) || (listed_ == 1 && firstNameEmpty_);
    if (!Archive || nothing)
        throw EOzloError(kNothingToExtract);
    RunExtraction();
}

void TMainWindowLogic::ExtractSelectedCommand(TChosenEntries& Chosen)
{
    if (view_.ExtractionRunning())
        return;
    if (!Archive || !HasEntries())
        throw EOzloError(kNothingToExtract);
    if (Chosen.Empty())
        throw EOzloError("No entry is selected: select the entries to extract first.");
    RunExtraction(&Chosen);
}

void TMainWindowLogic::ShowFindCount(bool WasFiltering, const std::string& Filter, int64_t Shown, int64_t All)
{
    if (Filter.empty()) {
        if (WasFiltering && view_.Status() == countText_)
            view_.ShowStatus(statusBeforeFind_);
        return;
    }
    if (!WasFiltering)
        statusBeforeFind_ = view_.Status();
    countText_ = std::to_string(Shown) + " of " + std::to_string(All) + (All == 1 ? " entry" : " entries");
    view_.ShowStatus(countText_);
}

std::string TMainWindowLogic::RunStatusText(const TTarArchive& Archive) const
{
    const TExtractRun& run = view_.Extraction();
    TRunSummary summary;
    summary.Outcome = run.Outcome();
    summary.EndText = extractedDamage_.empty() ? WalkEndText(Archive.Outcome()) : extractedDamage_;
    if (summary.EndText.empty())
        summary.EndText = recoveredDamage_;
    summary.NotWritten = run.NotWritten();
    summary.AttributeFailures = run.AttributeFailures();
    return app::RunStatusText(summary);
}

void TMainWindowLogic::ShowNotExtracted()
{
    const std::vector<std::string> lines = view_.NotExtracted();
    if (!lines.empty())
        view_.WarnWithList(NotExtractedText(static_cast<int64_t>(lines.size())), lines);
}

void TMainWindowLogic::RunExtraction(TEntryFilter* Filter)
{
    // Whatever the end, the keyboard works in the window at once.
    struct TFocusBack {
        TMainView& view;
        ~TFocusBack() { view.TakeFocusBack(); }
    } focusBack{view_};
    try {
        std::string folder = ExtractDir;
        if (!view_.ChooseFolder(folder))
            return;
        ExtractDir = folder;
        if (const std::string why = view_.WriteProblem(folder); !why.empty())
            throw EOzloError(WriteProblemText(folder, why));
        RunExtractionInto(ExtractDir, Filter);
    } catch (const EInOutError&) {
        // A folder or drive that cannot be entered: back to a folder that can,
        // without a word; the status keeps its text.
        SetCurrentDir(DefaultDestination());
    }
}

void TMainWindowLogic::RunExtractionInto(const std::string& Folder, TEntryFilter* Filter)
{
    // Held for the run, whatever a command run in the middle of it does.
    const std::shared_ptr<TTarArchive> archive = Archive;
    archive->Rewind();
    TExtractRun& run = view_.Extraction();
    run.SetArchive(archive.get());
    run.SetKeepAttributes(KeepDatesAndPermissions);
    run.SetFilter(Filter);
    struct TFilterScope {
        TExtractRun& run;
        ~TFilterScope() { run.SetFilter(nullptr); }
    } filterScope{run};
    const std::string before = view_.Status();
    view_.ShowStatus(kExtractingStatus);
    // The separator is always added, also after a root that ends in one.
    run.ExtractAll(Folder + PathDelim);
    if (view_.OverwriteDeclined()) {
        view_.ShowStatus(before);  // nothing was started
        return;
    }
    view_.ShowStatus(RunStatusText(*archive));
    ShowNotExtracted();
}

}  // namespace ozlo::app
