/*
 * Checks an archive by walking every entry and copying its data into a stream that drops it, so
 * every header and all data are read but nothing is written. For its lifetime the check is the
 * archive's prompts: it answers each damaged-header question with yes and keeps it as a problem,
 * and keeps each size notice as one too. The destructor restores the former prompts and clears the
 * progress handler. Run drives Walk and turns a thrown exception, or a walk end with a reason,
 * into a problem; Summary formats the counts and the problems.
 */
#include "extract/ArchiveCheck.h"

#include "tar/WalkEnd.h"

#include <exception>
#include <utility>

namespace ozlo {

namespace {

// Takes every byte and keeps none.
class TDiscardStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    // Counts what is written so that Size and end-relative seeks reflect the bytes dropped.
    int64_t Write(const void*, int64_t count) override
    {
        size_ += count;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        if (origin == TSeekOrigin::soBeginning)
            position_ = offset;
        else if (origin == TSeekOrigin::soCurrent)
            position_ += offset;
        else
            position_ = size_ + offset;
        return position_;
    }
    int64_t Size() override { return size_; }

private:
    int64_t size_ = 0, position_ = 0;
};

// Progress callbacks are limited to one per this interval unless a report is forced.
constexpr std::chrono::milliseconds kProgressEvery{50};

// For example, 1 gives "1 entry" and 3 gives "3 entries".
std::string CountText(int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

TArchiveCheck::TArchiveCheck(TTarArchive& Archive, const TFormatSettings& Settings)
    : archive_(Archive), settings_(Settings), formerPrompts_(Archive.Prompts())
{
    archive_.SetPrompts(this);
}

TArchiveCheck::~TArchiveCheck()
{
    archive_.SetPrompts(formerPrompts_);
    archive_.SetProgressHandler({});
}

int64_t TArchiveCheck::Position()
{
    int64_t position = 0, total = 0;
    archive_.GetPosition(position, total);
    return position;
}

// Answering yes makes the walk skip the damaged header and go on, so a single check can gather
// every damaged header.
bool TArchiveCheck::Ask(const TCorruptHeaderQuery& Query)
{
    problems_.push_back({Query.Position, "a damaged header was skipped"});
    return true;
}

void TArchiveCheck::Tell(const TSizeAdjustedNotice& Notice)
{
    problems_.push_back({Position(), QueryText(Notice, settings_)});
}

void TArchiveCheck::AddProblem(int64_t Position, std::string Text)
{
    problems_.push_back({Position, std::move(Text)});
}

// Once the callback has returned false, stopped_ blocks every later report, so the caller is asked
// to stop only once.
void TArchiveCheck::ReportProgress(bool now)
{
    if (!progress_ || stopped_)
        return;
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - lastProgress_ < kProgressEvery)
        return;
    lastProgress_ = time;
    int64_t position = 0, total = 0;
    archive_.GetPosition(position, total);
    if (!progress_(position, total)) {
        stopped_ = true;
        archive_.RequestStop();
    }
}

void TArchiveCheck::Walk()
{
    TReadAheadScope readAhead(archive_);
    TDiscardStream discard;
    TTarDirRec entry;
    while (!stopped_ && archive_.ReadNextEntry(entry)) {
        ++entries_;
        // Read before the copy, BytesLeft is the whole data size of the entry, because the copy
        // leaves it at 0.
        dataBytes_ += archive_.BytesLeft();
        archive_.CopyEntryData(discard);
        ReportProgress(false);
    }
}

void TArchiveCheck::Run(const TProgress& Progress)
{
    progress_ = Progress;
    archive_.SetProgressHandler([this](TTarArchive&) { ReportProgress(false); });
    // Forced, so the caller sees the starting position before any entry is read.
    ReportProgress(true);
    try {
        Walk();
    } catch (const std::exception& e) {
        problems_.push_back({Position(), e.what()});
        // A thrown error ends the check with only that problem, and the walk's outcome is not
        // examined.
        return;
    }
    // A walk stopped on request is not treated as an abnormal end.
    if (stopped_)
        return;
    const TWalkResult& end = archive_.Outcome();
    // An empty reason means the archive ended normally.
    if (const std::string why = WalkEndText(end); !why.empty())
        problems_.push_back({end.Position, why});
    ReportProgress(true);
}

std::string TArchiveCheck::Summary() const
{
    std::string text = CountText(entries_, "entry", "entries") + " read, " + SizeToText(dataBytes_, settings_) +
                       " of data";
    // When the check was stopped and found no problems, the text ends with a plain ".", not "no
    // problems found".
    if (stopped_)
        text += " before the check was stopped";
    if (problems_.empty())
        return text + (stopped_ ? "." : ": no problems found.");
    text += ": " + CountText(static_cast<int64_t>(problems_.size()), "problem", "problems") + ".";
    for (const TCheckProblem& p : problems_)
        text += "\nposition " + std::to_string(p.Position) + ": " + p.Text;
    return text;
}

}  // namespace ozlo
