// The Windows side of the platform layer on real files: share modes, files
// that cannot be opened or created, 64-bit positions on a sparse file, exact
// transfers, and the folder calls with drive letters and backslashes.
#include "platform/Platform.h"
#include "platform/WideText.h"
#include "TarFixture.h"
#include "tar/TarReader.h"

#include <gtest/gtest.h>

#include "platform/WindowsHeaders.h"
#include <winioctl.h>

#include <string>

using namespace ozlo;
using namespace ozlo::test;

namespace {

// Two to the power 32, the first offset that no longer fits in 32 bits; the tests below write and
// read on both sides of it.
constexpr int64_t k4GiB = int64_t{1} << 32;

// A handle of another opener of the same file, closed at the end of the scope.
class OtherHandle {
public:
    // Opens with OPEN_EXISTING, so it never creates the file. The error is read in the initializer
    // right after a failed open, before any other call can replace the thread's last error.
    OtherHandle(const std::string& name, DWORD access, DWORD share)
        : h_(::CreateFileA(name.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
          error_(h_ == INVALID_HANDLE_VALUE ? ::GetLastError() : 0)
    {
    }
    // Closes only a handle that did open; a failed open holds INVALID_HANDLE_VALUE, which must not
    // be passed to CloseHandle.
    ~OtherHandle()
    {
        if (Ok())
            ::CloseHandle(h_);
    }
    OtherHandle(const OtherHandle&) = delete;
    OtherHandle& operator=(const OtherHandle&) = delete;
    bool Ok() const { return h_ != INVALID_HANDLE_VALUE; }
    DWORD Error() const { return error_; }

private:
    HANDLE h_;
    // Zero when the open succeeded, otherwise the GetLastError value from the failed CreateFileA.
    DWORD error_;
};

// Joins with a backslash, so every path built through this helper carries the Windows separator.
std::string WinName(const TempDir& dir, const std::string& name)
{
    return dir.Path() + "\\" + name;
}

// One entry "a.txt" holding the 5 bytes "hello"; the entry checks after the share tests expect
// that name and a size of 5.
std::string SmallArchive(const TempDir& dir)
{
    const std::string path = WinName(dir, "small.tar");
    ArchiveBuilder().File("a.txt", "hello").End().WriteTo(path);
    return path;
}

// An empty file marked sparse (where the file system can), so that writing
// far out does not fill the gap on disk.
void MakeSparseFile(const std::string& path)
{
    // Share mode 0 and CREATE_ALWAYS give a new or emptied file that no one else holds while it is
    // being marked. The ASSERT_NE returns only from this helper, so the calling test goes on.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    // DeviceIoControl needs somewhere to store the byte count when no OVERLAPPED is given. Its
    // result is not checked, so on a file system without sparse files the tests go on with an
    // ordinary file.
    DWORD returned = 0;
    ::DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    ::CloseHandle(h);
}

}  // namespace

TEST(PlatformWin, ArchiveOpenFailsWhileAnotherHandleWrites)
{
    TempDir dir;
    const std::string path = SmallArchive(dir);
    {
        // The writer shares both read and write, so it does not refuse the archive by its own
        // share mode. The conflict comes only from the archive's deny-write, which cannot be
        // granted while a write handle is open.
        OtherHandle writer(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(writer.Ok()) << writer.Error();
        try {
            TTarArchive archive(path, fmOpenRead | fmShareDenyWrite);
            FAIL() << "the archive opened while another handle could write it";
        } catch (const EFOpenError& e) {
            const std::string message = e.what();
            // Expected message: the quoted path, then the system's text for
            // ERROR_SHARING_VIOLATION, joined by ". ".
            EXPECT_EQ(message, "Cannot open file \"" + path + "\". " + SystemErrorText(ERROR_SHARING_VIOLATION));
        }
    }
    // Once the writer is gone the same archive opens and lists.
    TTarArchive archive(path, fmOpenRead | fmShareDenyWrite);
    // The block above has closed the writer's handle, so the same deny-write open now succeeds.
    TTarDirRec entry;
    ASSERT_TRUE(archive.ReadNextEntry(entry));
    EXPECT_EQ(entry.Name, "a.txt");
    EXPECT_EQ(entry.Size, 5);
}

// While one of our streams is open, which other openers get in.
TEST(PlatformWin, ShareModesLetOthersInOrNot)
{
    // The other opener always shares read and write, so whether it gets in depends only on the
    // share flags of our stream's mode. For example, fmShareDenyRead keeps out a reader but lets
    // in a writer.
    const struct {
        uint16_t mode;
        DWORD otherAccess;
        bool otherGetsIn;
    } cases[] = {
        // Read, others may read but not write (the archive's mode).
        {fmOpenRead | fmShareDenyWrite, GENERIC_READ, true},
        {fmOpenRead | fmShareDenyWrite, GENERIC_WRITE, false},
        {fmOpenRead | fmShareExclusive, GENERIC_READ, false},
        {fmOpenRead | fmShareDenyRead, GENERIC_READ, false},
        {fmOpenRead | fmShareDenyRead, GENERIC_WRITE, true},
        {fmOpenRead | fmShareDenyNone, GENERIC_READ | GENERIC_WRITE, true},
        {fmOpenReadWrite | fmShareDenyWrite, GENERIC_READ, true},
        // A created file is not shared at all.
        {fmCreate, GENERIC_READ, false},
    };
    TempDir dir;
    const std::string path = SmallArchive(dir);
    // Each case opens its own stream and other handle, and both close at the end of the iteration,
    // so no case sees a handle left by an earlier one. The fmCreate case comes last because
    // creating empties the archive.
    for (const auto& c : cases) {
        TFileStream stream(path, c.mode);
        OtherHandle other(path, c.otherAccess, FILE_SHARE_READ | FILE_SHARE_WRITE);
        EXPECT_EQ(other.Ok(), c.otherGetsIn) << "mode " << c.mode << ", access " << std::hex << c.otherAccess;
        if (!c.otherGetsIn) {
            // A refused opener must fail with a sharing violation, not with some other error such
            // as access denied.
            EXPECT_EQ(other.Error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << "mode " << c.mode;
        }
    }
}

TEST(PlatformWin, CreateReplacesAnExistingFile)
{
    TempDir dir;
    const std::string path = WinName(dir, "out.bin");
    // The old content is longer than what follows, so a size of 0 right after creating shows that
    // the file was truncated rather than overwritten in place.
    WriteFile(path, "an older and longer content");
    {
        TFileStream stream(path, fmCreate);
        EXPECT_EQ(stream.Size(), 0);
        stream.WriteBuffer("new", 3);
        EXPECT_EQ(stream.Size(), 3);
    }
    EXPECT_EQ(ReadFile(path), "new");
}

TEST(PlatformWin, OpenAndCreateErrorsNameTheFileAndTheReason)
{
    TempDir dir;
    const std::string missing = WinName(dir, "missing.tar");
    // The parent folder does not exist, so the system reports ERROR_PATH_NOT_FOUND, not
    // ERROR_FILE_NOT_FOUND.
    const std::string inMissingFolder = WinName(dir, "no-such-folder\\out.bin");
    const std::string folder = WinName(dir, "folder");
    // The folder has to exist: opening or creating an existing folder as a file is what yields
    // ERROR_ACCESS_DENIED in the last two cases.
    ASSERT_TRUE(ForceDirectories(folder));
    const struct {
        std::string name;
        uint16_t mode;
        const char* prefix;
        DWORD code;
    } cases[] = {
        {missing, fmOpenRead | fmShareDenyWrite, "Cannot open file", ERROR_FILE_NOT_FOUND},
        {inMissingFolder, fmCreate, "Cannot create file", ERROR_PATH_NOT_FOUND},
        {folder, fmOpenRead | fmShareDenyWrite, "Cannot open file", ERROR_ACCESS_DENIED},
        {folder, fmCreate, "Cannot create file", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        try {
            TFileStream stream(c.name, c.mode);
            ADD_FAILURE() << c.name << " opened";
        } catch (const EStreamError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string(c.prefix) + " \"" + c.name + "\". " + SystemErrorText(static_cast<int>(c.code)));
            EXPECT_EQ(c.mode == fmCreate, dynamic_cast<const EFCreateError*>(&e) != nullptr) << c.name;
        }
    }
    // The system's reason is a sentence, without the line break it comes with.
    const std::string reason = SystemErrorText(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(reason.empty());
    // Neither a carriage return nor a line feed may remain anywhere in the reason.
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
    // A create that failed must leave no file behind.
    EXPECT_FALSE(FileExists(inMissingFolder));
}

TEST(PlatformWin, PositionsPast4GiBOnASparseFile)
{
    TempDir dir;
    const std::string path = WinName(dir, "sparse.bin");
    MakeSparseFile(path);
    {
        // An exclusive share, since only this stream touches the file while it is written.
        TFileStream stream(path, fmOpenReadWrite | fmShareExclusive);
        stream.SetPosition(k4GiB - 2);
        // The 4 bytes go to offsets 2^32-2 through 2^32+1, so the position after the write is
        // 2^32+2.
        stream.WriteBuffer("ABCD", 4);  // across the 4 GiB line
        EXPECT_EQ(stream.Position(), k4GiB + 2);
        stream.SetPosition(k4GiB + 1000);
        // This write leaves a gap from 2^32+2 to 2^32+1000 and ends at 2^32+1004, which becomes
        // the file's size.
        stream.WriteBuffer("tail", 4);
        EXPECT_EQ(stream.Size(), k4GiB + 1004);
    }
    // The writing stream is closed, so the size and the bytes are read back through a new handle.
    TFileStream stream(path, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(stream.Size(), k4GiB + 1004);
    char buf[4];
    stream.SetPosition(k4GiB - 2);
    stream.ReadBuffer(buf, 4);
    EXPECT_EQ(std::string(buf, 4), "ABCD");
    // Relative to the position left after the 4-byte read: (2^32+2) + 998 = 2^32+1000, where
    // "tail" starts.
    EXPECT_EQ(stream.Seek(998, TSeekOrigin::soCurrent), k4GiB + 1000);
    stream.ReadBuffer(buf, 4);
    EXPECT_EQ(std::string(buf, 4), "tail");
    // From the end at 2^32+1004, minus 4, gives the same 2^32+1000.
    EXPECT_EQ(stream.Seek(-4, TSeekOrigin::soEnd), k4GiB + 1000);
    // An offset that was never written, inside the gap before the 4 GiB line.
    stream.SetPosition(k4GiB - 1000);
    stream.ReadBuffer(buf, 4);
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));  // the hole reads as zeros
}

// The reader walks past 4 GiB: an entry of 4 GiB + 1 bytes of hole, then a
// header whose data starts beyond the 4 GiB line.
TEST(PlatformWin, ArchiveWalkAndSeekPast4GiB)
{
    TempDir dir;
    const std::string path = WinName(dir, "big.tar");
    MakeSparseFile(path);
    const int64_t bigSize = k4GiB + 1;
    // The second header follows the big entry's header block and the whole blocks that hold its
    // data.
    const int64_t secondHeader = kBlockSize + BlocksFor(bigSize) * kBlockSize;
    {
        HeaderFields big;
        big.name = "big.bin";
        big.size = bigSize;
        const Bytes tail = ArchiveBuilder().File("after.txt", "after").End().Data();
        TFileStream stream(path, fmOpenReadWrite | fmShareExclusive);
        // Only the first header is written. The big entry's data is never written and stays a hole
        // of the sparse file.
        stream.WriteBuffer(MakeHeader(big).data(), kBlockSize);
        stream.SetPosition(secondHeader);
        // The second entry and the archive end are written at secondHeader, past the 4 GiB line.
        stream.WriteBuffer(tail.data(), static_cast<int64_t>(tail.size()));
    }
    TTarArchive archive(path, fmOpenRead | fmShareDenyWrite);
    TTarDirRec entry;
    ASSERT_TRUE(archive.ReadNextEntry(entry));
    EXPECT_EQ(entry.Name, "big.bin");
    EXPECT_EQ(entry.Size, bigSize);
    ASSERT_TRUE(archive.ReadNextEntry(entry));
    EXPECT_EQ(entry.Name, "after.txt");
    // The data begins at the block right after its header, past 2^32.
    EXPECT_EQ(entry.DataPos, secondHeader + kBlockSize);
    int64_t position = 0, total = 0;
    archive.GetPosition(position, total);
    EXPECT_EQ(position, secondHeader + kBlockSize);
    // The file ends where the tail written at secondHeader ends, four blocks later.
    EXPECT_EQ(total, secondHeader + 4 * kBlockSize);

    // Extracts the entry the reader stands on, so the second entry's data is read from beyond the
    // 4 GiB line.
    archive.ExtractEntryToFile(WinName(dir, "after.txt"));
    EXPECT_EQ(ReadFile(WinName(dir, "after.txt")), "after");

    archive.SeekTo(k4GiB + 3);
    archive.GetPosition(position, total);
    EXPECT_EQ(position, k4GiB + 3);
    // Seeking to exactly the archive's size is ignored, so the position set by the seek above
    // stays.
    archive.SeekTo(total);  // not below the size: stays put
    archive.GetPosition(position, total);
    EXPECT_EQ(position, k4GiB + 3);
}

TEST(PlatformWin, ExactTransfersRaiseOnAShortCount)
{
    TempDir dir;
    const std::string path = WinName(dir, "five.bin");
    WriteFile(path, "12345");
    TFileStream reader(path, fmOpenRead | fmShareDenyWrite);
    char buf[8] = {};
    reader.SetPosition(3);
    // Read asks for 8 bytes from offset 3 of a 5-byte file and gets 2; a short count is not an
    // error.
    EXPECT_EQ(reader.Read(buf, 8), 2);  // a plain read returns what came
    EXPECT_EQ(std::string(buf, 2), "45");
    reader.SetPosition(3);
    try {
        // ReadBuffer insists on the full count: 3 are asked for but only 2 are left, so it throws.
        reader.ReadBuffer(buf, 3);
        FAIL() << "a read past the end went through";
    } catch (const EReadError& e) {
        // The read error message names neither the file nor a reason, unlike the write error
        // below.
        EXPECT_STREQ(e.what(), "Stream read error");
    }
    // A stream opened for reading takes no bytes.
    EXPECT_EQ(reader.Write("x", 1), 0);
    try {
        reader.WriteBuffer("x", 1);
        FAIL() << "a write to a read-only stream went through";
    } catch (const EWriteError& e) {
        // The message names the file and the system's reason.
        EXPECT_EQ(std::string(e.what()), "Stream write error: \"" + path + "\": " + SystemErrorText(ERROR_ACCESS_DENIED));
    }
    // Neither write attempt changed the file.
    EXPECT_EQ(ReadFile(path), "12345");
}

TEST(PlatformWin, FilesAndFoldersWithDrivesAndBackslashes)
{
    TempDir dir;
    const std::string file = WinName(dir, "file.txt");
    WriteFile(file, "x");
    const struct {
        std::string name;
        bool file, folder;
    } cases[] = {
        {file, true, false},
        {dir.Path(), false, true},
        {dir.Path() + "\\", false, true},
        {dir.Path() + "/file.txt", true, false},
        {WinName(dir, "missing"), false, false},
        {"", false, false},
        {"c:\\", false, true},
    };
    // Each name is checked by both calls, so a folder must not pass as a file, nor a file as a
    // folder.
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.name), c.file) << c.name;
        EXPECT_EQ(DirectoryExists(c.name), c.folder) << c.name;
    }
    EXPECT_EQ(PathDelim, '\\');
    EXPECT_EQ(DefaultDestination(), "c:\\");
}

TEST(PlatformWin, ForceDirectoriesMakesEveryMissingFolder)
{
    TempDir dir;
    WriteFile(WinName(dir, "file.txt"), "x");
    // Forty nested "d" folders add 80 characters below the temporary folder.
    std::string deep = dir.Path();
    for (int i = 0; i < 40; ++i)
        deep += "\\d";
    const struct {
        std::string path;
        bool made;
    } cases[] = {
        {WinName(dir, "a\\b\\c"), true},
        {WinName(dir, "a\\b2\\"), true},         // a trailing backslash
        {WinName(dir, "m/n\\o"), true},          // either separator
        {WinName(dir, "x\\\\y"), true},          // a doubled backslash
        {deep, true},
        {"c:\\", true},                          // a drive root exists already
        {WinName(dir, "file.txt\\sub"), false},  // below a file
    };
    // For each path, the result of ForceDirectories must agree with DirectoryExists afterwards:
    // folders it reports made must exist, and the one below a file must not.
    for (const auto& c : cases) {
        EXPECT_EQ(ForceDirectories(c.path), c.made) << c.path;
        EXPECT_EQ(DirectoryExists(c.path), c.made) << c.path;
    }
    // A drive that is not there cannot be made.
    const DWORD drives = ::GetLogicalDrives();
    // Looks for the first letter from z down to d that is not mapped and tests only that one; if
    // all of them are mapped, nothing is checked.
    for (char letter = 'z'; letter >= 'd'; --letter) {
        if ((drives & (1u << (letter - 'a'))) == 0) {
            EXPECT_FALSE(ForceDirectories(std::string(1, letter) + ":\\out\\a"));
            break;
        }
    }
}

TEST(PlatformWin, SetCurrentDirEntersAFolderOrRaises)
{
    TempDir dir;
    // Saves the current folder so that it can be restored, and later tests do not resolve relative
    // names inside a temporary folder.
    char before[MAX_PATH];
    ASSERT_NE(::GetCurrentDirectoryA(MAX_PATH, before), 0u);
    const std::string target = WinName(dir, "here");
    ASSERT_TRUE(ForceDirectories(target));
    SetCurrentDir(target);
    // A relative name, so it lands in the folder just entered.
    WriteFile("relative.txt", "r");
    EXPECT_TRUE(FileExists(target + "\\relative.txt"));
    // Restores the saved folder before the failing case.
    SetCurrentDir(before);

    const std::string missing = WinName(dir, "missing");
    try {
        SetCurrentDir(missing);
        FAIL() << "entered a folder that is not there";
    } catch (const EInOutError& e) {
        const std::string start = "Cannot enter the folder \"" + missing + "\". ";
        const std::string message = e.what();
        // Either code is accepted for a folder that is not there.
        EXPECT_TRUE(message == start + SystemErrorText(ERROR_FILE_NOT_FOUND) ||
                    message == start + SystemErrorText(ERROR_PATH_NOT_FOUND))
            << message;
    }
}

// Names are UTF-8 and reach the system as UTF-16; a name that is not UTF-8
// comes from an archive made in a legacy code page and is read in the ANSI
// code page.
TEST(PlatformWin, NamesReachTheSystemAsUtf16)
{
    // Besides ASCII, the cases cover a Latin letter, three CJK characters, a character beyond the
    // Basic Multilingual Plane that takes a surrogate pair in UTF-16, and the empty name.
    const struct {
        std::string name;
        std::wstring wide;
    } cases[] = {
        {"plain.txt", L"plain.txt"},
        {"\u00dcbersicht.txt", L"\u00dcbersicht.txt"},
        {"\u65e5\u672c\u8a9e.txt", L"\u65e5\u672c\u8a9e.txt"},
        {"\U0001F600", L"\U0001F600"},
        {"", L""},
    };
    for (const auto& c : cases) {
        std::wstring wide;
        // WideFromName reports success separately from the text it produces; the empty name must
        // also succeed.
        EXPECT_TRUE(WideFromName(c.name, wide)) << c.name;
        EXPECT_EQ(wide, c.wide) << c.name;
        // The wide text must convert back to the same UTF-8 bytes.
        EXPECT_EQ(Utf8FromWide(c.wide), c.name);
    }
}

TEST(PlatformWin, UnicodeNamesOnDisk)
{
    TempDir dir;
    // The folder's name holds a space and non-ASCII characters.
    const std::string folder = dir.Path() + "\\\u00c4 \u65e5";
    // Creates both the folder and its subfolder in one call.
    ASSERT_TRUE(ForceDirectories(folder + "\\\u00df"));
    const std::string file = folder + "\\\u00df\\\u00dcbersicht \U0001F600.txt";
    {
        TFileStream out(file, fmCreateNew);
        out.WriteBuffer("abc", 3);
    }
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(DirectoryHasEntries(folder));
    // The expected kind for this regular file is nkOther.
    EXPECT_EQ(NodeInfo(file).Kind, TNodeKind::nkOther);
    // A result of 0 means the link was made; the link reads the same three bytes.
    EXPECT_EQ(MakeHardLink(file, folder + "\\\u00e9.txt"), 0);
    EXPECT_EQ(ReadFile(folder + "\\\u00e9.txt"), "abc");
    // Removes only the link; the original file is still checked below.
    EXPECT_EQ(RemoveNode(folder + "\\\u00e9.txt"), 0);
    // The system's own wide call finds it under the same name.
    const std::wstring wideFile = WideText(file);
    EXPECT_NE(::GetFileAttributesW(wideFile.c_str()), INVALID_FILE_ATTRIBUTES);
    // A temporary stream that closes at the end of the statement.
    EXPECT_EQ(TFileStream(file, fmOpenRead | fmShareDenyWrite).Size(), 3);
    try {
        TFileStream missing(folder + "\\\u00f6.tar", fmOpenRead);
        ADD_FAILURE() << "opened a missing file";
    } catch (const EFOpenError& e) {
        // The message quotes the UTF-8 name unchanged.
        EXPECT_NE(std::string(e.what()).find("\"" + folder + "\\\u00f6.tar\""), std::string::npos) << e.what();
    }
}

TEST(PlatformWin, NameFromALegacyCodePage)
{
    // The expectations hold only when the ANSI code page is 1252, so the test is skipped
    // elsewhere.
    if (::GetACP() != 1252)
        GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not 1252";
    TempDir dir;
    std::wstring wide;
    ASSERT_TRUE(WideFromName("\xDC" "bersicht.txt", wide));
    EXPECT_EQ(wide, L"\u00dcbersicht.txt");
    {
        // Created under the legacy spelling of the name.
        TFileStream out(dir.Path() + "\\\xDC" "bersicht.txt", fmCreateNew);
    }
    // Found under the UTF-8 spelling, so both spellings reach the same name on disk.
    EXPECT_TRUE(FileExists(dir.Path() + "\\\u00dcbersicht.txt"));
}
