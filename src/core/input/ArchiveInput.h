// Opens an archive for the reader. A plain tar file is read as it is; a
// compressed file is read in place through a stream that decodes on demand.
// An archive from a pipe or standard input ("-") is read in one pass when
// the work never goes back; otherwise it is first decompressed (or copied)
// once into an unnamed temporary file, which the reader then reads as it
// reads any tar file.
#pragma once

#include "input/DecodedStream.h"
#include "input/Decompress.h"
#include "text/FormatText.h"
#include "platform/Platform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ozlo {

// How far the temporary copy has come: the compressed bytes read, of Total
// (-1 when the input's size is not known), and the plain bytes written.
struct TCopyProgress {
    int64_t Read = 0;
    int64_t Total = -1;
    int64_t Written = 0;
};
using TCopyProgressEvent = std::function<void(const TCopyProgress&)>;

// What the reading will do with a pipe: read it once from start to end (a
// listing or an extraction from the command line), or go back to its start
// (the window, which extracts after listing).
enum class TPipeUse { OnePass, ReadAgain };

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
    // True when the archive is not a plain tar file read as it is.
    bool NeedsCopy() const { return sequential_ != nullptr || compression_ != TCompression::None; }
    // True when Prepare makes a temporary copy: a pipe that is read again.
    bool MakesCopy(TPipeUse Use) const { return sequential_ != nullptr && Use == TPipeUse::ReadAgain; }

    // Makes the plain tar stream. For a copy: checks that the temporary
    // folder has room where the format tells the size, then decompresses on
    // a worker thread while Progress is called on this thread about ten
    // times a second. Raises when the stream cannot be made (a format this
    // build lacks, a window too large for memory, a copy that fails);
    // damaged or cut short compressed data is no error (see End).
    void Prepare(const TCopyProgressEvent& Progress = {}, TPipeUse Use = TPipeUse::ReadAgain);
    // The plain tar stream for TTarArchive(stream, true); null before Prepare.
    TStream* ReleaseStream() { return stream_.release(); }

    // How the compressed data ended, as far as the reading has come
    // (a stream read in place decodes only what the walk reads).
    TDecodeEnd End() const { return report_->End; }
    // The plain bytes made before the damage or the cut.
    int64_t PlainBytes() const { return report_->PlainBytes; }
    // "" when the data was whole; otherwise a sentence that says where the
    // damage is, followed by Consequence ("the entries before it are listed.").
    // When nothing after the damage can be read and the format says why,
    // a last sentence gives the reason. When reading went on past the
    // damage from a later point (a checkpoint the walk jumped to), the
    // sentence says so instead of Consequence.
    std::string DamageMessage(const std::string& Consequence) const;
    // The damaged stretches that the reading passed over and went on after,
    // so far; one sentence for each, in the order of the data.
    const std::vector<TDamagedStretch>& DamagedStretches() const { return report_->Stretches; }
    std::string StretchText(const TDamagedStretch& Stretch) const;
    // The bytes of the tar that the stretches whose check failed cover, in
    // the order of the data.
    std::vector<TUnsureBytes> FailedCheckBytes() const;

private:
    void CheckRoom(const std::string& Folder);
    void Decompress(TFileStream& Copy, const std::string& Folder, const TCopyProgressEvent& Progress);
    void MakeCopy(const TCopyProgressEvent& Progress);
    void ReadInPlace();

    std::string fileName_;
    TFormatSettings settings_;
    std::unique_ptr<TFileStream> file_;            // a regular file
    std::unique_ptr<TSequentialFile> sequential_;  // a pipe or standard input
    std::unique_ptr<TStream> stream_;
    unsigned char head_[kHeadBytes] = {};
    size_t headLength_ = 0;
    TCompression compression_ = TCompression::None;
    std::shared_ptr<TDecodeReport> report_ = std::make_shared<TDecodeReport>();
};

}  // namespace ozlo
