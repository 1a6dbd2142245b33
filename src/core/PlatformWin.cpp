// The platform layer on Windows, over the 8-bit (ANSI code page) calls: names
// are passed to the system exactly as they are held, with no conversion.
#include "Platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <vector>

namespace ozlo {

std::string SystemErrorText(int code)
{
    char* text = nullptr;
    const DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out;
    if (n != 0 && text != nullptr)
        out.assign(text, n);
    if (text != nullptr)
        ::LocalFree(text);
    // The system's texts end with a line break (and some with blanks).
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    if (out.empty())
        out = "System error code " + std::to_string(static_cast<unsigned long>(code)) + ".";
    return out;
}

int LastSystemError()
{
    return static_cast<int>(::GetLastError());
}

void ClearSystemError()
{
    ::SetLastError(ERROR_SUCCESS);
}

namespace {

HANDLE handle_of(intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// The largest single transfer handed to ReadFile / WriteFile.
constexpr int64_t kMaxTransfer = int64_t{1} << 30;

DWORD ShareModeOf(uint16_t Mode)
{
    switch (Mode & 0xF0) {
    case fmShareDenyWrite: return FILE_SHARE_READ;
    case fmShareDenyRead: return FILE_SHARE_WRITE;
    case fmShareDenyNone: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default: return 0;  // exclusive, and the old compatibility mode
    }
}

OVERLAPPED OffsetOf(int64_t position)
{
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(static_cast<uint64_t>(position) & 0xFFFFFFFFu);
    ov.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
    return ov;
}

bool IsDelim(char c)
{
    return c == '\\' || c == '/';
}

// Length of the part of a path that names its root: "c:\" (3), "c:" (2),
// "\" (1), "\\server\share" (up to the share's end), or 0 for a relative path.
std::string::size_type RootLength(const std::string& path)
{
    if (path.size() >= 2 && IsDelim(path[0]) && IsDelim(path[1])) {
        std::string::size_type i = 2;
        for (int part = 0; part < 2; ++part) {
            while (i < path.size() && !IsDelim(path[i]))
                ++i;
            if (part == 0 && i < path.size())
                ++i;
        }
        return i;
    }
    if (path.size() >= 2 && path[1] == ':')
        return path.size() >= 3 && IsDelim(path[2]) ? 3 : 2;
    if (!path.empty() && IsDelim(path[0]))
        return 1;
    return 0;
}

}  // namespace

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : fileName_(FileName)
{
    DWORD access = GENERIC_READ;
    DWORD share = 0;
    DWORD disposition = OPEN_EXISTING;
    if (Mode == fmCreate) {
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
    HANDLE h = ::CreateFileA(FileName.c_str(), access, share, nullptr, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        const std::string reason = SystemErrorText(static_cast<int>(err));
        if (Mode == fmCreate)
            throw EFCreateError("Cannot create file \"" + FileName + "\". " + reason);
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + reason);
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    // The size is remembered only while nobody can change it: a share mode
    // that lets other handles write counts as writable here.
    if (share & FILE_SHARE_WRITE)
        writable_ = true;
}

TFileStream::~TFileStream()
{
    if (handle_ != -1)
        ::CloseHandle(handle_of(handle_));
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || position_ < 0)
        return 0;
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const DWORD want = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
        OVERLAPPED ov = OffsetOf(position_ + done);
        DWORD got = 0;
        // A failure at the end of the file is ERROR_HANDLE_EOF: a short count.
        if (!::ReadFile(handle_of(handle_), out + done, want, &got, &ov) || got == 0)
            break;
        done += got;
    }
    position_ += done;
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0 || position_ < 0)
        return 0;
    const auto* in = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const DWORD give = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
        OVERLAPPED ov = OffsetOf(position_ + done);
        DWORD put = 0;
        if (!::WriteFile(handle_of(handle_), in + done, give, &put, &ov) || put == 0)
            break;
        done += put;
    }
    position_ += done;
    return done;
}

int64_t TFileStream::Size()
{
    if (!writable_ && cachedSize_ >= 0)
        return cachedSize_;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_of(handle_), &size))
        return 0;
    cachedSize_ = static_cast<int64_t>(size.QuadPart);
    return cachedSize_;
}

int64_t TFileStream::NextDataOffset(int64_t From)
{
    return From;  // no hole information: every byte counts as data
}

int64_t TFileStream::NextHoleOffset(int64_t From)
{
    return std::max(Size(), From);
}

int64_t TFileStream::CopyRangeTo(int64_t, TFileStream&, int64_t)
{
    return -1;
}

bool FileExists(const std::string& Name)
{
    if (Name.empty())
        return false;
    const DWORD attr = ::GetFileAttributesA(Name.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& Name)
{
    if (Name.empty())
        return false;
    const DWORD attr = ::GetFileAttributesA(Name.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ForceDirectories(const std::string& Dir)
{
    std::string dir = Dir;
    const auto root = RootLength(dir);
    while (dir.size() > root && dir.size() > 1 && IsDelim(dir.back()))
        dir.pop_back();
    if (dir.empty())
        return false;
    if (DirectoryExists(dir))
        return true;
    if (dir.size() <= root)
        return false;  // a drive or share that is not there cannot be made
    // Walk back to the deepest folder that exists, then make the rest in
    // order. Iterative, so a path of very many parts cannot exhaust the stack.
    std::vector<std::string::size_type> missing{dir.size()};
    for (auto end = dir.size();;) {
        const auto delim = dir.find_last_of("\\/", end - 1);
        if (delim == std::string::npos || delim < root || delim == 0 ||
            DirectoryExists(dir.substr(0, delim)))
            break;
        missing.push_back(delim);
        end = delim;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const std::string part = dir.substr(0, *it);
        if (!::CreateDirectoryA(part.c_str(), nullptr)) {
            // ERROR_ALREADY_EXISTS also for a file that stands where the folder
            // should be: that ends the walk, with the system's reason kept.
            const DWORD err = ::GetLastError();
            if (err != ERROR_ALREADY_EXISTS || !DirectoryExists(part)) {
                ::SetLastError(err);
                return false;
            }
        }
    }
    return DirectoryExists(dir);
}

void SetCurrentDir(const std::string& Dir)
{
    if (!::SetCurrentDirectoryA(Dir.c_str())) {
        const DWORD err = ::GetLastError();
        throw EInOutError("Cannot enter the folder \"" + Dir + "\". " +
                          SystemErrorText(static_cast<int>(err)));
    }
}

std::string DefaultDestination()
{
    return "c:\\";
}

}  // namespace ozlo
