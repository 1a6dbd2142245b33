#include "extract/ChosenEntries.h"

namespace ozlo {

void TChosenEntries::Add(int64_t Entry, const std::string& Name, bool IsFolder)
{
    if (Entry < 0)
        return;
    if (static_cast<size_t>(Entry) >= chosen_.size())
        chosen_.resize(static_cast<size_t>(Entry) + 1);
    if (!chosen_[static_cast<size_t>(Entry)])
        ++count_;
    chosen_[static_cast<size_t>(Entry)] = true;
    if (!IsFolder)
        return;
    std::string prefix = Name;
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    if (!prefix.empty())
        folders_.push_back(prefix + '/');
}

bool TChosenEntries::Take(int64_t Index, const TTarDirRec& Entry, std::string&)
{
    if (Index >= 0 && static_cast<size_t>(Index) < chosen_.size() && chosen_[static_cast<size_t>(Index)])
        return true;
    for (const std::string& folder : folders_)
        if (Entry.Name.compare(0, folder.size(), folder) == 0)
            return true;
    return false;
}

}  // namespace ozlo
