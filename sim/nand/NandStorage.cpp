// The device's cells: sparse block storage, raw page access for tests and
// dumps, save and load, factory marks, the program detectors' page bits.
#include <algorithm>
#include <cstring>

#include "sim/nand/NandDevice.h"

namespace sim {

std::uint8_t* NandDevice::BlockData(std::uint32_t block) {
    auto& b = m_blocks[block];
    if (!b) {
        b = std::make_unique<std::uint8_t[]>(m_geo.BlockBytes());
        std::memset(b.get(), 0xFF, m_geo.BlockBytes());
    }
    return b.get();
}

const std::uint8_t* NandDevice::BlockDataOrNull(std::uint32_t block) const {
    return block < m_blocks.size() ? m_blocks[block].get() : nullptr;
}

std::uint8_t* NandDevice::PageData(std::uint32_t block, std::uint32_t page) {
    return BlockData(block) + std::size_t(page) * m_geo.PageBytes();
}

void NandDevice::MarkProgrammed(std::uint32_t block, std::uint32_t page) {
    const std::uint64_t bit = std::uint64_t{1} << (page % 64);
    if (m_programmed[block] & bit) m_double_programs.emplace_back(block, page);
    m_programmed[block] |= bit;
}

bool NandDevice::PageProgrammed(std::uint32_t block, std::uint32_t page) const {
    return block < m_geo.blocks && (m_programmed[block] >> (page % 64) & 1);
}

void NandDevice::SwapPairs(std::uint8_t* p) const {
    for (std::size_t i = 0, n = m_geo.PageBytes(); i + 1 < n; i += 2) std::swap(p[i], p[i + 1]);
}

void NandDevice::ApplyFactoryMarks() {
    for (std::uint32_t block : m_faults.factoryBad) {
        if (block >= m_geo.blocks) continue;
        for (std::uint32_t page = 0; page < 2 && page < m_geo.pagesPerBlock; ++page) {
            const std::uint32_t unit = m_geo.mainWords + m_geo.markWordOffset;
            if (unit >= m_units) continue;
            std::memset(PageData(block, page) + unit * m_wordBytes, 0x00, m_wordBytes);
        }
    }
}

std::vector<std::uint8_t> NandDevice::ReadPageRaw(std::uint32_t block, std::uint32_t page) const {
    std::vector<std::uint8_t> out(m_geo.PageBytes(), 0xFF);
    const std::uint8_t* b = BlockDataOrNull(block);
    if (b && page < m_geo.pagesPerBlock) std::memcpy(out.data(), b + std::size_t(page) * out.size(), out.size());
    return out;
}

void NandDevice::WritePageRaw(std::uint32_t block, std::uint32_t page, const std::uint8_t* data) {
    if (block >= m_geo.blocks || page >= m_geo.pagesPerBlock) return;
    const std::uint32_t n = m_geo.PageBytes();
    std::memcpy(PageData(block, page), data, n);
    const bool erased = std::all_of(data, data + n, [](std::uint8_t b) { return b == 0xFF; });
    const std::uint64_t bit = std::uint64_t{1} << page;
    m_programmed[block] = erased ? (m_programmed[block] & ~bit) : (m_programmed[block] | bit);
}

bool NandDevice::BlockErased(std::uint32_t block) const {
    const std::uint8_t* b = BlockDataOrNull(block);
    if (!b) return true;
    return std::all_of(b, b + m_geo.BlockBytes(), [](std::uint8_t v) { return v == 0xFF; });
}

std::size_t NandDevice::BlocksAllocated() const {
    return std::size_t(std::count_if(m_blocks.begin(), m_blocks.end(), [](const auto& b) { return b != nullptr; }));
}

void NandDevice::Save(std::vector<std::uint8_t>& out, std::uint32_t blocks) const {
    blocks = std::min(blocks, m_geo.blocks);
    const std::size_t bb = m_geo.BlockBytes();
    out.assign(std::size_t(blocks) * bb, 0xFF);
    for (std::uint32_t b = 0; b < blocks; ++b)
        if (const std::uint8_t* p = BlockDataOrNull(b)) std::memcpy(out.data() + b * bb, p, bb);
}

void NandDevice::Load(const std::vector<std::uint8_t>& in) {
    const std::size_t bb = m_geo.BlockBytes();
    const std::size_t pb = m_geo.PageBytes();
    for (std::uint32_t b = 0; b < m_geo.blocks; ++b) {
        m_blocks[b].reset();
        m_programmed[b] = 0;
        const std::size_t at = b * bb;
        if (at >= in.size()) continue;
        const std::size_t n = std::min(bb, in.size() - at);
        const std::uint8_t* src = in.data() + at;
        if (std::all_of(src, src + n, [](std::uint8_t v) { return v == 0xFF; })) continue;
        std::memcpy(BlockData(b), src, n);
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
