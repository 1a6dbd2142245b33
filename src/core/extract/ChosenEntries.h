// The entries a user picked from a listing, by their number in the archive:
// an extraction of them writes those entries, and for a picked folder every
// entry below it.
#pragma once

#include "extract/ExtractRun.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ozlo {

class TChosenEntries : public TEntryFilter {
public:
    // Entry: its number in the archive, counting from 0; Name as stored;
    // IsFolder: whether the entries below it are chosen too.
    void Add(int64_t Entry, const std::string& Name, bool IsFolder);
    bool Empty() const { return count_ == 0; }
    int64_t Count() const { return count_; }

    bool Take(int64_t Index, const TTarDirRec& Entry, std::string& Name) override;

private:
    std::vector<bool> chosen_;
    std::vector<std::string> folders_;  // each with one '/' at its end
    int64_t count_ = 0;
};

}  // namespace ozlo
