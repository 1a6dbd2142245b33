// Entries whose bytes come from damaged compressed data. The stream that
// decodes such data knows which of its bytes it cannot vouch for; the walk
// checks every entry it passes against them and names the ones they touch.
#include "tar/TarReader.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace ozlo {

std::string DamagedEntryText(const TDamagedEntry& Entry, const TFormatSettings& Settings)
{
    // CheckSpan gives an entry with no data bytes From 1 and To 0, so only its header is told.
    // Otherwise From and To are 1-based byte numbers within the data.
    if (Entry.To < Entry.From)
        return Entry.Name + ": its header comes from damaged compressed data";
    return Entry.Name + ": bytes " + GroupedCount(Entry.From, Settings) + " to " + GroupedCount(Entry.To, Settings) +
           " come from damaged compressed data";
}

namespace {

// The failed check whose bytes hold Header, or -1.
ptrdiff_t FailedCheckHolding(int64_t Header, const std::vector<TUnsureBytes>& FailedChecks)
{
    // This is a binary search, so FailedChecks must be sorted by Begin. The element before the
    // first check starting past Header is the only candidate, and Header must also lie before that
    // check's End.
    const auto after = std::upper_bound(FailedChecks.begin(), FailedChecks.end(), Header,
                                        [](int64_t at, const TUnsureBytes& c) { return at < c.Begin; });
    if (after == FailedChecks.begin() || Header >= std::prev(after)->End)
        return -1;
    return std::prev(after) - FailedChecks.begin();
}

std::string ManyEntriesText(size_t Count, const TDamagedEntry& First, const TDamagedEntry& Last,
                            const TFormatSettings& Settings)
{
    return "the " + GroupedCount(static_cast<int64_t>(Count), Settings) + " entries from " + First.Name + " to " +
           Last.Name + " lie in the bytes whose check failed: none of them can be trusted";
}

}  // namespace

std::vector<TDamageLine> DamagedEntryLines(const std::vector<TDamagedEntry>& Entries,
                                           const std::vector<TUnsureBytes>& FailedChecks,
                                           const TFormatSettings& Settings)
{
    // Up to 20 entries inside one failed check are named one by one; more than that are told as a
    // single line.
    constexpr size_t kToldOneByOne = 20;
    // under[c] holds the indexes of entries whose header lies in failed check c. Entries whose
    // header lies in no failed check appear nowhere here and are told singly below.
    std::vector<std::vector<size_t>> under(FailedChecks.size());
    for (size_t i = 0; i < Entries.size(); ++i)
        if (const ptrdiff_t check = FailedCheckHolding(Entries[i].Header, FailedChecks); check >= 0)
            under[static_cast<size_t>(check)].push_back(i);
    std::vector<bool> told(Entries.size(), false);
    std::vector<TDamageLine> lines;
    // First and last are picked by header position, so Entries need not be in order.
    const auto byPlace = [&](size_t a, size_t b) { return Entries[a].Header < Entries[b].Header; };
    for (const std::vector<size_t>& inside : under) {
        if (inside.size() <= kToldOneByOne)
            continue;
        for (size_t i : inside)
            told[i] = true;
        const size_t first = *std::min_element(inside.begin(), inside.end(), byPlace);
        const size_t last = *std::max_element(inside.begin(), inside.end(), byPlace);
        // The second field is how many entries the line stands for.
        lines.push_back({ManyEntriesText(inside.size(), Entries[first], Entries[last], Settings),
                         static_cast<int64_t>(inside.size())});
    }
    // Single lines come after all summary lines, in the order of Entries.
    for (size_t i = 0; i < Entries.size(); ++i)
        if (!told[i])
            lines.push_back({DamagedEntryText(Entries[i], Settings), 1});
    return lines;
}

void TTarArchive::NoteEntry(const TTarDirRec& Entry)
{
    // Spans are recorded only for a source that can carry damage; otherwise CheckPassedEntries
    // finds nothing open.
    if (!source_->CanHoldDamage())
        return;
    // The span runs from the header through the end of the data, entryBytes_ past DataPos.
    lastEntry_ = TEntrySpan{Entry.Name, headerAt_, Entry.DataPos, Entry.DataPos + entryBytes_};
    lastEntryOpen_ = true;
}

void TTarArchive::CheckPassedEntries(bool Final)
{
    if (lastEntryOpen_) {
        lastEntryOpen_ = false;
        TUnsureBytes unsure;
        // Its bytes decoded, damage inside them is known.
        if (!Final)
            source_->Holds(lastEntry_.End);
        if (CheckSpan(lastEntry_, unsure)) {
            // Lost bytes that end after the header and before the span's end cut the entry short.
            // The walk resumes at the end of the loss, and the rest of this entry is dropped.
            const bool lostInside = unsure.Lost && lastEntry_.Header < unsure.End && unsure.End < lastEntry_.End;
            if (lostInside && !Final) {
                stream_->SetPosition(unsure.End);
                bytesLeft_ = 0;
            }
        } else if (lastEntry_.End > source_->Vouched()) {
            unvouched_.push_back(std::move(lastEntry_));
        }
    }
    // On Final, every waiting span is checked no matter how far the source vouches.
    const int64_t vouched = Final ? INT64_MAX : source_->Vouched();
    // Spans wait in the order the walk passed them, so checking stops at the first one whose end
    // is not yet vouched for.
    while (!unvouched_.empty() && unvouched_.front().End <= vouched) {
        TUnsureBytes unsure;
        CheckSpan(unvouched_.front(), unsure);
        unvouched_.pop_front();
    }
}

bool TTarArchive::CheckSpan(const TEntrySpan& Span, TUnsureBytes& Found)
{
    if (!source_->FirstUnsure(Span.Header, Span.End, Found))
        return false;
    // Bytes lost inside the data make all that follows in it foreign.
    const int64_t from = std::max(Found.Begin, Span.Data);
    // From is 1-based within the data: damage reaching into the header gives 1, and damage
    // starting 10 bytes into the data gives 11. To is the data's length.
    damaged_.push_back(TDamagedEntry{Span.Name, from - Span.Data + 1, Span.End - Span.Data, Span.Header});
    return true;
}

}  // namespace ozlo
