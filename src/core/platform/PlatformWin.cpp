// The platform layer on Windows, over the wide (UTF-16) calls: names are held
// as UTF-8 and converted at each call; a name that is not UTF-8 is read in the
// ANSI code page, and one that is neither fails the call with
// ERROR_NO_UNICODE_TRANSLATION.
#include "platform/Platform.h"
#include "platform/WideText.h"

#include "text/FormatText.h"
#include "platform/PlatformSystem.h"
#include "platform/WindowsHeaders.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace ozlo {

// Returns the system's message for an error code, in UTF-8, with trailing line breaks and blanks
// removed. When the system has no text for the code, it returns "System error code N." instead;
// for example, a code the system does not know, such as 123456, gives "System error code 123456.".
std::string SystemErrorText(int code)
{
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the buffer argument, which is why &text is cast. Language 0 lets the system choose
    // the language. n counts wide characters without the terminator.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n != 0 && text != nullptr)
        out = Utf8FromWide(std::wstring_view(text, n));
    // The system's allocation is released with LocalFree before any trimming, on every path that
    // received a pointer.
    if (text != nullptr)
        ::LocalFree(text);
    // The system's texts end with a line break (and some with blanks).
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    // If nothing is left after trimming, or the system gave no text at all, the numeric code
    // stands in its place.
    if (out.empty())
        out = "System error code " + std::to_string(static_cast<unsigned long>(code)) + ".";
    return out;
}

int LastSystemError()
{
    return static_cast<int>(::GetLastError());
}

// Sets the thread's last-error value to ERROR_SUCCESS, so LastSystemError reads 0 afterwards
// unless a later call sets an error.
void ClearSystemError()
{
    ::SetLastError(ERROR_SUCCESS);
}

namespace {

// Decodes Text in a code page; false when it is not valid there.
bool Decode(UINT codePage, std::string_view Text, std::wstring& Wide)
{
    Wide.clear();
    // An empty text must return here: a length of 0 makes MultiByteToWideChar fail, and the empty
    // name would then count as undecodable.
    if (Text.empty())
        return true;
    const int size = static_cast<int>(Text.size());
    // The first call only measures the result. MB_ERR_INVALID_CHARS makes any invalid byte
    // sequence fail the call instead of being replaced, and that failure is what the caller's
    // fallback depends on.
    const int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, Text.data(), size, nullptr, 0);
    if (n <= 0)
        return false;
    Wide.resize(static_cast<size_t>(n));
    // False unless the second call writes exactly the measured count.
    return ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, Text.data(), size, Wide.data(), n) == n;
}

}  // namespace

// The order matters: any byte string that is valid UTF-8 is taken as UTF-8, even if it was written
// in the ANSI code page. The ANSI code page is tried only after UTF-8 has failed.
bool WideFromName(std::string_view Name, std::wstring& Wide)
{
    if (Decode(CP_UTF8, Name, Wide) || Decode(CP_ACP, Name, Wide))
        return true;
    // A failed Decode can leave part of a conversion in Wide, so it is cleared here to keep the
    // promise that Wide is empty on false.
    Wide.clear();
    return false;
}

// The success flag is dropped; on failure WideFromName has already cleared wide, so the result is
// empty.
std::wstring WideText(std::string_view Text)
{
    std::wstring wide;
    WideFromName(Text, wide);
    return wide;
}

