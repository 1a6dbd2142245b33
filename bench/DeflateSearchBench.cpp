// The search for deflate blocks alone, over random bytes (where nothing
// should be found): how many places pass the header check and how fast the
// scan goes, in MB/s of CPU time.
//   ozlotar-bench-deflate-search [MEGABYTES] [SEED]
#include "input/DeflateSearch.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

using namespace ozlo;

int main(int argc, char** argv)
{
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1;
    const size_t size = megabytes << 20;
    std::vector<unsigned char> data(size + kBlockHeaderReach, 0);
    std::mt19937_64 random(seed);
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t word = random();
        for (int b = 0; b < 8; ++b)
            data[i + b] = static_cast<unsigned char>(word >> (8 * b));
    }
    const uint64_t end = uint64_t{size} * 8;
    const std::clock_t start = std::clock();
    size_t found = 0;
    uint64_t places = 0;  // a digest of where they are, to compare builds
    for (uint64_t bit = NextBlockCandidate(data.data(), 0, end); bit < end;
         bit = NextBlockCandidate(data.data(), bit + 1, end)) {
        ++found;
        places = places * 1000003 + bit;
    }
    const double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    std::printf("%zu MB of random bytes: %zu candidates (digest %016llx), %.3f s CPU, %.1f MB/s\n", megabytes, found,
                static_cast<unsigned long long>(places), cpu, static_cast<double>(size) / 1e6 / cpu);
    return 0;
}
