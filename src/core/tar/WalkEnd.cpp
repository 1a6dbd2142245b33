/*
 * Turns a walk's result into the sentence the front ends show. It gives nothing when the walk
 * stopped at an entry or at the archive's end. Otherwise it names the position, and for an entry
 * cut short it gives how many of its bytes the archive holds.
 */
#include "tar/WalkEnd.h"

namespace ozlo {

namespace {

// Digits in groups of three, as in "1,000,000".
std::string Grouped(int64_t value)
{
    std::string digits = std::to_string(value);
    // A comma goes in every three digits from the right, and the loop stops before one would
    // follow a minus sign: "-100000" becomes "-100,000", not "-,100,000".
    for (size_t i = digits.size(); i > 3 && digits[i - 4] != '-'; i -= 3)
        digits.insert(i - 3, ",");
    return digits;
}

}  // namespace

std::string WalkEndText(const TWalkResult& Result)
{
    const std::string at = std::to_string(Result.Position);
    switch (Result.Outcome) {
    case woEntry:
    case woEndOfArchive: return {};
    case woEndsEarly:
        if (!Result.CutEntry.empty())
            return Result.CutEntry + ": the archive ends after " + Grouped(Result.CutAfter) + " of its " +
                   Grouped(Result.CutSize) + " bytes.";
        return "The archive ends early, at position " + at + ".";
    case woRecoveryDeclined: return "Stopped at a damaged header at position " + at + ": the question was answered No.";
    case woNoHeaderFound: return "No header follows the damaged one; the archive was read up to position " + at + ".";
    case woReadError: return "The archive could not be read at position " + at + ": " + Result.Message;
    }
    return {};
}

}  // namespace ozlo