std::string Utf8FromWide(std::wstring_view Wide)
{
    if (Wide.empty())
        return {};
    const int size = static_cast<int>(Wide.size());
    // The output is sized in two passes, like Decode. With flags 0, bad UTF-16 does not fail the
    // conversion. A failed measure (n <= 0) gives an empty string through std::max.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

namespace {

// The wide name for a system call. A name that cannot be decoded makes the
// call fail as the system would, with ERROR_NO_UNICODE_TRANSLATION.
class TWideName {
public:
    // ok_'s initializer writes into wide_, so this relies on wide_ already being constructed at
    // that point.
    explicit TWideName(const std::string& Name) : ok_(WideFromName(Name, wide_))
    {
        // The translation error is set so that callers reading GetLastError after a failed open,
        // such as TFileStream's constructor through OpenByName, see why the name failed.
        if (!ok_)
            ::SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    }
    bool Ok() const { return ok_; }
    const wchar_t* c_str() const { return wide_.c_str(); }

private:
    // wide_ must stay declared before ok_: members are constructed in declaration order, and ok_'s
    // initializer fills wide_.
    std::wstring wide_;
    bool ok_;
};

// Fails with INVALID_HANDLE_VALUE. The last error is set either by TWideName or by CreateFileW.
HANDLE OpenByName(const std::string& Name, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    const TWideName wide(Name);
    if (!wide.Ok())
        return INVALID_HANDLE_VALUE;
    return ::CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

DWORD AttributesOf(const std::string& Name)
{
    const TWideName wide(Name);
    return wide.Ok() ? ::GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
}

}  // namespace

namespace {

HANDLE handle_of(intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// The largest single transfer handed to ReadFile / WriteFile.
constexpr int64_t kMaxTransfer = int64_t{1} << 30;

// Bits 0xF0 of Mode hold the share request, and each case names what other handles may still do.
// For example, fmShareDenyWrite leaves them FILE_SHARE_READ only.
DWORD ShareModeOf(uint16_t Mode)
{
    switch (Mode & 0xF0) {
    case fmShareDenyWrite: return FILE_SHARE_READ;
    case fmShareDenyRead: return FILE_SHARE_WRITE;
    case fmShareDenyNone: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default: return 0;  // exclusive, and the old compatibility mode
    }
}

// Splits the 64-bit position into the two 32-bit halves that ReadFile and WriteFile read the
// offset from. For example, 0x100000010 gives OffsetHigh 1 and Offset 0x10.
OVERLAPPED OffsetOf(int64_t position)
{
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(static_cast<uint64_t>(position) & 0xFFFFFFFFu);
    ov.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
    return ov;
}

}  // namespace

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : fileName_(FileName)
{
    DWORD access = GENERIC_READ;
    DWORD share = 0;
    DWORD disposition = OPEN_EXISTING;
    // The two create modes are compared whole, and they keep share 0, so no other handle can open
    // the new file. Every other mode is split into access bits (Mode & 0x3) and share bits.
    if (Mode == fmCreateNew) {
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = CREATE_NEW;
        writable_ = true;
    } else if (Mode == fmCreate) {
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
        writable_ = true;
    } else {
        switch (Mode & 0x3) {
        case fmOpenWrite: access = GENERIC_WRITE; writable_ = true; break;
        case fmOpenReadWrite: access = GENERIC_READ | GENERIC_WRITE; writable_ = true; break;
        default: break;
        }
        share = ShareModeOf(Mode);
    }
    HANDLE h = OpenByName(FileName, access, share, disposition, FILE_ATTRIBUTE_NORMAL);
    // The error is read straight after the call, before anything else can overwrite it.
    if (h == INVALID_HANDLE_VALUE)
        ThrowOpenError(Mode, static_cast<int>(::GetLastError()));
    handle_ = reinterpret_cast<intptr_t>(h);
    // The size is remembered only while nobody can change it: a share mode
    // that lets other handles write counts as writable here.
    if (share & FILE_SHARE_WRITE)
        writable_ = true;
}

TFileStream::~TFileStream()
{
    // -1 is INVALID_HANDLE_VALUE as an integer. A stream holding it has no handle to close.
    if (handle_ != -1)
        ::CloseHandle(handle_of(handle_));
}

namespace {

TFileIdentity IdentityOfHandle(HANDLE h)
{
    // The file's identity is its volume serial number together with its 64-bit file index, so two
    // names of the same file (hard links) give the same pair. If the query fails, the result is
    // the default, unknown identity.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info))
        return {};
    return {info.dwVolumeSerialNumber,
            (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Seconds since 1970 as a FILETIME (100-nanosecond steps since 1601).
FILETIME FileTimeOf(double unixSeconds)
{
    // Clamping keeps the tick count within what a FILETIME can hold. The lower bound,
    // -11644473600, maps to tick 0.
    unixSeconds = std::clamp(unixSeconds, EarliestFileTime(), LatestFileTime());
    // 116444736000000000 is 11644473600 seconds (1601 to 1970) times 1e7. For example, 1.5 seconds
    // gives 116444736015000000; llround rounds to the nearest 100 ns.
    const auto ticks = static_cast<uint64_t>(std::llround(unixSeconds * 1e7) + 116444736000000000LL);
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

int LastErrorOf(BOOL ok)
{
    // This must be called right after the call it judges, before anything else resets the last
    // error.
    return ok ? 0 : static_cast<int>(::GetLastError());
}

}  // namespace

TFileIdentity sys::FileIdentity(intptr_t handle)
{
    return IdentityOfHandle(handle_of(handle));
}

int TFileStream::SetModTime(double UnixSeconds)
{
    const FILETIME ft = FileTimeOf(UnixSeconds);
    // Only the last-write time changes; the creation and access times are passed as null and stay
    // as they are.
    return LastErrorOf(::SetFileTime(handle_of(handle_), nullptr, nullptr, &ft));
}

int TFileStream::SetPermissions(unsigned)
{
    return 0;
}

int64_t sys::ReadAt(intptr_t handle, void* buffer, int64_t count, int64_t position)
{
    OVERLAPPED ov = OffsetOf(position);
    DWORD got = 0;
    // A failure at the end of the file is ERROR_HANDLE_EOF: a short count.
    if (!::ReadFile(handle_of(handle), buffer, static_cast<DWORD>(std::min(count, kMaxTransfer)), &got, &ov))
        return 0;
    return got;
}

int64_t sys::WriteAt(intptr_t handle, const void* buffer, int64_t count, int64_t position)
{
    OVERLAPPED ov = OffsetOf(position);
    DWORD put = 0;
    // The same cap applies as in ReadAt. Any failure is reported as 0 bytes written.
    if (!::WriteFile(handle_of(handle), buffer, static_cast<DWORD>(std::min(count, kMaxTransfer)), &put, &ov))
        return 0;
    return put;
}

int64_t sys::FileSize(intptr_t handle)
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_of(handle), &size))
        return -1;
    return static_cast<int64_t>(size.QuadPart);
}

int64_t TFileStream::NextDataOffset(int64_t From)
{
    return From;  // no hole information: every byte counts as data
}

int64_t TFileStream::NextHoleOffset(int64_t From)
{
    // The only hole is the end of the file. With a size of 100, From 40 gives 100 and From 150
    // gives 150.
    return std::max(Size(), From);
}

int64_t TFileStream::CopyRangeTo(int64_t, TFileStream&, int64_t)
{
    return -1;
}

bool NeedsSequentialRead(const std::string& Name)
{
    if (Name == kStandardInputName)
        return true;
    // Pipes and devices have names in the \\.\ space and no attributes.
    return Name.rfind("\\\\.\\", 0) == 0;
}

TSequentialFile::TSequentialFile(const std::string& FileName)
{
    HANDLE h;
    if (FileName == kStandardInputName) {
        h = ::GetStdHandle(STD_INPUT_HANDLE);
        // The standard input handle belongs to the process, so the destructor must not close it.
        ownsHandle_ = false;
    } else {
        h = OpenByName(FileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL);
    }
    // GetStdHandle returns null when the process has no standard input, so null is tested as well
    // as INVALID_HANDLE_VALUE.
    if (h == INVALID_HANDLE_VALUE || h == nullptr)
        throw EFOpenError("Cannot open file \"" + FileName + "\". " +
                          SystemErrorText(static_cast<int>(::GetLastError())));
    handle_ = reinterpret_cast<intptr_t>(h);
}

TSequentialFile::~TSequentialFile()
{
    if (ownsHandle_)
        ::CloseHandle(handle_of(handle_));
}

// Pipes may deliver less than was asked at a time, so this loops until count bytes have arrived or
// the writer is done. It returns fewer bytes only at the end, and it throws EReadError on any
// other failure.
int64_t TSequentialFile::Read(void* buffer, int64_t count)
{
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const DWORD want = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
        DWORD got = 0;
        if (!::ReadFile(handle_of(handle_), out + done, want, &got, nullptr)) {
            const DWORD err = ::GetLastError();
            if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF)
                break;  // the writer closed its end
            throw EReadError(std::string(kStreamReadError) + ": " + SystemErrorText(static_cast<int>(err)));
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

std::unique_ptr<TFileStream> CreateTemporaryFile(const std::string& Folder)
{
    wchar_t name[MAX_PATH + 1] = {};
    HANDLE h = INVALID_HANDLE_VALUE;
    const TWideName folder(Folder);
    // With unique 0, GetTempFileNameW both chooses a free name starting with "ozl" and creates the
    // empty file. The file is then reopened with CREATE_ALWAYS so the delete-on-close flag
    // applies.
    if (folder.Ok() && ::GetTempFileNameW(folder.c_str(), L"ozl", 0, name) != 0) {
        // No other handle may open it, and the system removes it when the
        // last handle closes, also when the program is killed.
        h = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        // The empty file made by GetTempFileNameW would otherwise be left behind. The error is
        // saved and restored around DeleteFileW so the message reports the reason the open failed.
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD err = ::GetLastError();
            ::DeleteFileW(name);
            ::SetLastError(err);
        }
    }
    if (h == INVALID_HANDLE_VALUE)
        throw EFCreateError("Cannot create a temporary file in the folder \"" + Folder + "\". " +
                            SystemErrorText(static_cast<int>(::GetLastError())));
    return std::unique_ptr<TFileStream>(new TFileStream(reinterpret_cast<intptr_t>(h), Utf8FromWide(name)));
}

std::string TemporaryFolder()
{
    // A non-empty TMPDIR is taken as it stands, without trimming.
    if (const wchar_t* dir = ::_wgetenv(L"TMPDIR"); dir != nullptr && *dir != L'\0')
        return Utf8FromWide(dir);
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, path);
    // A result above MAX_PATH is the size the buffer would have needed, not a path.
    if (n == 0 || n > MAX_PATH)
        return "c:\\";
    std::string folder = Utf8FromWide(std::wstring_view(path, n));
    // A trailing separator is dropped unless the path is a root: "C:\Temp\" becomes "C:\Temp",
    // while "C:\" stays as it is.
    if (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

int64_t FreeSpace(const std::string& Folder)
{
    ULARGE_INTEGER available{};
    const TWideName folder(Folder);
    // The space counted is what is available to the calling user. -1 means unknown.
    if (!folder.Ok() || !::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
        return -1;
    return static_cast<int64_t>(available.QuadPart);
}

bool FileExists(const std::string& Name)
{
    if (Name.empty())
        return false;
    const DWORD attr = AttributesOf(Name);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& Name)
{
    if (Name.empty())
        return false;
    const DWORD attr = AttributesOf(Name);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool DirectoryHasEntries(const std::string& Name)
{
    if (!DirectoryExists(Name))
        return false;
    std::string pattern = Name;
    // DirectoryExists has already rejected an empty name, so back() is valid here. For example,
    // "C:\Data" becomes "C:\Data\*".
    if (pattern.back() != '\\' && pattern.back() != '/')
        pattern += '\\';
    pattern += '*';
    const TWideName wide(pattern);
    WIN32_FIND_DATAW found;
    HANDLE find = wide.Ok() ? ::FindFirstFileW(wide.c_str(), &found) : INVALID_HANDLE_VALUE;
    if (find == INVALID_HANDLE_VALUE)
        return ::GetLastError() != ERROR_FILE_NOT_FOUND;
    bool any = false;
    do {
        const std::wstring_view name = found.cFileName;
        // The loop stops at the first name other than "." or "..".
        any = name != L"." && name != L"..";
    } while (!any && ::FindNextFileW(find, &found));
    ::FindClose(find);
    return any;
}

// ERROR_ALREADY_EXISTS also for a file that stands where the folder should
// be: that ends the walk, with the system's reason kept.
bool sys::MakeFolder(const std::string& path)
{
    const TWideName wide(path);
    if (wide.Ok() && ::CreateDirectoryW(wide.c_str(), nullptr))
        return true;
    // The error is saved before DirectoryExists, which makes system calls of its own, and it is
    // set again afterwards so that LastSystemError still reports it.
    const DWORD err = ::GetLastError();
    // A folder that already exists counts as made, so the walk goes on.
    if (err == ERROR_ALREADY_EXISTS && DirectoryExists(path))
        return true;
    ::SetLastError(err);
    return false;
}

void SetCurrentDir(const std::string& Dir)
{
    const TWideName wide(Dir);
    if (!wide.Ok() || !::SetCurrentDirectoryW(wide.c_str())) {
        // The error is read before the message is built, since building it can change the last
        // error.
        const DWORD err = ::GetLastError();
        throw EInOutError("Cannot enter the folder \"" + Dir + "\". " +
                          SystemErrorText(static_cast<int>(err)));
    }
}

bool IsTerminal(TStdStream stream)
{
    std::FILE* file = stream == TStdStream::Input ? stdin : stream == TStdStream::Output ? stdout : stderr;
    return ::_isatty(::_fileno(file)) != 0;
}

void SetBinaryOutput()
{
    // Flushing first sends out what is already buffered before the mode changes; after the change,
    // '\n' is no longer written as "\r\n".
    std::fflush(stdout);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

namespace {

// One of the user's regional settings, where the system's own programs read
// them; empty when there is none.
std::string LocaleInfo(LCTYPE type)
{
    wchar_t buf[128];
    const int n = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buf, 128);
    // n counts the terminating null, so n > 1 means at least one character, and n - 1 drops the
    // null. A failure (0) gives an empty text.
    return n > 1 ? Utf8FromWide(std::wstring_view(buf, static_cast<size_t>(n - 1))) : std::string();
}

}  // namespace

TLocaleTexts SystemLocaleTexts()
{
    TLocaleTexts texts = sys::CLibraryLocaleTexts();
    // The regional settings win over the C library's where they say something.
    if (std::string s = LocaleInfo(LOCALE_SDECIMAL); !s.empty())
        texts.DecimalSeparator = s;
    if (std::string s = LocaleInfo(LOCALE_STHOUSAND); !s.empty())
        texts.ThousandSeparator = s;
    // Unlike the two separators above, the time separator is always replaced, even by an empty
    // text.
    texts.TimeSeparator = LocaleInfo(LOCALE_STIME);
    for (size_t i = 0; i < 12; ++i)
        texts.ShortMonthNames[i] = LocaleInfo(static_cast<LCTYPE>(LOCALE_SABBREVMONTHNAME1 + i));
    return texts;
}

std::string DefaultDestination()
{
    return "c:\\";
}

// ---- writing a destination ------------------------------------------------

TNodeInfo NodeInfo(const std::string& Name)
{
    const DWORD attr = AttributesOf(Name);
    if (attr == INVALID_FILE_ATTRIBUTES)
        return {};
    TNodeInfo info;
    // The reparse-point test comes first, so a link or junction to a folder is reported as nkLink,
    // never as nkFolder.
    info.Kind = (attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? TNodeKind::nkLink
                : (attr & FILE_ATTRIBUTE_DIRECTORY) != 0   ? TNodeKind::nkFolder
                                                           : TNodeKind::nkOther;
    // Access 0 is enough to read the identity. FILE_FLAG_BACKUP_SEMANTICS lets folders open, and
    // FILE_FLAG_OPEN_REPARSE_POINT gives the link's own identity rather than its target's. If the
    // open fails, the identity stays unknown.
    HANDLE h = OpenByName(Name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (h != INVALID_HANDLE_VALUE) {
        info.Identity = IdentityOfHandle(h);
        ::CloseHandle(h);
    }
    return info;
}

int MakeOneFolder(const std::string& Dir)
{
    const TWideName wide(Dir);
    // Unlike sys::MakeFolder, an existing folder is not success here: it returns
    // ERROR_ALREADY_EXISTS.
    return LastErrorOf(wide.Ok() && ::CreateDirectoryW(wide.c_str(), nullptr));
}

int RemoveNode(const std::string& Name)
{
    const TWideName wide(Name);
    // DeleteFileW removes files only; a folder name makes it fail.
    return LastErrorOf(wide.Ok() && ::DeleteFileW(wide.c_str()));
}

std::string ResolvedPath(const std::string& Name)
{
    HANDLE h = OpenByName(Name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    constexpr DWORD kCapacity = MAX_PATH * 4;
    wchar_t buffer[kCapacity];
    const DWORD n = ::GetFinalPathNameByHandleW(h, buffer, kCapacity, FILE_NAME_NORMALIZED);
    ::CloseHandle(h);
    // n >= kCapacity is the size the buffer would have needed, so the path did not fit.
    if (n == 0 || n >= kCapacity)
        return {};
    std::string out = Utf8FromWide(std::wstring_view(buffer, n));
    // The "\\?\" prefix is removed; for example, "\\?\C:\Data\a.txt" becomes "C:\Data\a.txt".
    if (out.rfind("\\\\?\\", 0) == 0)
        out.erase(0, 4);
    return out;
}

int MakeHardLink(const std::string& Existing, const std::string& NewName)
{
    const TWideName existing(Existing);
    if (!existing.Ok())
        return ERROR_NO_UNICODE_TRANSLATION;
    const TWideName newName(NewName);
    // CreateHardLinkW takes the new name first and the existing file second.
    return LastErrorOf(newName.Ok() && ::CreateHardLinkW(newName.c_str(), existing.c_str(), nullptr));
}

int MakeSymbolicLink(const std::string&, const std::string&)
{
    return ERROR_NOT_SUPPORTED;
}

int SetNodeModTime(const std::string& Name, double UnixSeconds)
{
    // FILE_WRITE_ATTRIBUTES is the access SetFileTime needs. The flags let a folder open and make
    // a link's own time change, not its target's.
    HANDLE h = OpenByName(Name, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE)
        return static_cast<int>(::GetLastError());
    const FILETIME ft = FileTimeOf(UnixSeconds);
    const int err = LastErrorOf(::SetFileTime(h, nullptr, nullptr, &ft));
    ::CloseHandle(h);
    return err;
}

int SetNodePermissions(const std::string&, unsigned)
{
    return 0;
}

unsigned CreationMask()
{
    return 0;
}

bool IsExistsError(int code)
{
    // Both codes count: creating a file that exists (CREATE_NEW) and creating a folder that exists
    // report different ones.
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

int NotAFolderError()
{
    // This matches what sys::MakeFolder and MakeOneFolder leave when a file stands where a folder
    // should be.
    return ERROR_ALREADY_EXISTS;
}

int IsAFolderError()
{
    return ERROR_ACCESS_DENIED;
}

}  // namespace ozlo
