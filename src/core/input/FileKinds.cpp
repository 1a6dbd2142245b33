/*
 * Tells a non-tar file by its first bytes, reading through a callback that fetches bytes at an
 * offset. OtherKindOf reads the first 512 bytes and returns nullptr at once when they form a tar
 * header with a matching checksum. Otherwise it tries the fixed start signatures in table order,
 * then a Windows program header, then an ISO 9660 descriptor. RefuseOtherKind builds that callback
 * over a TStream, rewinds the stream, and raises an error naming the kind.
 */
#include "input/FileKinds.h"

#include <array>
#include <cstring>
#include <string_view>

namespace ozlo {

namespace {

// One tar block; a tar header fills exactly one.
constexpr size_t kBlock = 512;

struct TSignature {
    std::string_view Bytes;
    const char* Kind;
};

using namespace std::string_view_literals;

// Signatures at the start of the file.
const TSignature kSignatures[] = {
    {"\x89PNG\r\n\x1a\n"sv, "a PNG image"},
    {"\xff\xd8\xff"sv, "a JPEG image"},
    {"GIF87a"sv, "a GIF image"},
    {"GIF89a"sv, "a GIF image"},
    {"%PDF-"sv, "a PDF document"},
    {"PK\x03\x04"sv, "a ZIP archive"},
    {"PK\x05\x06"sv, "a ZIP archive"},  // one with no files
    {"PK\x07\x08"sv, "a ZIP archive"},  // the first part of a split one
    {"7z\xbc\xaf\x27\x1c"sv, "a 7z archive"},
    {"Rar!\x1a\x07\x00"sv, "a RAR archive"},
    {"Rar!\x1a\x07\x01\x00"sv, "a RAR archive"},
    {"\x7f" "ELF"sv, "an ELF program or library"},
};

bool StartsWith(const unsigned char* data, size_t length, std::string_view prefix)
{
    // A file shorter than the prefix never matches, so a short read cannot give a false kind.
    return length >= prefix.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

// A DOS header ("MZ") whose pointer at 0x3C leads to "PE\0\0".
bool IsWindowsProgram(const unsigned char* head, size_t length, const TReadAt& readAt)
{
    if (length < 0x40 || !StartsWith(head, length, "MZ"))
        return false;
    // The little-endian 32-bit offset of the PE header; the top byte is cast first so shifting it
    // by 24 stays unsigned.
    const uint32_t offset = head[0x3C] | head[0x3D] << 8 | head[0x3E] << 16 | static_cast<uint32_t>(head[0x3F]) << 24;
    // Offsets past 1 MiB are refused without a read.
    if (offset > (1u << 20))
        return false;
    unsigned char pe[4];
    return readAt(offset, pe, 4) == 4 && std::memcmp(pe, "PE\0\0", 4) == 0;
}

// The primary volume descriptor of ISO 9660 lies at sector 16 of 2 KiB.
bool IsDiscImage(const TReadAt& readAt)
{
    unsigned char id[5];
    return readAt(16 * 2048 + 1, id, 5) == 5 && std::memcmp(id, "CD001", 5) == 0;
}

std::string ShownName(const std::string& fileName)
{
    if (fileName == "-")
        return "The standard input";
    const size_t slash = fileName.find_last_of(PathDelim == '\\' ? "\\/" : "/");
    // On Windows both separators end a folder part, so "a/b\c.png" shows as "c.png".
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

}  // namespace

bool HasTarChecksum(const unsigned char* Block)
{
    // The field holds octal digits, maybe after blanks, ended by NUL or blank.
    size_t i = 148;
    while (i < 156 && Block[i] == ' ')
        ++i;
    // An all-zero block fails here, since its field holds no digit.
    if (i == 156 || Block[i] < '0' || Block[i] > '7')
        return false;
    int64_t stored = 0;
    for (; i < 156 && Block[i] >= '0' && Block[i] <= '7'; ++i)
        stored = stored * 8 + (Block[i] - '0');
    // The sum counts the field itself as blanks; old programs summed signed bytes.
    int64_t unsignedSum = 8 * ' ', signedSum = 8 * ' ';
    for (size_t k = 0; k < kBlock; ++k) {
        if (k >= 148 && k < 156)
            continue;
        unsignedSum += Block[k];
        signedSum += static_cast<signed char>(Block[k]);
    }
    return stored == unsignedSum || stored == signedSum;
}

const char* OtherKindOf(const TReadAt& ReadAt)
{
    std::array<unsigned char, kBlock> block{};
    const size_t length = ReadAt(0, block.data(), block.size());
    // Only a full block is checked, and a tar header wins over any signature it happens to start
    // with.
    if (length == kBlock && HasTarChecksum(block.data()))
        return nullptr;
    for (const TSignature& s : kSignatures)
        if (StartsWith(block.data(), length, s.Bytes))
            return s.Kind;
    if (IsWindowsProgram(block.data(), length, ReadAt))
        return "a Windows program";
    if (IsDiscImage(ReadAt))
        return "an ISO 9660 disc image";
    return nullptr;
}

void RefuseOtherKind(TStream& Stream, const std::string& FileName)
{
    const int64_t size = Stream.Size();
    const char* kind = OtherKindOf([&](int64_t offset, unsigned char* buffer, size_t count) -> size_t {
        // Offsets at or past the end give 0 without moving the stream.
        if (offset >= size)
            return 0;
        Stream.SetPosition(offset);
        return static_cast<size_t>(Stream.Read(buffer, static_cast<int64_t>(count)));
    });
    // The callback moved the position; this rewind comes before the throw, so the stream is at its
    // start either way.
    Stream.SetPosition(0);
    if (kind != nullptr)
        throw EOzloError(ShownName(FileName) + " is " + kind + ", not a tar archive");
}

}  // namespace ozlo
