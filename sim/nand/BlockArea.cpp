// Reserves the range without committing memory (MAP_NORESERVE) and asks for
// a run of blocks in one call where the kernel has MADV_POPULATE_WRITE.
#include "sim/nand/BlockArea.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <utility>

namespace sim {

BlockArea::BlockArea(std::uint32_t blocks, std::size_t blockUnits)
    : m_bytes(std::size_t(blocks) * blockUnits * sizeof(std::uint16_t)),
      m_blockUnits(blockUnits),
      m_blocks(blocks),
      m_runProvided((blocks + kRunBlocks - 1) / kRunBlocks, false) {
    if (m_bytes == 0) return;
    void* p = ::mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    m_base = static_cast<std::uint16_t*>(p);
}

BlockArea::~BlockArea() {
    if (m_base) ::munmap(m_base, m_bytes);
}

BlockArea::BlockArea(BlockArea&& o) noexcept
    : m_base(std::exchange(o.m_base, nullptr)),
      m_bytes(std::exchange(o.m_bytes, 0)),
      m_blockUnits(o.m_blockUnits),
      m_blocks(o.m_blocks),
      m_runProvided(std::move(o.m_runProvided)) {}

BlockArea& BlockArea::operator=(BlockArea&& o) noexcept {
    std::swap(m_base, o.m_base);
    std::swap(m_bytes, o.m_bytes);
    std::swap(m_blockUnits, o.m_blockUnits);
    std::swap(m_blocks, o.m_blocks);
    std::swap(m_runProvided, o.m_runProvided);
    return *this;
}

void BlockArea::Provide(std::uint32_t block) {
    const std::uint32_t run = block / kRunBlocks;
    if (m_runProvided[run]) return;
    m_runProvided[run] = true;
#ifdef MADV_POPULATE_WRITE
    // One call for the run; without it (older kernels) the first writes fault page by page.
    const std::uint32_t first = run * kRunBlocks, count = std::min(kRunBlocks, m_blocks - first);
    ::madvise(Block(first), std::size_t(count) * m_blockUnits * sizeof(std::uint16_t), MADV_POPULATE_WRITE);
#endif
}

}  // namespace sim
