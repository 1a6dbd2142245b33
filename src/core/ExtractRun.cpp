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

// ---- reading the archive during a run ---------------------------------------

namespace {

// The archive's stream seen through a read-ahead buffer for the length of a
// run: the headers and the data of small entries, which follow each other in
// the file, come many at a time instead of two system calls per entry. Large
// reads (a big entry's chunks) go straight to the stream.
class TReadAheadStream : public TStream {
public:
    explicit TReadAheadStream(TStream& base) : base_(base), pos_(base.Position()) {}

    int64_t Read(void* buffer, int64_t count) override
    {
        if (count <= 0)
            return 0;
        auto* out = static_cast<char*>(buffer);
        int64_t done = 0;
        if (pos_ >= start_ && pos_ < start_ + length_) {
            done = std::min(count, start_ + length_ - pos_);
            std::memcpy(out, buffer_.get() + (pos_ - start_), static_cast<size_t>(done));
            pos_ += done;
        }
        const int64_t rest = count - done;
        if (rest == 0)
            return done;
        base_.SetPosition(pos_);
        if (rest >= kDirect) {
            const int64_t n = base_.Read(out + done, rest);
            pos_ += n;
            return done + n;
        }
        if (!buffer_)
            buffer_ = std::make_unique<char[]>(static_cast<size_t>(kBufferSize));
        try {
            length_ = base_.Read(buffer_.get(), kBufferSize);
        } catch (...) {
            // A stream that fails somewhere ahead: read just what was asked,
            // so the failure shows where it lies.
            length_ = 0;
            base_.SetPosition(pos_);
            const int64_t n = base_.Read(out + done, rest);
            pos_ += n;
            return done + n;
        }
        start_ = pos_;
        const int64_t n = std::min(rest, length_);
        std::memcpy(out + done, buffer_.get(), static_cast<size_t>(n));
        pos_ += n;
        return done + n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        switch (origin) {
        case TSeekOrigin::soBeginning: pos_ = offset; break;
        case TSeekOrigin::soCurrent: pos_ += offset; break;
        case TSeekOrigin::soEnd: pos_ = base_.Size() + offset; break;
        }
        return pos_;
    }
    int64_t Size() override { return base_.Size(); }

private:
    static constexpr int64_t kBufferSize = 64 * 1024;
    static constexpr int64_t kDirect = 32 * 1024;

    TStream& base_;
    int64_t pos_;
    std::unique_ptr<char[]> buffer_;
    int64_t start_ = 0, length_ = 0;  // the part of the file in buffer_
};

// Puts the read-ahead stream in front of the archive's own for one run and
// takes it away again, with the archive's stream where the run left it.
class TReadAheadScope {
public:
    explicit TReadAheadScope(TTarArchive& archive)
        : archive_(archive), original_(archive.Stream), ahead_(*archive.Stream)
    {
        archive_.Stream = &ahead_;
    }
    ~TReadAheadScope()
    {
        archive_.Stream = original_;
        original_->SetPosition(ahead_.Position());
    }
    TReadAheadScope(const TReadAheadScope&) = delete;
    TReadAheadScope& operator=(const TReadAheadScope&) = delete;

private:
    TTarArchive& archive_;
    TStream* original_;
    TReadAheadStream ahead_;
};

}  // namespace

// ---- the run ----------------------------------------------------------------

void TExtractRun::SetArchive(TTarArchive* Archive)
{
    archive_ = Archive;
    if (archive_ != nullptr)
        archive_->SetProgressHandler([this](TTarArchive& sender) { ArchiveProgress(sender); });
}

void TExtractRun::Stop()
{
    modalResult_ = mrCancel;
    if (archive_ != nullptr)
        archive_->Abort = true;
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
    if (Sender.Progress != display_.FileProgress) {
        display_.FileProgress = Sender.Progress;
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

bool TExtractRun::WriteEntry(int64_t position, int64_t pending)
{
    // An entry whose name ends in a separator is a folder: it is made, and no
    // file is written for it.
    const bool isFolder = !path_.empty() && path_.back() == PathDelim;
    for (bool retry = false;; retry = true) {
        std::string error;
        try {
            if (retry) {
                archive_->SeekTo(position);
                archive_->BytesLeft = pending;
            }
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
        if (!view_.AskRetry(kErrorPromptPrefix + error))
            return false;
    }
}

void TExtractRun::ExtractAll(const std::string& DestPrefix)
{
    if (archive_ == nullptr)
        throw EOzloError("There is no archive to extract.");
    destPrefix_ = DestPrefix;
    madeFolders_.clear();
    TTarDirRec entry;
    // The entry's bar keeps the last run's value until the first copy reports.
    display_.Overall = 0;
    display_.Position.clear();
    display_.FileName.clear();
    display_.FileSize.clear();
    dirty_ = 0;
    modalResult_ = mrNone;
    view_.RunStarting();
    lastService_ = std::chrono::steady_clock::now();

    std::string folder = DestPrefix;
    if (!folder.empty() && folder.back() == PathDelim)
        folder.pop_back();
    // An empty folder (one the folder dialog has just made) holds nothing to
    // overwrite.
    if (DirectoryHasEntries(folder) && !view_.ConfirmOverwrite(kOverwriteWarning)) {
        Finish();
        return;
    }

    TReadAheadScope readAhead(*archive_);
    try {
        for (;;) {
            if (!archive_->ReadNextEntry(entry)) {
                display_.Overall = 1000;
                Changed(dpOverall);
                modalResult_ = mrOk;
                Finish();
                return;
            }
            int64_t position = 0, total = 0;
            archive_->GetPosition(position, total);
            const int64_t pending = archive_->BytesLeft;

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

            CleanEntryNameInto(entry.Name, cleaned_);
            if (IsWritableName(cleaned_)) {
                path_.assign(destPrefix_);
                path_ += cleaned_;
                if (!WriteEntry(position, pending)) {
                    Finish();
                    return;
                }
            }

            MaybeService();
            if (modalResult_ == mrCancel) {
                Finish();
                return;
            }
        }
    } catch (...) {
        // The error goes to the caller; the view keeps showing where it stood.
        Flush();
        throw;
    }
}

}  // namespace ozlo
