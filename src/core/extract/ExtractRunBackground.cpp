// The extraction run's small files finished on a second thread: handing
// them over, taking in what the writer did, and asking about its failures
// in their place in the archive.
#include "extract/EntryAttributes.h"
#include "extract/ExtractRun.h"

#include <exception>
#include <string_view>

namespace ozlo {

TExtractRun::THandOver TExtractRun::HandOver(const TTarDirRec& entry, std::string& error)
{
    if (!backgroundWrites_ || archive_->BytesLeft() > TBackgroundWriter::kLargestEntry || !WritesAsFile(entry) ||
        !entry.Sparse.empty())
        return hoNotTaken;
    // A date the system cannot store is reported in its place: waiting first.
    const double seconds = UnixSecondsOf(entry.ModTime);
    if (keep_ && !(seconds >= EarliestFileTime() && seconds <= LatestFileTime()))
        return hoNotTaken;
    if (writer_.Full()) {
        writer_.WaitForRoom();
        CollectFinished(ckFinished);
        if (writeFailed_ && !SettleWrites())
            return hoCancelled;
    }
    // A folder to make, anything standing at the name, or any other trouble
    // takes the way that waits for the files before and asks.
    std::unique_ptr<TFileStream> file = destination_.CreateNewFile(path_);
    if (file == nullptr)
        return hoNotTaken;
    created_ = true;
    TFinishJob& job = writer_.Next();
    job.Data.clear();
    try {
        TAppendStream data(job.Data);
        archive_->CopyEntryData(data);
    } catch (const std::exception& e) {
        error = e.what();
        return hoFailed;
    }
    job.File = std::move(file);
    job.Path = path_;
    destination_.TakeFoldersMadeForEntry(job.MadeFolders);
    job.SetAttributes = keep_;
    job.Mode = PermissionBitsOf(entry) & ~creationMask_;
    job.ModTime = keep_ ? UnixSecondsOf(entry.ModTime) : 0;
    TShownState& shown = shownAt_[writer_.SlotOf(job)];
    SaveShown(shown);
    // A write fails before the copy reports past its start.
    shown.Display.FileProgress = 0;
    writer_.HandOver();
    return hoTaken;
}

void TExtractRun::CompleteWrite(TFinishJob& job)
{
    if (job.PermissionsError != 0)
        ReportAttributeFailure("permissions", job.Path, job.PermissionsError);
    if (job.DateError != 0)
        ReportAttributeFailure("date", job.Path, job.DateError);
    destination_.Written(job.Path);
    written_.Add(std::string_view(job.Path).substr(destPrefix_.size()));
}

void TExtractRun::CollectFinished(TCollect how)
{
    if (how == ckAll)
        writer_.WaitForAll();  // once, not once per job
    while (!writeFailed_) {
        TFinishJob* job = writer_.Oldest(false);
        if (job == nullptr)
            return;
        if (!job->WriteError.empty()) {
            writeFailed_ = true;
            return;
        }
        CompleteWrite(*job);
        writer_.Collect();
    }
}

bool TExtractRun::ViewMayCatchUp()
{
    if (writer_.Empty())
        return true;
    CollectFinished(ckAll);
    return !writeFailed_;
}

bool TExtractRun::SettleWrites()
{
    for (;;) {
        CollectFinished(ckAll);
        if (!writeFailed_)
            return true;
        const bool goOn = AskAboutFailedWrite(*writer_.Oldest(false));
        writeFailed_ = false;
        writer_.Collect();
        if (!goOn) {
            DiscardHandedOver();
            return false;
        }
    }
}

bool TExtractRun::AskAboutFailedWrite(TFinishJob& job)
{
    TShownState now;
    SaveShown(now);
    RestoreShown(shownAt_[writer_.SlotOf(job)]);
    bool created = true;
    for (std::string error = job.WriteError;;) {
        // Not Flush: the jobs after this one wait for the answer.
        ShowChanges();
        switch (view_.AskRetry(TRetryQuery{error})) {
        case eaCancel: return false;
        case eaSkip:
            if (created)
                destination_.Remove(job.Path);
            destination_.RemoveMadeFolders(job.MadeFolders);
            ++notWritten_;
            RestoreShown(now);
            return true;
        case eaRetry:
            try {
                RewriteFailed(job, created);
                RestoreShown(now);
                return true;
            } catch (const EEntryRefused& e) {
                ++notWritten_;
                view_.Report(e.what());
                RestoreShown(now);
                return true;
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
    }
}

void TExtractRun::RewriteFailed(TFinishJob& job, bool& created)
{
    created = false;
    destination_.ForgetFolders();
    destination_.MakeFoldersFor(job.Path);
    const std::unique_ptr<TFileStream> file = destination_.CreateEntryFile(job.Path);
    created = true;
    file->WriteBuffer(job.Data.data(), static_cast<int64_t>(job.Data.size()));
    job.PermissionsError = job.DateError = 0;
    if (job.SetAttributes) {
        job.PermissionsError = file->SetPermissions(job.Mode);
        job.DateError = file->SetModTime(job.ModTime);
    }
    CompleteWrite(job);
}

void TExtractRun::DiscardHandedOver()
{
    const size_t pending = writer_.WaitForAll();
    for (size_t i = 0; i < pending; ++i)
        destination_.Remove(writer_.Pending(i).Path);
    // A folder made for one file may hold the files after it: emptied first.
    for (size_t i = pending; i-- > 0;)
        destination_.RemoveMadeFolders(writer_.Pending(i).MadeFolders);
    for (size_t i = 0; i < pending; ++i)
        writer_.Collect();
}

void TExtractRun::SaveShown(TShownState& state) const
{
    state.Display = display_;
    state.Position = position_;
    state.Total = total_;
    state.EntrySize = entrySize_;
}

void TExtractRun::RestoreShown(const TShownState& state)
{
    display_ = state.Display;
    position_ = state.Position;
    total_ = state.Total;
    entrySize_ = state.EntrySize;
    dirty_ = dpAll;
}

}  // namespace ozlo
