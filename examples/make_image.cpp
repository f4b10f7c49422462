// Writes a sample image for the job runner: block-major pages of this
// device (2048 + 64 bus words of 16 bits), each page's main area then its
// spare area, bus words big-endian. The main area carries a pattern that
// differs per block, page and word; the spare area is left erased (all ones)
// so that no page looks like a bad block mark.
//   make_sample_image OUT.bin [BLOCKS]   (default 24 blocks)
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kPagesPerBlock = 64, kMainWords = 2048, kSpareWords = 64;
constexpr std::uint32_t kPageBytes = (kMainWords + kSpareWords) * 2;

// A small xorshift generator: the same image on every machine.
std::uint32_t Next(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: make_sample_image OUT.bin [BLOCKS]\n";
        return 2;
    }
    const unsigned long blocks = argc == 3 ? std::strtoul(argv[2], nullptr, 0) : 24;
    if (blocks == 0 || blocks > 2048) {
        std::cerr << "make_sample_image: BLOCKS must be 1 to 2048\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    std::vector<char> page(kPageBytes);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
            std::uint32_t seed = (b << 8 | p) * 2654435761u + 1;
            for (std::uint32_t w = 0; w < kMainWords; ++w) {
                const std::uint16_t v = std::uint16_t(Next(seed));
                page[2 * w] = char(v >> 8);
                page[2 * w + 1] = char(v);
            }
            std::fill(page.begin() + 2 * kMainWords, page.end(), char(0xFF));
            out.write(page.data(), std::streamsize(page.size()));
        }
    }
    out.close();
    if (!out) {
        std::cerr << "make_sample_image: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
