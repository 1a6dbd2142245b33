#include "input/Decompress.h"

#include "input/FileKinds.h"

#include "text/FormatText.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ozlo {

namespace {

uint32_t LittleEndian32(const unsigned char* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// zstd and lz4 frames may be preceded by skippable frames, whose magic
// (0x184D2A50 to 0x184D2A5F) both formats share: the frame after them tells.
// pzstd starts its files this way, so zstd is taken when Head ends first.
TCompression AfterSkippableFrames(const unsigned char* Head, size_t Length)
{
    size_t at = 0;
    while (at + 8 <= Length && (LittleEndian32(Head + at) & 0xFFFFFFF0u) == 0x184D2A50u) {
        const uint64_t next = at + 8 + uint64_t{LittleEndian32(Head + at + 4)};
        if (next >= Length)
            return TCompression::Zstd;
        at = static_cast<size_t>(next);
    }
    if (at + 4 <= Length && LittleEndian32(Head + at) == 0x184D2204u)
        return TCompression::Lz4;
    return TCompression::Zstd;
}

// The legacy lzma format has no magic: a properties byte below 225, a
// dictionary size of 2^n or 2^n + 2^(n-1), and a size that is unknown
// (all ones) or below 2^48.
bool LooksLikeLegacyLzma(const unsigned char* Head, size_t Length)
{
    if (Length < 13 || Head[0] >= 9 * 5 * 5)
        return false;
    const uint32_t dictionary = LittleEndian32(Head + 1);
    bool dictionaryOk = dictionary >= 4096 && ((dictionary & (dictionary - 1)) == 0);
    for (int n = 12; n < 32 && !dictionaryOk; ++n)
        dictionaryOk = dictionary == (1u << n) + (1u << (n - 1));
    const bool unknownSize = std::all_of(Head + 5, Head + 13, [](unsigned char c) { return c == 0xFF; });
    return dictionaryOk && (unknownSize || (Head[11] == 0 && Head[12] == 0));
}

}  // namespace

TCompression CompressionOf(const unsigned char* Head, size_t Length)
{
    // A valid tar header is a tar whatever its first bytes spell (a first
    // entry named "BZh91AY&SY.txt", say), as GNU tar decides.
    if (Length >= 512 && HasTarChecksum(Head))
        return TCompression::None;
    auto startsWith = [&](std::initializer_list<unsigned char> magic) {
        return Length >= magic.size() && std::equal(magic.begin(), magic.end(), Head);
    };
    if (startsWith({0x1F, 0x8B}))
        return TCompression::Gzip;
    if (startsWith({0xFD, '7', 'z', 'X', 'Z', 0x00}))
        return TCompression::Xz;
    if (startsWith({0x28, 0xB5, 0x2F, 0xFD}))
        return TCompression::Zstd;
    if (Length >= 4 && (LittleEndian32(Head) & 0xFFFFFFF0u) == 0x184D2A50u)
        return AfterSkippableFrames(Head, Length);
    if (startsWith({0x04, 0x22, 0x4D, 0x18}))
        return TCompression::Lz4;
    if (startsWith({'L', 'Z', 'I', 'P'}))
        return TCompression::Lzip;
    // "BZh" and a block size digit, then the first block's or the end's magic.
    if (startsWith({'B', 'Z', 'h'}) && Length >= 4 && Head[3] >= '1' && Head[3] <= '9')
        return TCompression::Bzip2;
    if (LooksLikeLegacyLzma(Head, Length))
        return TCompression::Lzma;
    return TCompression::None;
}

const char* CompressionName(TCompression Format)
{
    switch (Format) {
    case TCompression::Gzip: return "gzip";
    case TCompression::Xz: return "xz";
    case TCompression::Zstd: return "zstd";
    case TCompression::Bzip2: return "bzip2";
    case TCompression::Lzip: return "lzip";
    case TCompression::Lz4: return "lz4";
    case TCompression::Lzma: return "lzma";
    case TCompression::None: break;
    }
    return "tar";
}

void ThrowUnsupported(TCompression Format)
{
    throw EOzloError(std::string(CompressionName(Format)) + "-compressed archives are not supported by this build");
}

void ThrowNeedsMemory(uint64_t Needed)
{
    const TFormatSettings plain;
    throw EOzloError("This archive needs " + SizeToText(static_cast<int64_t>(Needed), plain) +
                     " of memory to decode, more than the " +
                     SizeToText(static_cast<int64_t>(kDecoderMemoryLimit), plain) + " this program allows.");
}

std::unique_ptr<TPlainDecoder> MakeDecoder(TCompression Format, TCompressedSource& Source)
{
    switch (Format) {
    case TCompression::Gzip: return MakeGzipDecoder(Source);
    case TCompression::Xz: return MakeXzDecoder(Source);
    case TCompression::Zstd: return MakeZstdDecoder(Source);
    case TCompression::Bzip2: return MakeBzip2Decoder(Source);
    case TCompression::Lzip: return MakeLzipDecoder(Source);
    case TCompression::Lz4: return MakeLz4Decoder(Source);
    case TCompression::Lzma: return MakeLzmaDecoder(Source);
    case TCompression::None: break;
    }
    return MakeCopyDecoder(Source);
}

TDecodeEnd DecodeAll(TPlainDecoder& Decoder, TPlainSink& Sink)
{
    std::vector<unsigned char> buffer(kPlainChunk);
    while (!Decoder.Ended()) {
        if (const size_t made = Decoder.Decode(buffer.data(), buffer.size()))
            Sink.Write(buffer.data(), made);
        Decoder.TakeNextMember();
    }
    return Decoder.End();
}

namespace {

class TCopyDecoder : public TPlainDecoder {
public:
    explicit TCopyDecoder(TCompressedSource& source) : source_(source) {}

protected:
    size_t DecodeSome(unsigned char* out, size_t capacity) override
    {
        const size_t got = source_.Read(out, capacity);
        if (got == 0)
            Finish(TDecodeEnd::Complete);
        return got;
    }

private:
    TCompressedSource& source_;
};

}  // namespace

std::unique_ptr<TPlainDecoder> MakeCopyDecoder(TCompressedSource& Source)
{
    return std::make_unique<TCopyDecoder>(Source);
}

namespace {

// Each fill that makes room moves the bytes kept behind to the front: room
// for four times as many after them reads four times as much for each move
// (up to 4 MiB of room, which a large keep behind only shares).
size_t ReadRoom(size_t Capacity, size_t KeepBehind)
{
    constexpr size_t kMostRoom = 4 * 1024 * 1024;
    return std::max(Capacity, std::min(4 * KeepBehind, kMostRoom));
}

}  // namespace

TInputWindow::TInputWindow(TCompressedSource& Source, size_t Capacity, size_t KeepBehind)
    : source_(Source), buffer_(ReadRoom(Capacity, KeepBehind) + KeepBehind), keepBehind_(KeepBehind)
{
}

size_t TInputWindow::Fill(size_t Want)
{
    Want = std::min(Want, buffer_.size() - keepBehind_);
    while (Available() < Want && !ended_) {
        if (const size_t drop = start_ > keepBehind_ ? start_ - keepBehind_ : 0; drop > 0) {
            std::memmove(buffer_.data(), buffer_.data() + drop, end_ - drop);
            end_ -= drop;
            start_ -= drop;
        }
        const size_t got = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
        if (got == 0)
            ended_ = true;
        end_ += got;
    }
    return Available();
}

bool SkipToUnitStart(TInputWindow& Window, size_t Look,
                     const std::function<bool(const unsigned char*, size_t)>& IsStart)
{
    for (;;) {
        if (Window.Fill(Look) == 0)
            return false;
        const size_t seen = Window.Available();
        // Fewer than Look bytes only at the end of the data: then every
        // place left is tried with what there is.
        const size_t places = seen >= Look ? seen - Look + 1 : seen;
        for (size_t i = 0; i < places; ++i) {
            if (IsStart(Window.Data() + i, seen - i)) {
                Window.Take(i);
                return true;
            }
        }
        Window.Take(places);
    }
}

namespace {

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
