#include "input/Decompress.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ozlo {

TCompression CompressionOf(const unsigned char* Head, size_t Length)
{
    auto startsWith = [&](std::initializer_list<unsigned char> magic) {
        return Length >= magic.size() && std::equal(magic.begin(), magic.end(), Head);
    };
    if (startsWith({0x1F, 0x8B}))
        return TCompression::Gzip;
    if (startsWith({0xFD, '7', 'z', 'X', 'Z', 0x00}))
        return TCompression::Xz;
    if (startsWith({0x28, 0xB5, 0x2F, 0xFD}))
        return TCompression::Zstd;
    // "BZh" and a block size digit, then the first block's or the end's magic.
    if (startsWith({'B', 'Z', 'h'}) && Length >= 4 && Head[3] >= '1' && Head[3] <= '9')
        return TCompression::Bzip2;
    return TCompression::None;
}

const char* CompressionName(TCompression Format)
{
    switch (Format) {
    case TCompression::Gzip: return "gzip";
    case TCompression::Xz: return "xz";
    case TCompression::Zstd: return "zstd";
    case TCompression::Bzip2: return "bzip2";
    case TCompression::None: break;
    }
    return "tar";
}

void ThrowUnsupported(TCompression Format)
{
    throw EOzloError(std::string(CompressionName(Format)) + "-compressed archives are not supported by this build");
}

TInputWindow::TInputWindow(TCompressedSource& Source, size_t Capacity) : source_(Source), buffer_(Capacity) {}

size_t TInputWindow::Fill(size_t Want)
{
    Want = std::min(Want, buffer_.size());
    while (Available() < Want && !ended_) {
        if (start_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + start_, Available());
            end_ -= start_;
            start_ = 0;
        }
        const size_t got = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
        if (got == 0)
            ended_ = true;
        end_ += got;
    }
    return Available();
}

TDecodeEnd CopyPlain(TCompressedSource& Source, TPlainSink& Sink)
{
    std::vector<unsigned char> buffer(kPlainChunk);
    while (const size_t got = Source.Read(buffer.data(), buffer.size()))
        Sink.Write(buffer.data(), got);
    return TDecodeEnd::Complete;
}

namespace {

uint32_t LittleEndian32(const unsigned char* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The gzip trailer keeps the last member's size modulo 2^32: right for a
// single member below 4 GiB, too small otherwise, so it only ever hints low.
int64_t GzipTrailerSize(TStream& File)
{
    const int64_t size = File.Size();
    if (size < 18 || size >= (int64_t{1} << 32))
        return -1;
    unsigned char trailer[4];
    File.SetPosition(size - 4);
    if (File.Read(trailer, 4) != 4)
        return -1;
    return LittleEndian32(trailer);
}

}  // namespace

int64_t ExpectedPlainSize(TCompression Format, const unsigned char* Head, size_t Length, TStream* File)
{
    switch (Format) {
    case TCompression::Gzip: return File != nullptr ? GzipTrailerSize(*File) : -1;
    case TCompression::Xz: return File != nullptr ? ExpectedXzSize(*File) : -1;
    case TCompression::Zstd: return ExpectedZstdSize(Head, Length);
    default: return -1;
    }
}

}  // namespace ozlo
