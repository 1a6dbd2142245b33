#include "extract/ExtractRun.h"

#include "extract/EntryAttributes.h"
#include "text/FormatText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>

namespace ozlo {

// ---- entry names ------------------------------------------------------------

void CleanEntryNameInto(std::string_view Name, std::string& out, char Delim)
{
    out.clear();
    out.reserve(Name.size());
    const bool slashToDelim = Delim != '/';
    const bool dropColons = Delim == '\\';
    for (char c : Name) {
        if (c == ':' && dropColons)
            continue;
        out.push_back(slashToDelim && c == '/' ? Delim : c);
    }
    // Pairs of separators become one: a run of n keeps n/2 rounded up.
    size_t w = 0;
    for (size_t r = 0; r < out.size();) {
        if (out[r] == Delim && r + 1 < out.size() && out[r + 1] == Delim) {
            out[w++] = Delim;
            r += 2;
        } else {
            out[w++] = out[r++];
        }
    }
    out.resize(w);
    const size_t lead = out.find_first_not_of(Delim);
    out.erase(0, lead == std::string::npos ? out.size() : lead);
}

std::string CleanEntryName(std::string_view Name, char Delim)
{
    std::string out;
    CleanEntryNameInto(Name, out, Delim);
    return out;
}

bool IsWritableName(std::string_view Cleaned, char Delim)
{
    if (Cleaned.empty())
        return false;
    size_t start = 0;
    for (;;) {
        const size_t end = Cleaned.find(Delim, start);
        const std::string_view part =
            Cleaned.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

bool NamesFolder(std::string_view Cleaned, char Delim)
{
    if (Cleaned.empty())
        return false;
    if (Cleaned.back() == Delim)
        return true;
    return Cleaned.back() == '.' && (Cleaned.size() == 1 || Cleaned[Cleaned.size() - 2] == Delim);
}

// ---- the run ----------------------------------------------------------------

void TExtractRun::SetArchive(TTarArchive* Archive)
{
    archive_ = Archive;
    if (archive_ != nullptr)
        archive_->SetProgressHandler([this](TTarArchive& sender) { ArchiveProgress(sender); });
}

void TExtractRun::Stop()
{
    outcome_ = eoStopped;
    if (archive_ != nullptr)
        archive_->RequestStop();
}

void TExtractRun::Changed(unsigned parts)
{
    dirty_ |= parts;
    if (refresh_.count() == 0)
        Flush();
}

void TExtractRun::Flush()
{
    if (dirty_ != 0 && ViewMayCatchUp())
        ShowChanges();
}

void TExtractRun::ShowChanges()
{
    if (dirty_ == 0)
        return;
    if (dirty_ & dpPosition) {
        display_.Position.assign("Extracting at position ");
        AppendSizeText(display_.Position, position_, settings_);
        display_.Position.append(" of ");
        AppendSizeText(display_.Position, total_, settings_);
    }
    if (dirty_ & dpFileSize) {
        display_.FileSize.clear();
        AppendSizeText(display_.FileSize, entrySize_, settings_);
    }
    const unsigned parts = dirty_;
    dirty_ = 0;
    view_.ShowState(display_, parts);
}

void TExtractRun::Service(std::chrono::steady_clock::time_point now)
{
    if (!ViewMayCatchUp())
        return;
    ShowChanges();
    lastService_ = now;
    view_.ServiceUI();
    if (view_.StopRequested())
        Stop();
}

void TExtractRun::MaybeService()
{
    if (refresh_.count() == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastService_ >= refresh_)
        Service(now);
}

int TExtractRun::OverallAt(int64_t position) const
{
    if (total_ <= 0)
        return 0;
    if (position <= std::numeric_limits<int64_t>::max() / 1000)
        return static_cast<int>(position * 1000 / total_);
    return static_cast<int>(static_cast<long double>(position) * 1000 / total_);
}

void TExtractRun::ArchiveProgress(TTarArchive& Sender)
{
    if (Sender.Progress() != display_.FileProgress) {
        display_.FileProgress = Sender.Progress();
        // The overall bar moves with the entry's bytes, so that one large
        // file does not hold it still until the end.
        const auto copied = static_cast<int64_t>(static_cast<long double>(entrySize_) * Sender.Progress() / 100);
        const int overall = std::min(OverallAt(position_ + copied), 1000);
        const unsigned overallChanged = overall > display_.Overall ? dpOverall : 0u;
        display_.Overall = std::max(overall, display_.Overall);
        Changed(dpFileProgress | overallChanged);
        if (refresh_.count() == 0) {
            Service(std::chrono::steady_clock::now());
            return;
        }
    }
    // Throttled: serviced by the clock, also while a long copy reports the
    // same percentage chunk after chunk, so Cancel answers quickly.
    MaybeService();
}

void TExtractRun::Finish()
{
    Flush();
    view_.RunEnded();
}

double UnixSecondsOf(double dateTime)
{
    // Whole microseconds: the date-time value carries no finer detail.
    return std::round((dateTime - UnixDateDelta) * 86400.0 * 1e6) / 1e6;
}

unsigned PermissionBitsOf(const TTarDirRec& entry)
{
    unsigned mode = 0;
    for (int i = 0; i < 9; ++i)
        if (entry.Permissions.Contains(static_cast<TTarAccessRight>(i)))
            mode |= 0400u >> i;
    return mode;
}

void TExtractRun::ReportAttributeFailure(const char* what, const std::string& path, int err)
{
    ++attributeFailures_;
    view_.Report(std::string("Cannot set the ") + what + " of \"" + path + "\". " + SystemErrorText(err));
}

double TExtractRun::FileTimeOf(const TTarDirRec& entry, const std::string& path)
{
    const double seconds = UnixSecondsOf(entry.ModTime);
    if (seconds > LatestFileTime()) {
        view_.Report("The date of \"" + path + "\" lies past the latest date the system can store; it gets that latest date.");
        return LatestFileTime();
    }
    if (!(seconds >= EarliestFileTime())) {
        view_.Report("The date of \"" + path + "\" lies before the earliest date the system can store; it gets that earliest date.");
        return EarliestFileTime();
    }
    return seconds;
}

void TExtractRun::KeepAttributesOf(TFileStream& file, const TTarDirRec& entry)
{
    if (const int err = file.SetPermissions(PermissionBitsOf(entry) & ~creationMask_); err != 0)
        ReportAttributeFailure("permissions", path_, err);
    if (const int err = file.SetModTime(FileTimeOf(entry, path_)); err != 0)
        ReportAttributeFailure("date", path_, err);
}

void TExtractRun::WriteFile(const TTarDirRec& entry)
{
    destination_.MakeFoldersFor(path_);
    const std::unique_ptr<TFileStream> file = destination_.CreateEntryFile(path_);
    created_ = true;
    archive_->CopyEntryData(*file);
    if (keep_)
        KeepAttributesOf(*file, entry);
    destination_.Written(path_);
    written_.Add(cleaned_);
}

namespace {

// The name a hard link leads to, as GNU tar takes it: cleaned, and with
// everything up to its last ".." part dropped ("../x" is "x"), so that it
// names something inside the folder.
void LinkTargetInto(std::string_view LinkName, std::string& out)
{
    CleanEntryNameInto(LinkName, out);
    size_t keepFrom = 0;
    for (size_t start = 0; start <= out.size();) {
        size_t end = out.find(PathDelim, start);
        if (end == std::string::npos)
            end = out.size();
        if (out.compare(start, end - start, "..") == 0)
            keepFrom = end + 1;
        start = end + 1;
    }
    out.erase(0, std::min(keepFrom, out.size()));
    out.erase(0, std::min(out.find_first_not_of(PathDelim), out.size()));
}

}  // namespace

void TExtractRun::WriteHardLink(const TTarDirRec& entry)
{
    std::string_view linkName = entry.LinkName;
    if (filter_ != nullptr) {
        name_ = entry.LinkName;
        filter_->RenameLinkTarget(name_);
        linkName = name_;
    }
    LinkTargetInto(linkName, linkTarget_);
    const std::string target = destPrefix_ + linkTarget_;
    if (const std::string* linkTo = destination_.PendingLinkTarget(target)) {
        // Another name of a symbolic link: a symbolic link to the same place.
        const std::string sameTarget = *linkTo;
        destination_.MakeFoldersFor(path_);
        destination_.AddSymbolicLink(path_, sameTarget, keep_ ? FileTimeOf(entry, path_) : 0);
        return;
    }
    const std::string refused = "Not written: \"" + path_ + "\". It is a hard link to \"" + entry.LinkName + "\", ";
    if (linkTarget_.empty() || NamesFolder(linkTarget_) || destination_.IsFolder(target))
        throw EEntryRefused(refused + "which is a folder; a folder cannot have a hard link.");
    // The target may also have been left out of a chosen part of the
    // archive: its data is not at hand, and an empty file would pass for the
    // real one.
    if (!written_.Contains(linkTarget_))
        throw EEntryRefused(refused + "which is not a file written before it in this run.");
    if (linkTarget_ == cleaned_)
        return;  // a link to itself: the file is there
    destination_.MakeFoldersFor(path_);
    destination_.LinkFile(target, path_);
    destination_.Written(path_);
    written_.Add(cleaned_);
}

bool TExtractRun::WritesAsFile(const TTarDirRec& entry) const
{
    return entry.FileType != tfDirectory && !NamesFolder(cleaned_) &&
           !(entry.FileType == tfSymbolicLink && kSymbolicLinks) && entry.FileType != tfLink;
}

void TExtractRun::WriteOnce(const TTarDirRec& entry)
{
    if (WritesAsFile(entry)) {
        WriteFile(entry);
    } else if (entry.FileType == tfDirectory || NamesFolder(cleaned_)) {
        destination_.MakeFolder(path_);
        if (keep_)
            folderAttributes_.push_back({path_, FileTimeOf(entry, path_), PermissionBitsOf(entry)});
    } else if (entry.FileType == tfSymbolicLink && kSymbolicLinks) {
        destination_.MakeFoldersFor(path_);
        destination_.AddSymbolicLink(path_, entry.LinkName, keep_ ? FileTimeOf(entry, path_) : 0);
    } else {
        WriteHardLink(entry);
    }
}

bool TExtractRun::WriteEntry(const TTarDirRec& entry)
{
    if (writeFailed_ && !SettleWrites())
        return false;
    destination_.BeginEntry();
    std::string error;
    created_ = false;
    switch (HandOver(entry, error)) {
    case hoTaken: return true;
    case hoCancelled: return false;
    case hoNotTaken:
    case hoFailed: break;
    }
    if (!SettleWrites()) {
        if (created_)
            destination_.Remove(path_);  // made after the file that failed
        destination_.RemoveFoldersMadeForEntry();
        return false;
    }
    return WriteAsking(entry, std::move(error));
}

bool TExtractRun::WriteAsking(const TTarDirRec& entry, std::string error)
{
    for (bool retry = false;; retry = true) {
        if (error.empty()) {
            created_ = false;
            try {
                if (retry) {
                    archive_->RestartEntry();
                    // The folders may have been removed or made in the meantime.
                    destination_.ForgetFolders();
                }
                WriteOnce(entry);
                return true;
            } catch (const EEntryRefused& e) {
                ++notWritten_;
                destination_.RemoveFoldersMadeForEntry();
                view_.NotWritten(entry.Name, e.what());
                return true;
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
        Flush();
        switch (view_.AskRetry(TRetryQuery{error})) {
        case eaCancel:
            destination_.RemoveFoldersMadeForEntry();
            return false;
        case eaRetry: break;
        case eaSkip:
            if (created_)
                destination_.Remove(path_);
            destination_.RemoveFoldersMadeForEntry();
            ++notWritten_;
            view_.Skipped(entry.Name, error);
            // The walk passes over what is left of the entry's data.
            archive_->RestartEntry();
            return true;
        }
        error.clear();
    }
}

// The reader's questions and notices come after what the files handed over
// before them have to ask.
class TExtractRun::TSettlingPrompts : public TTarPrompts {
public:
    explicit TSettlingPrompts(TExtractRun& run) : run_(run), inner_(run.archive_->Prompts())
    {
        run_.archive_->SetPrompts(this);
    }
    ~TSettlingPrompts() override { run_.archive_->SetPrompts(inner_); }
    TSettlingPrompts(const TSettlingPrompts&) = delete;
    TSettlingPrompts& operator=(const TSettlingPrompts&) = delete;

    bool Ask(const TCorruptHeaderQuery& Query) override { return Settled() && inner_->Ask(Query); }
    void Tell(const TSizeAdjustedNotice& Notice) override
    {
        if (Settled())
            inner_->Tell(Notice);
    }

private:
    bool Settled()
    {
        if (!run_.SettleWrites())
            run_.cancelled_ = true;
        return !run_.cancelled_;
    }

    TExtractRun& run_;
    TTarPrompts* inner_;
};

std::string TExtractRun::NameBelowPrefix(const std::string& path) const
{
    if (path.compare(0, destPrefix_.size(), destPrefix_) == 0)
        return path.substr(destPrefix_.size());
    return path;
}

void TExtractRun::MakeSymbolicLinks()
{
    std::vector<TDestination::TPendingLink>& links = destination_.PendingLinks();
    for (size_t i = 0; i < links.size(); ++i) {
        const TDestination::TPendingLink& link = links[i];
        if (!link.Live)
            continue;
        for (;;) {
            try {
                destination_.MakeSymbolicLink(link);
                if (keep_)
                    if (const int err = destination_.SetModTime(link.Path, link.ModTime); err != 0)
                        ReportAttributeFailure("date", link.Path, err);
                break;
            } catch (const EEntryRefused& e) {
                ++notWritten_;
                view_.NotWritten(NameBelowPrefix(link.Path), e.what());
                break;
            } catch (const std::exception& e) {
                Flush();
                const TErrorAnswer answer = view_.AskRetry(TRetryQuery{e.what()});
                if (answer == eaRetry)
                    continue;
                ++notWritten_;
                if (answer == eaSkip) {
                    view_.Skipped(NameBelowPrefix(link.Path), e.what());
                    break;
                }
                for (size_t j = i + 1; j < links.size(); ++j)
                    notWritten_ += links[j].Live ? 1 : 0;
                links.clear();
                return;
            }
        }
    }
    links.clear();
}

void TExtractRun::CompleteDestination()
{
    destination_.ForgetFolders();
    MakeSymbolicLinks();
    // Last, as every entry written into a folder changes its time.
    for (auto it = folderAttributes_.rbegin(); it != folderAttributes_.rend(); ++it) {
        try {
            const TDestination::TAttributeErrors errors =
                destination_.SetFolderAttributes(it->Path, it->Mode & ~creationMask_, it->ModTime);
            if (errors.Permissions != 0)
                ReportAttributeFailure("permissions", it->Path, errors.Permissions);
            if (errors.Date != 0)
                ReportAttributeFailure("date", it->Path, errors.Date);
        } catch (const EOzloError& e) {
            ++attributeFailures_;
            view_.Report(std::string("Cannot set the date and permissions of \"") + it->Path + "\". " + e.what());
        }
    }
    folderAttributes_.clear();
}

void TExtractRun::StartRun(const std::string& DestPrefix)
{
    destPrefix_ = DestPrefix;
    destination_.Begin(DestPrefix, archive_->Identity(), &written_);
    written_.Clear();
    writeFailed_ = cancelled_ = false;
    folderAttributes_.clear();
    notWritten_ = attributeFailures_ = 0;
    creationMask_ = keep_ ? CreationMask() : 0;
    // The entry's bar keeps the last run's value until the first copy reports.
    display_.Overall = 0;
    display_.Position.clear();
    display_.FileName.clear();
    display_.FileSize.clear();
    dirty_ = 0;
    outcome_ = eoNone;
    view_.RunStarting();
    lastService_ = std::chrono::steady_clock::now();
}

void TExtractRun::ShowEntry(const TTarDirRec& entry)
{
    entrySize_ = entry.Size;
    unsigned parts = UpdatePosition() | dpFileSize;
    if (entry.Size > 0) {
        display_.FileName = entry.Name;
        parts |= dpFileName;
    }
    Changed(parts);
}

unsigned TExtractRun::UpdatePosition()
{
    int64_t position = 0, total = 0;
    archive_->GetPosition(position, total);
    position_ = position;
    total_ = total;
    display_.Overall = OverallAt(position);
    return dpOverall | dpPosition;
}

bool TExtractRun::Takes(int64_t index, const TTarDirRec& entry)
{
    name_ = entry.Name;
    return filter_ == nullptr || filter_->Take(index, entry, name_);
}

bool TExtractRun::ExtractEntries()
{
    TTarDirRec entry;
    TReadAheadScope readAhead(*archive_);
    TSettlingPrompts prompts(*this);
    const bool walked = WalkEntries(entry);
    return SettleWrites() && walked;
}

bool TExtractRun::WalkEntries(TTarDirRec& entry)
{
    for (int64_t index = 0; archive_->ReadNextEntry(entry); ++index) {
        if (cancelled_)
            return false;
        const bool taken = Takes(index, entry);
        if (taken) {
            ShowEntry(entry);
            CleanEntryNameInto(name_, cleaned_);
        } else {
            Changed(UpdatePosition());
        }
        if (!taken) {
            // Passed over: not chosen.
        } else if (IsWritableName(cleaned_)) {
            path_.assign(destPrefix_);
            path_ += cleaned_;
            if (!WriteEntry(entry))
                return false;
        } else if (!cleaned_.empty()) {
            // An empty name (the root folder "/") is nothing to write; a ".."
            // part would lead out of the folder, and the user is told.
            if (!SettleWrites())
                return false;
            ++notWritten_;
            view_.NotWritten(entry.Name, "Not written: \"" + entry.Name +
                                             "\" has a \"..\" part, which would lead outside the folder.");
        }
        if (afterEntry_)
            afterEntry_(entry);
        MaybeService();
        if (outcome_ == eoStopped)
            return false;
    }
    return !cancelled_;
}

void TExtractRun::ExtractAll(const std::string& DestPrefix)
{
    if (archive_ == nullptr)
        throw EOzloError("There is no archive to extract.");
    StartRun(DestPrefix);
    std::string folder = DestPrefix;
    if (!folder.empty() && folder.back() == PathDelim)
        folder.pop_back();
    // An empty folder (one the folder dialog has just made) holds nothing to
    // overwrite.
    if (DirectoryHasEntries(folder) && !view_.ConfirmOverwrite(TOverwriteQuery{folder})) {
        Finish();
        return;
    }
    try {
        const bool walked = ExtractEntries();
        CompleteDestination();
        if (walked) {
            display_.Overall = 1000;
            Changed(dpOverall);
            outcome_ = eoFinished;
        }
    } catch (...) {
        // The files handed over before the error come first: a Cancel for
        // one of them ends the run before the error was met.
        const bool goOn = SettleWrites();
        CompleteDestination();
        if (!goOn) {
            Finish();
            return;
        }
        // The error goes to the caller; the view keeps showing where it stood.
        Flush();
        throw;
    }
    Finish();
}

}  // namespace ozlo
