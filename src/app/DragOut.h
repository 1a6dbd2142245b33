// Dragging entries out of the list: the selected entries are written into a
// folder of their own, and the drop offers the topmost of the paths written
// (a file or folder below another chosen folder travels with that folder).
#pragma once

#include <string>
#include <vector>

namespace ozlo::app {

struct TDraggedEntry {
    std::string Name;  // as the archive stores it
    bool IsFolder = false;
};

// The paths, relative to the folder the entries were written into, that a
// drop of Entries offers, in the entries' order; names cleaned as the
// extraction cleans them, each offered once. Delim separates their parts.
std::vector<std::string> DraggedPaths(const std::vector<TDraggedEntry>& Entries, char Delim);

}  // namespace ozlo::app
