// Lists an archive, then reads again the data of chosen entries, as the
// window does for an entry opened or extracted after a listing, and prints
// how long each step took (elapsed and CPU seconds).
//   ozlotar-bench-entry ARCHIVE
// The entries read: the last one with data, the one in the middle, and the
// largest of at most 1 MB in the last tenth of the archive.
#include "input/ArchiveInput.h"
#include "tar/TarReader.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace ozlo;

namespace {

struct TClock {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    std::clock_t cpu = std::clock();
    void Print(const char* what, const std::string& name, int64_t size) const
    {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        const double used = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
        std::printf("%-10s %8.3f s elapsed %8.3f s CPU  %12lld bytes  %s\n", what, elapsed, used,
                    static_cast<long long>(size), name.c_str());
    }
};

size_t LastWithData(const std::vector<TTarDirRec>& entries)
{
    size_t last = entries.size() - 1;
    while (last > 0 && entries[last].Size == 0)
        --last;
    return last;
}

size_t LargestNearTheEnd(const std::vector<TTarDirRec>& entries)
{
    size_t best = entries.size() - 1;
    for (size_t i = entries.size() * 9 / 10; i < entries.size(); ++i)
        if (entries[i].Size <= (1 << 20) && entries[i].Size > entries[best].Size)
            best = i;
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ozlotar-bench-entry ARCHIVE\n");
        return 2;
    }
    TArchiveInput input(argv[1]);
    input.Prepare();
    TStream* stream = input.ReleaseStream();
    TTarArchive archive(stream, true);
    std::vector<TTarDirRec> entries;
    TClock listing;
    TTarDirRec entry;
    while (archive.ReadNextEntry(entry))
        entries.push_back(entry);
    listing.Print("listing", std::to_string(entries.size()) + " entries", 0);
    if (entries.empty())
        return 1;
    std::vector<char> data;
    for (size_t i : {LastWithData(entries), entries.size() / 2, LargestNearTheEnd(entries)}) {
        const TTarDirRec& e = entries[i];
        TClock reading;
        archive.SeekTo(e.DataPos);
        data.resize(static_cast<size_t>(e.Size));
        if (stream->Read(data.data(), e.Size) != e.Size) {
            std::fprintf(stderr, "%s: could not be read again\n", e.Name.c_str());
            return 1;
        }
        reading.Print("entry", e.Name, e.Size);
    }
    return 0;
}
