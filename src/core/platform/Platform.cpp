// The parts of the platform layer that are the same on every system.
#include "platform/Platform.h"

#include "text/FormatText.h"
#include "platform/PlatformSystem.h"

#include <clocale>
#include <vector>

namespace ozlo {

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError(kStreamReadError);
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError(WriteErrorText());
}

// ---- file streams -------------------------------------------------------

namespace {

// Repeats a positioned transfer until count bytes have moved or one moves
// nothing; returns the bytes moved.
template <typename Byte, typename Transfer>
int64_t TransferAll(Byte* bytes, int64_t count, int64_t position, Transfer transfer)
{
    if (count <= 0 || position < 0)
        return 0;
    int64_t done = 0;
    while (done < count) {
        const int64_t n = transfer(bytes + done, count - done, position + done);
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

}  // namespace

void TFileStream::ThrowOpenError(uint16_t Mode, int SystemError) const
{
    const std::string reason = SystemErrorText(SystemError);
    if (Mode == fmCreate || Mode == fmCreateNew)
        throw EFCreateError("Cannot create file \"" + fileName_ + "\". " + reason, SystemError);
    throw EFOpenError("Cannot open file \"" + fileName_ + "\". " + reason);
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    const intptr_t handle = handle_;
    const int64_t done =
        TransferAll(static_cast<char*>(buffer), count, position_, [handle](char* at, int64_t n, int64_t pos) {
            return sys::ReadAt(handle, at, n, pos);
        });
    position_ += done;
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
    ClearSystemError();
    const intptr_t handle = handle_;
    const int64_t done = TransferAll(static_cast<const char*>(buffer), count, position_,
                                     [handle](const char* at, int64_t n, int64_t pos) {
                                         return sys::WriteAt(handle, at, n, pos);
                                     });
    if (done < count && count > 0)
        writeError_ = LastSystemError();
    position_ += done;
    return done;
}

TFileStream::TFileStream(intptr_t Handle, const std::string& FileName)
    : fileName_(FileName), handle_(Handle), writable_(true)
{
}

TFileIdentity TFileStream::Identity()
{
    return standsFor_.Known() ? standsFor_ : sys::FileIdentity(handle_);
}

std::string TFileStream::WriteErrorText()
{
    std::string text = std::string(kStreamWriteError) + ": \"" + fileName_ + "\"";
    if (writeError_ != 0)
        text += ": " + SystemErrorText(writeError_);
    return text;
}

// The position is the stream's own; every transfer names it, so moving
// costs no system call on any platform.
int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    switch (origin) {
    case TSeekOrigin::soBeginning: position_ = offset; break;
    case TSeekOrigin::soCurrent: position_ += offset; break;
    case TSeekOrigin::soEnd: position_ = Size() + offset; break;
    }
    return position_;
}

int64_t TFileStream::Size()
{
    if (!writable_ && cachedSize_ >= 0)
        return cachedSize_;
    const int64_t size = sys::FileSize(handle_);
    if (size < 0)
        return 0;
    cachedSize_ = size;
    return cachedSize_;
}

// ---- folders ------------------------------------------------------------

namespace {

// Windows takes '/' as a separator too.
bool IsDelim(char c)
{
    return c == '/' || c == PathDelim;
}

// Length of the part of a path that names its root, or 0 for a relative
// path: "/" (1); on Windows also "c:\" (3), "c:" (2) and "\\server\share"
// (up to the share's end).
std::string::size_type RootLength(const std::string& path)
{
    if (PathDelim == '\\' && path.size() >= 2 && IsDelim(path[0]) && IsDelim(path[1])) {
        std::string::size_type i = 2;
        for (int part = 0; part < 2; ++part) {
            while (i < path.size() && !IsDelim(path[i]))
                ++i;
            if (part == 0 && i < path.size())
                ++i;
        }
        return i;
    }
    if (PathDelim == '\\' && path.size() >= 2 && path[1] == ':')
        return path.size() >= 3 && IsDelim(path[2]) ? 3 : 2;
    return !path.empty() && IsDelim(path[0]) ? 1 : 0;
}

// The position of the last separator before end, or npos.
std::string::size_type LastDelimBefore(const std::string& path, std::string::size_type end)
{
    while (end > 0)
        if (IsDelim(path[--end]))
            return end;
    return std::string::npos;
}

}  // namespace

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
        const auto delim = LastDelimBefore(dir, end);
        if (delim == std::string::npos || delim < root || delim == 0 || DirectoryExists(dir.substr(0, delim)))
            break;
        missing.push_back(delim);
        end = delim;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (!sys::MakeFolder(dir.substr(0, *it)))
            return false;
    return DirectoryExists(dir);
}

TLocaleTexts sys::CLibraryLocaleTexts()
{
    TLocaleTexts texts;
    std::setlocale(LC_ALL, "");
    if (const std::lconv* lc = std::localeconv(); lc != nullptr) {
        if (lc->decimal_point != nullptr)
            texts.DecimalSeparator = lc->decimal_point;
        if (lc->thousands_sep != nullptr)
            texts.ThousandSeparator = lc->thousands_sep;
    }
    return texts;
}

}  // namespace ozlo
