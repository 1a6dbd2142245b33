/*
 * Turns each recovery question or notice into the line a front end shows, filling in the entry's
 * name, its stream position, its sizes or the error.
 */
#include "tar/TarQueries.h"

namespace ozlo {

std::string QueryText(const TCorruptHeaderQuery& Query)
{
    return "The TAR header record is currupt, do you want to skip this file and continue? name = " + Query.Name +
           " currfilepos = " + std::to_string(Query.Position);
}

std::string QueryText(const TSizeAdjustedNotice& Notice, const TFormatSettings& Settings)
{
    // Sizes are shown in units of 2^30 bytes: an OldSize of 68,719,476,736 divides to 64 before
    // FormatNumber2 formats it.
    constexpr double GiB = 1073741824.0;
    return "File size for file " + Notice.Name + " was ajusted from " +
           FormatNumber2(static_cast<double>(Notice.OldSize) / GiB, Settings) + "GB to " +
           FormatNumber2(static_cast<double>(Notice.NewSize) / GiB, Settings) + "GB";
}

std::string QueryText(const TOverwriteQuery&)
{
    return "Destination folders will be overwritten, do you want to continue?";
}

std::string QueryText(const TRetryQuery& Query)
{
    return "An error occured: " + Query.Error;
}

}  // namespace ozlo
