/*
 * Turns a decoded header record into the texts a listing shows. EntryKindOf folds the file types
 * into five kinds and KindText names them. PermissionsText and ModeText build `ls`-style strings
 * from the record's permission set and mode flags. OwnerText joins the owner and group. Each
 * function reads only the record, so they can be called in any order.
 */
#include "tar/EntryText.h"

namespace ozlo {

// Regular and contiguous files both count as File; char, block and FIFO entries and any other type
// fall to Other.
TEntryKind EntryKindOf(const TTarDirRec& Entry)
{
    switch (Entry.FileType) {
    case tfRegular:
    case tfContiguous: return TEntryKind::File;
    case tfDirectory: return TEntryKind::Folder;
    case tfSymbolicLink: return TEntryKind::SymbolicLink;
    case tfLink: return TEntryKind::HardLink;
    default: return TEntryKind::Other;
    }
}

const char* KindText(TEntryKind Kind)
{
    // Indexed by the enumerator's value, so these texts must keep the order of TEntryKind, and
    // kEntryKinds must equal its count.
    static constexpr const char* kTexts[kEntryKinds] = {"file", "folder", "symbolic link", "hard link", "other"};
    return kTexts[static_cast<int>(Kind)];
}

const char* KindText(const TTarDirRec& Entry)
{
    return KindText(EntryKindOf(Entry));
}

std::string PermissionsText(const TTarDirRec& Entry)
{
    std::string text = "rwxrwxrwx";
    // Right i lines up with letter i of "rwxrwxrwx": owner read is 0 and other execute is 8.
    for (int i = 0; i < 9; ++i)
        if (!Entry.Permissions.Contains(static_cast<TTarAccessRight>(i)))
            text[i] = '-';
    // The special bits take the place of an execute letter: lower case when
    // that execute bit is set too.
    const auto mark = [&text](size_t at, char letter) {
        // For example, set-user-id with owner execute gives "rws", and without it gives "rwS".
        text[at] = text[at] == 'x' ? letter : static_cast<char>(letter - 'a' + 'A');
    };
    if (Entry.ModeFlags.Contains(mfSetUserId))
        mark(2, 's');
    if (Entry.ModeFlags.Contains(mfSetGroupId))
        mark(5, 's');
    if (Entry.ModeFlags.Contains(mfSticky))
        mark(8, 't');
    return text;
}

std::string ModeText(const TTarDirRec& Entry)
{
    char kind = '-';
    switch (Entry.FileType) {
    case tfDirectory: kind = 'd'; break;
    case tfSymbolicLink: kind = 'l'; break;
    case tfLink: kind = 'h'; break;
    case tfCharFile: kind = 'c'; break;
    case tfBlockFile: kind = 'b'; break;
    case tfFifoFile: kind = 'p'; break;
    default: break;
    }
    // A folder with mode 0755 gives "drwxr-xr-x"; regular and contiguous files and any unlisted
    // type get '-'.
    return kind + PermissionsText(Entry);
}

std::string OwnerText(const TTarDirRec& Entry)
{
    // An empty stored name falls back to the numeric id: uid 1000 with group name "staff" gives
    // "1000/staff".
    const std::string user = Entry.UserName.empty() ? std::to_string(Entry.Uid) : Entry.UserName;
    const std::string group = Entry.GroupName.empty() ? std::to_string(Entry.Gid) : Entry.GroupName;
    return user + "/" + group;
}

}  // namespace ozlo
