// The words for a walk over an archive that did not reach its end, shared by
// the front ends.
#pragma once

#include "tar/TarReader.h"

#include <string>

namespace ozlo {

// A sentence for the user when the walk ended before the end of the archive
// (it ends early, a damaged header was not skipped or no header follows it,
// the file could not be read); empty when it reached the end.
std::string WalkEndText(const TWalkResult& Result);

}  // namespace ozlo
