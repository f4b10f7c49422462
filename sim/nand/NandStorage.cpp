// The device's cells: sparse block storage, raw page access for tests and
// dumps, save and load, factory marks, the program detectors' page bits.
#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "sim/nand/NandDevice.h"

namespace sim {

// Requires a block inside the device; callers check that first. The fill is needed both for fresh
// memory, whose contents are undefined, and for an erased block, whose old cells are still there.
std::uint16_t* NandDevice::BlockData(std::uint32_t block) {
    std::uint16_t* b = m_cells.Block(block);
    if (!m_written[block]) {
        m_cells.Provide(block);
        for (std::uint32_t p = 0; p < m_geo.pagesPerBlock; ++p) FillOnes(b + std::size_t(p) * m_units);
        m_written[block] = true;
    }
    return b;
}

// Null stands for all ones: the block is erased, never written or beyond the device. Readers must
// handle it rather than look at the memory.
const std::uint16_t* NandDevice::BlockDataOrNull(std::uint32_t block) const {
    return block < m_written.size() && m_written[block] ? m_cells.Block(block) : nullptr;
}

std::uint16_t* NandDevice::PageData(std::uint32_t block, std::uint32_t page) {
    return BlockData(block) + std::size_t(page) * m_units;
}

void NandDevice::FillOnes(std::uint16_t* units) const {
    if (m_wide) {
        std::memset(units, 0xFF, std::size_t(m_units) * 2);
        return;
    }
    // On an 8-bit bus a one-filled unit is 0x00FF. Setting the high byte as well would make
    // BlockErased and the block compare see a difference.
    const std::uint16_t ones = m_unit_mask;
    std::fill_n(units, m_units, ones);
}

void NandDevice::AndUnits(std::uint16_t* dst, const std::uint16_t* src) const {
    // Eight bytes at a time: this runs once per programmed page and socket.
    std::uint32_t i = 0;
    // memcpy keeps the wide access free of alignment and aliasing trouble, and byte order does not
    // matter to an AND. A page of 2112 units takes 528 steps; the loop below handles sizes that
    // are not a multiple of 4.
    for (; i + 4 <= m_units; i += 4) {
        std::uint64_t a, b;
        std::memcpy(&a, dst + i, 8);
        std::memcpy(&b, src + i, 8);
        a &= b;
        std::memcpy(dst + i, &a, 8);
    }
    for (; i < m_units; ++i) dst[i] &= src[i];
}

void NandDevice::UnitsToBytes(const std::uint16_t* units, std::uint8_t* bytes, std::uint32_t n) const {
    if (m_wide)
        for (std::uint32_t i = 0; i < n; ++i) store_be16(bytes + 2 * i, units[i]);
    else
        for (std::uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(units[i]);
}

void NandDevice::BytesToUnits(const std::uint8_t* bytes, std::uint16_t* units, std::uint32_t n) const {
    if (m_wide)
        for (std::uint32_t i = 0; i < n; ++i) units[i] = load_be16(bytes + 2 * i);
    else
        for (std::uint32_t i = 0; i < n; ++i) units[i] = bytes[i];
}

// Each further program of a page without an erase between adds another entry to the double
// programs.
void NandDevice::MarkProgrammed(std::uint32_t block, std::uint32_t page) {
    const std::uint64_t bit = std::uint64_t{1} << (page % 64);
    if (m_programmed[block] & bit) m_double_programs.emplace_back(block, page);
    m_programmed[block] |= bit;
}

bool NandDevice::PageProgrammed(std::uint32_t block, std::uint32_t page) const {
    return block < m_geo.blocks && (m_programmed[block] >> (page % 64) & 1);
}

// Its own inverse: 0x1234 becomes 0x3412 and back again.
void NandDevice::SwapUnits(std::uint16_t* p) const {
    for (std::uint32_t i = 0; i < m_units; ++i) p[i] = static_cast<std::uint16_t>(p[i] << 8 | p[i] >> 8);
}

// Listing a block in factoryBad does not change its cells until this runs. The page bits stay
// clear, so a first program of a marked page is not reported as a double program.
void NandDevice::ApplyFactoryMarks() {
    // As devices ship them: every spare word of pages 0 and 1 is 0, so a mark
    // read at any spare word, or an AND over several, finds the block.
    for (std::uint32_t block : m_faults.factoryBad) {
        if (block >= m_geo.blocks) continue;
        for (std::uint32_t page = 0; page < 2 && page < m_geo.pagesPerBlock; ++page) {
            std::uint16_t* units = PageData(block, page);
            std::fill(units + m_geo.mainWords, units + m_units, std::uint16_t{0});
        }
    }
}

// Shows the cells as stored, with neither read faults nor byte swap applied. An address outside
// the device gives a page of 0xFF.
std::vector<std::uint8_t> NandDevice::ReadPageRaw(std::uint32_t block, std::uint32_t page) const {
    std::vector<std::uint8_t> out(m_geo.PageBytes(), 0xFF);
    const std::uint16_t* b = BlockDataOrNull(block);
    if (b && page < m_geo.pagesPerBlock) UnitsToBytes(b + std::size_t(page) * m_units, out.data(), m_units);
    return out;
}

// Replaces the cells instead of ANDing into them, so it can also turn zeros back into ones. The
// data must hold a full page, PageBytes() long.
void NandDevice::WritePageRaw(std::uint32_t block, std::uint32_t page, const std::uint8_t* data) {
    if (block >= m_geo.blocks || page >= m_geo.pagesPerBlock) return;
    const std::uint32_t n = m_geo.PageBytes();
    BytesToUnits(data, PageData(block, page), m_units);
    const bool erased = std::all_of(data, data + n, [](std::uint8_t b) { return b == 0xFF; });
    const std::uint64_t bit = std::uint64_t{1} << page;
    // The page bit follows the contents: an all-0xFF page counts as unprogrammed, so programming
    // it later is not reported.
    m_programmed[block] = erased ? (m_programmed[block] & ~bit) : (m_programmed[block] | bit);
}

// Goes by contents, so a block that has memory but holds only ones is erased too.
bool NandDevice::BlockErased(std::uint32_t block) const {
    const std::uint16_t* b = BlockDataOrNull(block);
    if (!b) return true;
    const std::uint16_t ones = m_unit_mask;
    return std::all_of(b, b + std::size_t(m_units) * m_geo.pagesPerBlock, [ones](std::uint16_t v) { return v == ones; });
}

std::uint32_t NandDevice::WrittenBlocks() const {
    std::uint32_t blocks = m_geo.blocks;
    while (blocks > 0 && BlockErased(blocks - 1)) --blocks;
    return blocks;
}

// The caller provides count * BlockBytes() bytes. Blocks beyond the device come out as 0xFF.
void NandDevice::DumpBlocks(std::uint32_t first, std::uint32_t count, std::uint8_t* out) const {
    const std::size_t bb = m_geo.BlockBytes();
    for (std::uint32_t b = first; b < first + count; ++b, out += bb) {
        const std::uint16_t* p = BlockDataOrNull(b);
        if (p)
            UnitsToBytes(p, out, m_units * m_geo.pagesPerBlock);
        else
            std::memset(out, 0xFF, bb);
    }
}

std::size_t NandDevice::BlocksAllocated() const {
    return std::size_t(std::count(m_written.begin(), m_written.end(), true));
}

void NandDevice::Save(std::vector<std::uint8_t>& out, std::uint32_t blocks) const {
    blocks = std::min(blocks, m_geo.blocks);
    const std::size_t bb = m_geo.BlockBytes();
    out.assign(std::size_t(blocks) * bb, 0xFF);
    for (std::uint32_t b = 0; b < blocks; ++b)
        if (const std::uint16_t* p = BlockDataOrNull(b)) UnitsToBytes(p, out.data() + b * bb, m_units * m_geo.pagesPerBlock);
}

// Replaces the whole device: blocks the input does not reach end up erased. Detector lists and
// counters are left alone.
void NandDevice::Load(const std::vector<std::uint8_t>& in) {
    const std::size_t bb = m_geo.BlockBytes();
    const std::size_t pb = m_geo.PageBytes();
    for (std::uint32_t b = 0; b < m_geo.blocks; ++b) {
        m_written[b] = false;
        m_programmed[b] = 0;
        const std::size_t at = b * bb;
        if (at >= in.size()) continue;
        const std::size_t n = std::min(bb, in.size() - at);
        const std::uint8_t* src = in.data() + at;
        // A block of only 0xFF stays unwritten and takes no memory.
        if (std::all_of(src, src + n, [](std::uint8_t v) { return v == 0xFF; })) continue;
        // BlockData has filled the block with ones, so when the input ends inside it the rest
        // reads as erased.
        BytesToUnits(src, BlockData(b), std::uint32_t(n / m_wordBytes));
        // Pages holding data count as programmed, so a later job's second
        // program of them is caught.
        for (std::uint32_t p = 0; p < m_geo.pagesPerBlock && p * pb < n; ++p) {
            const std::uint8_t* pg = src + p * pb;
            const std::size_t len = std::min(pb, n - p * pb);
            if (!std::all_of(pg, pg + len, [](std::uint8_t v) { return v == 0xFF; }))
                m_programmed[b] |= std::uint64_t{1} << p;
        }
    }
}

}  // namespace sim
