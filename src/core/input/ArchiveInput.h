// Opens an archive for the reader. A plain tar file is read as it is; a
// compressed one, or one that comes from a pipe or standard input ("-"), is
// first decompressed (or copied) once into an unnamed temporary file, which
// the reader then reads as it reads any tar file.
#pragma once

#include "input/Decompress.h"
#include "text/FormatText.h"
#include "platform/Platform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ozlo {

// How far the temporary copy has come: the compressed bytes read, of Total
// (-1 when the input's size is not known), and the plain bytes written.
struct TCopyProgress {
    int64_t Read = 0;
    int64_t Total = -1;
    int64_t Written = 0;
};
using TCopyProgressEvent = std::function<void(const TCopyProgress&)>;

class TArchiveInput {
public:
    // Opens FileName and tells its format by its first bytes. Raises
    // EFOpenError as opening a tar file always did. Settings format the
    // numbers in its messages.
    explicit TArchiveInput(const std::string& FileName, const TFormatSettings& Settings = TFormatSettings{});
    ~TArchiveInput();
    TArchiveInput(const TArchiveInput&) = delete;
    TArchiveInput& operator=(const TArchiveInput&) = delete;

    TCompression Compression() const { return compression_; }
    // True when the archive is read through a temporary copy.
    bool NeedsCopy() const { return sequential_ != nullptr || compression_ != TCompression::None; }

    // Makes the plain tar stream. For a copy: checks that the temporary
    // folder has room where the format tells the size, then decompresses on
    // a worker thread while Progress is called on this thread about ten
    // times a second. Raises when the copy cannot be made; damaged or cut
    // short compressed data is no error (see Damage).
    void Prepare(const TCopyProgressEvent& Progress = {});
    // The plain tar stream for TTarArchive(stream, true); null before Prepare.
    TStream* ReleaseStream() { return stream_.release(); }

    // After Prepare: how the compressed data ended.
    TDecodeEnd End() const { return end_; }
    // The plain bytes made before the damage or the cut.
    int64_t PlainBytes() const { return written_; }
    // "" when the data was whole; otherwise a sentence that says where the
    // damage is, followed by Consequence ("the entries before it are listed.").
    std::string DamageMessage(const std::string& Consequence) const;

private:
    void CheckRoom(const std::string& Folder);
    void Decompress(TFileStream& Copy, const std::string& Folder, const TCopyProgressEvent& Progress);

    std::string fileName_;
    TFormatSettings settings_;
    std::unique_ptr<TFileStream> file_;            // a regular file
    std::unique_ptr<TSequentialFile> sequential_;  // a pipe or standard input
    std::unique_ptr<TStream> stream_;
    unsigned char head_[kHeadBytes] = {};
    size_t headLength_ = 0;
    TCompression compression_ = TCompression::None;
    TDecodeEnd end_ = TDecodeEnd::Complete;
    int64_t written_ = 0;
};

}  // namespace ozlo
