// The texts that describe an entry beyond its name, size and date: its kind,
// its permissions, its owner, as the listing's details show them.
#pragma once

#include "tar/TarHeader.h"

#include <string>

namespace ozlo {

// The kinds of entry the listing tells apart.
enum class TEntryKind { File, Folder, SymbolicLink, HardLink, Other };
inline constexpr int kEntryKinds = 5;
TEntryKind EntryKindOf(const TTarDirRec& Entry);
// "file", "folder", "symbolic link", "hard link" or "other".
const char* KindText(TEntryKind Kind);
const char* KindText(const TTarDirRec& Entry);
// The nine permission letters, as `ls -l` shows them: "rwxr-xr-x", with
// s/S and t/T for set-user-id, set-group-id and sticky.
std::string PermissionsText(const TTarDirRec& Entry);
// The kind letter ('-', 'd', 'l', 'h', 'c', 'b', 'p') and the permissions,
// as `tar -tvf` shows them: "-rw-r--r--".
std::string ModeText(const TTarDirRec& Entry);
// "user/group", the numbers standing in for names that are not stored.
std::string OwnerText(const TTarDirRec& Entry);

}  // namespace ozlo
