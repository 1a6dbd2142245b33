// The names an extraction run has written, kept for the hard links that may
// name them later in the archive.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ozlo {

// Most archives hold no hard link, and a run writes one name per entry:
// adding a name only copies it, after its length, to the end of a block of
// names. The index that answers Contains is built when the first link asks,
// and from then on takes in the names added since, each once.
class TWrittenNames {
public:
    void Clear();
    void Add(std::string_view Name);
    bool Contains(std::string_view Name);

private:
    void IndexNewNames();

    // Blocks never move once allocated, so the index's views into them stay
    // valid; a name longer than a block gets a block of its own.
    static constexpr size_t kBlockSize = 256 * 1024;
    struct TBlock {
        std::unique_ptr<char[]> Bytes;
        size_t Size = 0, Used = 0;
    };
    std::vector<TBlock> blocks_;
    // Where the names not yet in the index begin.
    size_t indexedBlocks_ = 0, indexedBytes_ = 0;
    std::unordered_set<std::string_view> index_;
};

}  // namespace ozlo
