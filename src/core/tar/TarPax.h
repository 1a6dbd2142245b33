// Pax extended headers and GNU long names: their records, and what they
// carry over to the header they belong to.
#pragma once

#include "tar/TarHeader.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ozlo {

using TPaxRecord = std::pair<std::string, std::string>;
using TPaxRecords = std::map<std::string, std::string>;

// Splits pax extended header data into its "length key=value\n" records.
// False when a record does not parse.
bool ParsePaxRecords(std::string_view data, std::vector<TPaxRecord>& out);

// The meta entries read since the last real header, and the global pax
// records that hold for every later entry.
class TMetaData {
public:
    // Forgets what was pending for the next header.
    void ClearPending();
    // Forgets the global records too, as at the archive's start.
    void ClearAll();
    // Takes the data of a meta entry of type flag (IsMetaType). False when
    // its records do not parse or would hold more than kMetaDataLimit; what
    // was pending of its kind is then dropped.
    bool Take(unsigned char flag, std::string&& data);
    // Whether records wait for the next header.
    bool Pending() const { return hasLongName_ || hasLongLink_ || !pax_.empty(); }
    // The name and size they give the entry; true when the size came from a
    // pax record (and so cannot have wrapped).
    bool ApplyNameAndSize(TTarDirRec& Entry) const;
    // The link target, times and owners they give the entry.
    void ApplyOtherFields(TTarDirRec& Entry) const;
    // The value of a record for the next entry (see PaxValue).
    const std::string* Value(const char* key) const { return PaxValue(key); }
    // The numbers of the GNU.sparse.offset and GNU.sparse.numbytes records
    // of the extended header, in their order (the key repeats).
    const std::vector<int64_t>& SparseNumbers() const { return sparseNumbers_; }

private:
    // The value of a record for the next entry: its own records first, then
    // the global ones; none when missing or empty (an empty record cancels a
    // global one).
    const std::string* PaxValue(const char* key) const;

    bool hasLongName_ = false, hasLongLink_ = false;
    std::string longName_, longLink_;
    TPaxRecords pax_;        // 'x' records, for the next entry
    std::vector<int64_t> sparseNumbers_;
    bool TakeGlobal(std::vector<TPaxRecord>& records);

    TPaxRecords globalPax_;  // 'g' records, for every later entry
    size_t globalBytes_ = 0;  // the bytes of their keys and values
    // Each global header has the limit of any meta entry; what they hold
    // together is bounded far above what a writer sets, against an archive
    // made to fill the memory with distinct keys.
    static constexpr size_t kGlobalRecordsLimit = size_t{64} * kMetaDataLimit;
};

}  // namespace ozlo
