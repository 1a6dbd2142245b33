// The compressed formats an archive may come in, told apart by their first
// bytes, and one decoder for each over the libraries that the build has.
#pragma once

#include "platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ozlo {

enum class TCompression { None, Gzip, Xz, Zstd, Bzip2 };

// How many first bytes CompressionOf and ExpectedPlainSize look at.
inline constexpr size_t kHeadBytes = 32;

// The format whose magic bytes start Head; None for anything else, a plain
// tar among them.
TCompression CompressionOf(const unsigned char* Head, size_t Length);
// "gzip", "xz", "zstd", "bzip2".
const char* CompressionName(TCompression Format);

// Where a decoder gets the compressed bytes, in order.
class TCompressedSource {
public:
    virtual ~TCompressedSource() = default;
    // Up to count bytes; 0 at the end.
    virtual size_t Read(unsigned char* buffer, size_t count) = 0;
};

// Where a decoder puts the bytes it made; raises when they cannot be kept.
class TPlainSink {
public:
    virtual ~TPlainSink() = default;
    virtual void Write(const unsigned char* data, size_t count) = 0;
};

enum class TDecodeEnd { Complete, Damaged, CutShort };

// Each decodes Source up to its end, or up to the first damage, into Sink.
// A format whose library is not in this build raises EOzloError saying so.
TDecodeEnd DecodeGzip(TCompressedSource& Source, TPlainSink& Sink);
TDecodeEnd DecodeXz(TCompressedSource& Source, TPlainSink& Sink);
TDecodeEnd DecodeZstd(TCompressedSource& Source, TPlainSink& Sink);
TDecodeEnd DecodeBzip2(TCompressedSource& Source, TPlainSink& Sink);
// Copies Source unchanged: a plain tar that comes from a pipe.
TDecodeEnd CopyPlain(TCompressedSource& Source, TPlainSink& Sink);

// The size of the decompressed data where the format records it (the xz
// index, the zstd frame header, the gzip trailer as a hint); -1 otherwise.
// File, when given, is the whole compressed file, positioned anywhere.
int64_t ExpectedPlainSize(TCompression Format, const unsigned char* Head, size_t Length, TStream* File);
int64_t ExpectedXzSize(TStream& File);
int64_t ExpectedZstdSize(const unsigned char* Head, size_t Length);

// "xz-compressed archives are not supported by this build"
[[noreturn]] void ThrowUnsupported(TCompression Format);

// A read-ahead window over a source, for the decoders: it keeps the bytes
// not yet taken and can show the next few before a decoder takes them.
class TInputWindow {
public:
    explicit TInputWindow(TCompressedSource& Source, size_t Capacity = 256 * 1024);
    // Makes at least Want bytes available unless the source ends first;
    // returns how many are.
    size_t Fill(size_t Want = 1);
    unsigned char* Data() { return buffer_.data() + start_; }
    size_t Available() const { return end_ - start_; }
    void Take(size_t count) { start_ += count; }
    // True when the source has ended and every byte was taken.
    bool Exhausted() const { return ended_ && start_ == end_; }

private:
    TCompressedSource& source_;
    std::vector<unsigned char> buffer_;
    size_t start_ = 0, end_ = 0;
    bool ended_ = false;
};

inline constexpr size_t kPlainChunk = 1024 * 1024;

}  // namespace ozlo
