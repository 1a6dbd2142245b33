// The texts of an entry's kind, permissions and owner.
#include "tar/EntryText.h"

#include <gtest/gtest.h>

using namespace ozlo;

namespace {

// Builds an entry from an octal mode: bit 0400 becomes right 0 and bit 01 becomes right 8, so 0644
// includes rights 0, 1, 3 and 6. The three high bits become mode flags. The fixed numeric ids are
// what the owner text falls back on.
TTarDirRec Entry(TTarFileType type, unsigned mode, std::string user = "ann", std::string group = "staff")
{
    TTarDirRec e;
    e.FileType = type;
    for (int i = 0; i < 9; ++i)
        if (mode & (0400u >> i))
            e.Permissions.Include(static_cast<TTarAccessRight>(i));
    if (mode & 04000)
        e.ModeFlags.Include(mfSetUserId);
    if (mode & 02000)
        e.ModeFlags.Include(mfSetGroupId);
    if (mode & 01000)
        e.ModeFlags.Include(mfSticky);
    e.UserName = std::move(user);
    e.GroupName = std::move(group);
    e.Uid = 1000;
    e.Gid = 50;
    return e;
}

TEST(EntryText, EachKind)
{
    const struct {
        TTarFileType type;
        unsigned mode;
        const char* kind;
        const char* modeText;
    } cases[] = {
        {tfRegular, 0644, "file", "-rw-r--r--"},
        {tfDirectory, 0755, "folder", "drwxr-xr-x"},
        {tfSymbolicLink, 0777, "symbolic link", "lrwxrwxrwx"},
        {tfLink, 0644, "hard link", "hrw-r--r--"},
        {tfCharFile, 0600, "other", "crw-------"},
        {tfBlockFile, 0660, "other", "brw-rw----"},
        {tfFifoFile, 0644, "other", "prw-r--r--"},
        {tfRegular, 04755, "file", "-rwsr-xr-x"},
        {tfRegular, 02644, "file", "-rw-r-Sr--"},
        {tfDirectory, 01777, "folder", "drwxrwxrwt"},
        {tfDirectory, 01776, "folder", "drwxrwxrwT"},
    };
    for (const auto& c : cases) {
        const TTarDirRec e = Entry(c.type, c.mode);
        EXPECT_STREQ(KindText(e), c.kind);
        EXPECT_EQ(ModeText(e), c.modeText);
        // The permissions text is the mode text without its leading kind character.
        EXPECT_EQ(PermissionsText(e), std::string(c.modeText).substr(1));
    }
}

TEST(EntryText, OwnerNumbersStandInForMissingNames)
{
    EXPECT_EQ(OwnerText(Entry(tfRegular, 0644)), "ann/staff");
    // With both names empty, the numeric ids 1000 and 50 are shown instead, still joined by '/'.
    EXPECT_EQ(OwnerText(Entry(tfRegular, 0644, "", "")), "1000/50");
}

}  // namespace
