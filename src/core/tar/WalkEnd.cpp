#include "tar/WalkEnd.h"

namespace ozlo {

std::string WalkEndText(const TWalkResult& Result)
{
    const std::string at = std::to_string(Result.Position);
    switch (Result.Outcome) {
    case woEntry:
    case woEndOfArchive: return {};
    case woEndsEarly: return "The archive ends early, at position " + at + ".";
    case woRecoveryDeclined: return "Stopped at a damaged header at position " + at + ": the question was answered No.";
    case woNoHeaderFound: return "No header follows the damaged one; the archive was read up to position " + at + ".";
    case woReadError: return "The archive could not be read at position " + at + ": " + Result.Message;
    }
    return {};
}

}  // namespace ozlo
