// Sparse files as GNU tar writes them (tar -S): the map of the pieces of
// data, in the old GNU header and its extension blocks or in pax records
// (formats 0.0, 0.1 and 1.0), and writing the pieces at their offsets so
// that the rest of the file stays holes.
#include "tar/TarReader.h"

#include <algorithm>
#include <string_view>

namespace ozlo {

namespace {

// The old GNU header: four pieces from offset 386, each an offset and a
// length of 12 bytes, then a flag saying that extension blocks follow and
// the file's real size. An extension block holds 21 pieces and the flag.
constexpr int kOldGnuPiecesOff = 386, kOldGnuPieces = 4, kOldGnuExtendedOff = 482, kOldGnuRealSizeOff = 483;
constexpr int kPieceLen = 12, kExtensionPieces = 21, kExtensionFlagOff = 504;
// More pieces than this is no map a writer makes: a damaged entry.
constexpr size_t kMaxSparsePieces = 1 << 20;

// Appends the pieces of a block up to the first empty one; false when
// the block's list ends there.
bool AppendOldGnuPieces(const TTarBlock& block, int offset, int count, std::vector<std::pair<int64_t, int64_t>>& out)
{
    for (int i = 0; i < count; ++i) {
        const int at = offset + i * 2 * kPieceLen;
        if (block[static_cast<size_t>(at + kPieceLen)] == 0)
            return false;
        out.emplace_back(NumberField64(block, at, kPieceLen), NumberField64(block, at + kPieceLen, kPieceLen));
    }
    return true;
}

// Numbers separated by Separator, all of them whole and not negative.
bool ParseNumberList(std::string_view text, char separator, std::vector<int64_t>& out)
{
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        int64_t value = -1;
        if (!ParsePaxInteger(text.substr(start, end - start), value) || value < 0 || out.size() >= 2 * kMaxSparsePieces)
            return false;
        out.push_back(value);
        start = end + 1;
    }
    return true;
}

bool PiecesOf(const std::vector<int64_t>& numbers, std::vector<std::pair<int64_t, int64_t>>& out)
{
    if (numbers.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < numbers.size(); i += 2)
        out.emplace_back(numbers[i], numbers[i + 1]);
    return true;
}

}  // namespace

bool TTarArchive::TakeSparseMap(TTarDirRec& Entry)
{
    sparseStored_ = Entry.Size;
    int64_t realSize = -1;
    bool taken = true;
    if (header_[kTypeOff] == 'S') {
        taken = TakeOldGnuMap(Entry);
        realSize = NumberField64(header_, kOldGnuRealSizeOff, kPieceLen);
    } else if (meta_.Value("GNU.sparse.major") != nullptr || meta_.Value("GNU.sparse.map") != nullptr ||
               meta_.Value("GNU.sparse.numblocks") != nullptr) {
        taken = TakePaxMap(Entry, realSize);
        if (const std::string* name = meta_.Value("GNU.sparse.name"))
            Entry.Name = *name;
    } else {
        return true;
    }
    if (taken && IsSoundMap(Entry, realSize)) {
        Entry.Size = realSize;
        if (Entry.Sparse.empty())
            Entry.Sparse.emplace_back(realSize, 0);  // all hole
        return true;
    }
    Entry.Sparse.clear();
    return false;
}

bool TTarArchive::TakeOldGnuMap(TTarDirRec& Entry)
{
    AppendOldGnuPieces(header_, kOldGnuPiecesOff, kOldGnuPieces, Entry.Sparse);
    try {
        for (bool more = header_[kOldGnuExtendedOff] != 0; more; more = scratch_[kExtensionFlagOff] != 0) {
            if (Entry.Sparse.size() > kMaxSparsePieces)
                return false;
            stream_->ReadBuffer(scratch_.data(), kBlockSize);
            AppendOldGnuPieces(scratch_, 0, kExtensionPieces, Entry.Sparse);
        }
    } catch (const EReadError&) {
        return false;
    }
    Entry.DataPos = stream_->Position();
    return true;
}

