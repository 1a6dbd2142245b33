#include "ExtractRun.h"

#include "FormatText.h"

#include <algorithm>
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
    for (char c : Name) {
        if (c == ':')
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
    Flush();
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

void TExtractRun::ArchiveProgress(TTarArchive& Sender)
{
    if (Sender.Progress() != display_.FileProgress) {
        display_.FileProgress = Sender.Progress();
        Changed(dpFileProgress);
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

bool TExtractRun::MakeFolderOf(const std::string& path, bool recheck)
{
    const size_t cut = path.find_last_of(PathDelim);
    if (cut == std::string::npos || cut == 0)
        return true;  // no folder part, or the root
    folder_.assign(path, 0, cut);
    if (!recheck && madeFolders_.find(folder_) != madeFolders_.end())
        return true;
    ClearSystemError();
    if (!ForceDirectories(folder_))
        return false;
    // Remember the folder and those above it, down to the destination, so
    // the entries that follow cost no file-system call for them.
    madeFolders_.insert(folder_);
    for (size_t end = folder_.size();;) {
        const size_t i = folder_.rfind(PathDelim, end - 1);
        if (i == std::string::npos || i == 0 || i + 1 < destPrefix_.size())
            break;
        madeFolders_.emplace(folder_, 0, i);
        end = i;
    }
    return true;
}

bool TExtractRun::WriteEntry()
{
    // An entry whose name ends in a separator is a folder: it is made, and no
    // file is written for it.
    const bool isFolder = !path_.empty() && path_.back() == PathDelim;
    for (bool retry = false;; retry = true) {
        std::string error;
        try {
            if (retry)
                archive_->RestartEntry();
            // A retry looks at the folder again: it may have been removed, or
            // its creation may have failed for want of room.
            const bool folderMade = MakeFolderOf(path_, retry);
            if (!isFolder) {
                archive_->ExtractEntryToFile(path_);
                return true;
            }
            if (folderMade)
                return true;
            const int err = LastSystemError();
            error.assign("Cannot create the folder \"").append(folder_).append("\".");
            if (err != 0)
                error.append(" ").append(SystemErrorText(err));
        } catch (const std::exception& e) {
            error = e.what();
        }
        Flush();
        if (!view_.AskRetry(TRetryQuery{std::move(error)}))
            return false;
    }
}

void TExtractRun::StartRun(const std::string& DestPrefix)
{
    destPrefix_ = DestPrefix;
    madeFolders_.clear();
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
    int64_t position = 0, total = 0;
    archive_->GetPosition(position, total);
    if (total <= 0)
        display_.Overall = 0;
    else if (position <= std::numeric_limits<int64_t>::max() / 1000)
        display_.Overall = static_cast<int>(position * 1000 / total);
    else
        display_.Overall = static_cast<int>(static_cast<long double>(position) * 1000 / total);
    position_ = position;
    total_ = total;
    entrySize_ = entry.Size;
    unsigned parts = dpOverall | dpPosition | dpFileSize;
    if (entry.Size > 0) {
        display_.FileName = entry.Name;
        parts |= dpFileName;
    }
    Changed(parts);
}

bool TExtractRun::ExtractEntries()
{
    TTarDirRec entry;
    TReadAheadScope readAhead(*archive_);
    while (archive_->ReadNextEntry(entry)) {
        ShowEntry(entry);
        CleanEntryNameInto(entry.Name, cleaned_);
        if (IsWritableName(cleaned_)) {
            path_.assign(destPrefix_);
            path_ += cleaned_;
            if (!WriteEntry())
                return false;
        }
        MaybeService();
        if (outcome_ == eoStopped)
            return false;
    }
    return true;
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
        if (ExtractEntries()) {
            display_.Overall = 1000;
            Changed(dpOverall);
            outcome_ = eoFinished;
        }
    } catch (...) {
        // The error goes to the caller; the view keeps showing where it stood.
        Flush();
        throw;
    }
    Finish();
}

}  // namespace ozlo
