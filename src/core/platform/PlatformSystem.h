// What each system's platform file gives the shared part of the platform
// layer (Platform.cpp): single system calls, no loops and no caches.
#pragma once

#include <cstdint>
#include <string>

namespace ozlo {
struct TFileIdentity;
struct TLocaleTexts;
}

namespace ozlo::sys {

// One positioned transfer of at most count bytes (count > 0): the number of
// bytes moved, 0 at the end of the file or on failure.
int64_t ReadAt(intptr_t handle, void* buffer, int64_t count, int64_t position);
int64_t WriteAt(intptr_t handle, const void* buffer, int64_t count, int64_t position);
// The open file's size, or -1 when the system cannot tell.
int64_t FileSize(intptr_t handle);
// The identity of the open file; unknown when the system cannot tell.
TFileIdentity FileIdentity(intptr_t handle);
// Makes one folder whose parent exists. True when the walk may go on; on
// failure the system's error is left for LastSystemError.
bool MakeFolder(const std::string& path);

// Takes the user's locale for the process and returns the separators the C
// library's locale gives.
TLocaleTexts CLibraryLocaleTexts();

}  // namespace ozlo::sys