bool TTarArchive::TakePaxMap(TTarDirRec& Entry, int64_t& realSize)
{
    const std::string* major = meta_.Value("GNU.sparse.major");
    const std::string* minor = meta_.Value("GNU.sparse.minor");
    std::vector<int64_t> numbers;
    if (major != nullptr) {
        const std::string* size = meta_.Value("GNU.sparse.realsize");
        if (*major != "1" || minor == nullptr || *minor != "0" || size == nullptr || !ParsePaxInteger(*size, realSize))
            return false;
        return TakeMapFromData(Entry);
    }
    const std::string* size = meta_.Value("GNU.sparse.size");
    if (size == nullptr || !ParsePaxInteger(*size, realSize))
        return false;
    if (const std::string* map = meta_.Value("GNU.sparse.map"))
        return ParseNumberList(*map, ',', numbers) && PiecesOf(numbers, Entry.Sparse);
    int64_t count = -1;
    return ParsePaxInteger(*meta_.Value("GNU.sparse.numblocks"), count) &&
           count == static_cast<int64_t>(meta_.SparseNumbers().size() / 2) && PiecesOf(meta_.SparseNumbers(), Entry.Sparse);
}

// Format 1.0 keeps the map at the start of the data: the number of pieces,
// then each piece's offset and length, one number a line, padded to whole
// blocks.
bool TTarArchive::TakeMapFromData(TTarDirRec& Entry)
{
    std::vector<int64_t> numbers;
    int64_t needed = 1, mapBytes = 0;
    std::string line;  // a number that goes on in the next block
    try {
        while (static_cast<int64_t>(numbers.size()) < needed) {
            if (mapBytes + kBlockSize > Entry.Size)
                return false;
            stream_->ReadBuffer(scratch_.data(), kBlockSize);
            mapBytes += kBlockSize;
            for (size_t i = 0; i < kBlockSize && static_cast<int64_t>(numbers.size()) < needed; ++i) {
                const char c = static_cast<char>(scratch_[i]);
                if (c != '\n') {
                    if (line.size() > 20)
                        return false;
                    line.push_back(c);
                    continue;
                }
                int64_t value = -1;
                if (!ParsePaxInteger(line, value) || value < 0)
                    return false;
                line.clear();
                numbers.push_back(value);
                if (numbers.size() == 1) {
                    if (value > static_cast<int64_t>(kMaxSparsePieces))
                        return false;
                    needed = 1 + 2 * value;
                }
            }
        }
    } catch (const EReadError&) {
        return false;
    }
    numbers.erase(numbers.begin());
    PiecesOf(numbers, Entry.Sparse);
    Entry.DataPos = stream_->Position();
    sparseStored_ = Entry.Size - mapBytes;
    return true;
}

// Pieces in order, none overlapping the one before, all inside the file,
// and together exactly the data the archive stores.
bool TTarArchive::IsSoundMap(const TTarDirRec& Entry, int64_t realSize) const
{
    if (realSize < 0 || sparseStored_ < 0 || sparseStored_ > stream_->Size() - Entry.DataPos)
        return false;
    int64_t end = 0, stored = 0;
    for (const auto& [offset, length] : Entry.Sparse) {
        if (offset < end || length < 0 || offset > realSize || length > realSize - offset)
            return false;
        end = offset + length;
        stored += length;
    }
    return stored == sparseStored_;
}

void TTarArchive::CopySparseData(TStream& Dest, int64_t Full)
{
    for (const auto& [offset, length] : sparse_) {
        if (stopRequested_)
            return;
        Dest.SetPosition(offset);
        CopyBytes(Dest, length, Full);
    }
    // A hole at the end: the file still gets its whole size.
    if (!stopRequested_ && sparseSize_ > 0 && Dest.Size() < sparseSize_) {
        const char zero = 0;
        Dest.SetPosition(sparseSize_ - 1);
        Dest.WriteBuffer(&zero, 1);
    }
}

}  // namespace ozlo
