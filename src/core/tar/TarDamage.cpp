// Entries whose bytes come from damaged compressed data. The stream that
// decodes such data knows which of its bytes it cannot vouch for; the walk
// checks every entry it passes against them and names the ones they touch.
#include "tar/TarReader.h"

#include <algorithm>

namespace ozlo {

std::string DamagedEntryText(const TDamagedEntry& Entry, const TFormatSettings& Settings)
{
    if (Entry.To < Entry.From)
        return Entry.Name + ": its header comes from damaged compressed data";
    return Entry.Name + ": bytes " + GroupedCount(Entry.From, Settings) + " to " + GroupedCount(Entry.To, Settings) +
           " come from damaged compressed data";
}

void TTarArchive::NoteEntry(const TTarDirRec& Entry)
{
    if (!source_->CanHoldDamage())
        return;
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
            const bool lostInside = unsure.Lost && lastEntry_.Header < unsure.End && unsure.End < lastEntry_.End;
            if (lostInside && !Final) {
                stream_->SetPosition(unsure.End);
                bytesLeft_ = 0;
            }
        } else if (lastEntry_.End > source_->Vouched()) {
            unvouched_.push_back(std::move(lastEntry_));
        }
    }
    const int64_t vouched = Final ? INT64_MAX : source_->Vouched();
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
    damaged_.push_back(TDamagedEntry{Span.Name, from - Span.Data + 1, Span.End - Span.Data, Span.Header});
    return true;
}

}  // namespace ozlo
