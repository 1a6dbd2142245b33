/*
 * Stores each name as a four-byte length followed by its bytes at the end of the last block, and
 * indexes names only when asked: Contains first runs IndexNewNames, which goes on from the saved
 * block and byte position and puts a view of each newer name into the set.
 */
#include "extract/WrittenNames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ozlo {

void TWrittenNames::Clear()
{
    blocks_.clear();
    indexedBlocks_ = indexedBytes_ = 0;
    index_.clear();
}

void TWrittenNames::Add(std::string_view Name)
{
    const uint32_t length = static_cast<uint32_t>(Name.size());
    const size_t needed = sizeof length + Name.size();
    // A new block starts when the last one lacks room for the length and the name together, so no
    // record is ever split across two blocks and each view stays whole.
    if (blocks_.empty() || blocks_.back().Size - blocks_.back().Used < needed) {
        const size_t size = std::max(kBlockSize, needed);
        blocks_.push_back({std::unique_ptr<char[]>(new char[size]), size, 0});
    }
    TBlock& block = blocks_.back();
    std::memcpy(block.Bytes.get() + block.Used, &length, sizeof length);
    std::memcpy(block.Bytes.get() + block.Used + sizeof length, Name.data(), Name.size());
    block.Used += needed;
}

void TWrittenNames::IndexNewNames()
{
    for (; indexedBlocks_ < blocks_.size(); ++indexedBlocks_, indexedBytes_ = 0) {
        const TBlock& block = blocks_[indexedBlocks_];
        while (indexedBytes_ < block.Used) {
            uint32_t length = 0;
            std::memcpy(&length, block.Bytes.get() + indexedBytes_, sizeof length);
            index_.emplace(block.Bytes.get() + indexedBytes_ + sizeof length, length);
            indexedBytes_ += sizeof length + length;
        }
        // The last block may still take names: the next call goes on from here.
        if (indexedBlocks_ + 1 == blocks_.size())
            return;
    }
}

bool TWrittenNames::Contains(std::string_view Name)
{
    IndexNewNames();
    return index_.count(Name) != 0;
}

}  // namespace ozlo
