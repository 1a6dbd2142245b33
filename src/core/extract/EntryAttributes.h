// The date and permissions an extraction gives what it writes, from the entry.
#pragma once

#include "tar/TarHeader.h"

namespace ozlo {

// Seconds since 1970, in whole microseconds, of an entry's date-time value.
double UnixSecondsOf(double dateTime);
// The entry's read, write and execute bits for owner, group and others.
unsigned PermissionBitsOf(const TTarDirRec& entry);

}  // namespace ozlo
