// The bad block table page of the Mixed style Multiple Partition scheme,
// built apart from the scheme for its tests: laid over an image page in the
// device's byte order, two bits per block in 528-byte sectors, each sector's
// Reed-Solomon bytes from the code model.
#pragma once
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "CodeModels.h"

namespace testsupport {

constexpr std::uint32_t kMixedSectorBytes = 528;

// Memory order (bus words big-endian) to the device's byte order and back:
// the bytes of each 16-bit word exchanged; nothing on an 8-bit bus.
inline std::vector<std::uint8_t> DeviceByteOrder(std::vector<std::uint8_t> page, std::uint32_t wordBytes) {
    if (wordBytes == 2)
        for (std::size_t k = 0; k + 1 < page.size(); k += 2) std::swap(page[k], page[k + 1]);
    return page;
}

struct MixedTablePageSpec {
    std::uint32_t pageBytes, mainBytes, wordBytes, devBlocks;
    std::uint32_t page;      // page within the table block
    bool deviceLastBlock;    // the block's nominal block is the device's last
};

// The page as programmed, in memory order, for a socket with these bad blocks.
inline std::vector<std::uint8_t> MixedTablePage(const MixedTablePageSpec& s, const std::uint8_t* imagePage,
                                                const std::vector<std::uint32_t>& bad) {
    std::vector<std::uint8_t> d = DeviceByteOrder({imagePage, imagePage + s.pageBytes}, s.wordBytes);
    std::memcpy(d.data() + 514, s.deviceLastBlock ? "Bbt0" : "1tbB", 4);
    for (std::uint32_t sec = 0; sec < s.pageBytes / kMixedSectorBytes; ++sec) {
        std::uint8_t* sector = d.data() + std::size_t(sec) * kMixedSectorBytes;
        std::memset(sector, 0xFF, 512);
        if (sec == 1) sector[512] = 0x01;
        const std::uint64_t first = std::uint64_t(4) * s.page * s.mainBytes + 2048ull * sec;
        for (std::uint32_t b : bad)
            if (b >= first && b < first + 2048 && first <= s.devBlocks)
                sector[(b - first) / 4] &= std::uint8_t(~(3u << (2 * ((b - first) % 4))));
        const auto ecc = codemodel::Rs10Ecc(sector);
        std::memcpy(sector + 518, ecc.data(), ecc.size());
    }
    return DeviceByteOrder(std::move(d), s.wordBytes);
}

// Where block b of a partition skipped downward from end lands: the
// (end - b + 1)-th block counted down from end that bad(block) does not hold.
template <class IsBad>
std::uint32_t CountedDownFromEnd(std::uint32_t end, std::uint32_t b, IsBad bad) {
    std::uint32_t phys = end + 1;
    for (std::uint32_t n = end - b + 1; n > 0; --n)
        do --phys;
        while (bad(phys));
    return phys;
}

}  // namespace testsupport
