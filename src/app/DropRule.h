// Which dropped file a window opens.
#pragma once

#include <string>
#include <vector>

namespace ozlo::app {

// Whether a name ends in one of the tar endings (.tar, .tar.gz, .tgz,
// .tar.xz, .txz, .tar.zst, .tzst, .tar.bz2, .tbz2), in any letter case. The
// archive's format is told by its content afterwards.
bool HasArchiveEnding(const std::string& Name);
// The file a drop opens: the first one dropped, when it is an existing file
// with a tar ending; empty otherwise (the drop is then ignored).
std::string ArchiveToOpen(const std::vector<std::string>& Dropped);

}  // namespace ozlo::app
