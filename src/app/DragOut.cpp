/*
 * Turns dragged entries into the relative paths a drop offers: names are cleaned as extraction
 * cleans them, an entry lying inside another dragged folder is left out since that folder carries
 * it, and repeated or unwritable names are skipped.
 */
#include "DragOut.h"

#include "extract/ExtractRun.h"

#include <algorithm>

namespace ozlo::app {

namespace {

// Whether Path lies inside Folder (both cleaned, Folder without a trailing
// separator).
bool Inside(const std::string& Path, const std::string& Folder, char Delim)
{
    // Checking for the separator right after the prefix keeps "a/bc" from counting as inside
    // "a/b"; a path equal to the folder is not inside it.
    return Path.size() > Folder.size() && Path[Folder.size()] == Delim && Path.compare(0, Folder.size(), Folder) == 0;
}

}  // namespace

std::vector<std::string> DraggedPaths(const std::vector<TDraggedEntry>& Entries, char Delim)
{
    std::vector<std::string> folders;
    std::vector<std::string> cleaned;
    for (const TDraggedEntry& e : Entries) {
        std::string path = CleanEntryName(e.Name, Delim);
        // Trailing separators are stripped so "dir/" and "dir" compare equal and Inside gets a
        // folder without one.
        while (!path.empty() && path.back() == Delim)
            path.pop_back();
        cleaned.push_back(path);
        if (e.IsFolder && !path.empty())
            folders.push_back(path);
    }
    std::vector<std::string> paths;
    for (const std::string& path : cleaned) {
        const bool below = std::any_of(folders.begin(), folders.end(),
                                       [&](const std::string& f) { return Inside(path, f, Delim); });
        // The linear search keeps the first of any repeated paths and the entries' order, at a
        // cost that grows with the square of the count.
        if (IsWritableName(path, Delim) && !below && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    }
    return paths;
}

}  // namespace ozlo::app
